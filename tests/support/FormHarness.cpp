/*
 * Builds the real main window for GUI tests and waits on its browsers while the event loop runs.
 * The constructor starts the browser run time if needed and creates the form unless told not to;
 * the form must exist before it is shown. Log checks read the file in the temporary working
 * folder.
 */
#include "FormHarness.h"

#include "browser/TCefApplication.h"
#include "browser/TChromium.h"

#include "course/Twofish.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

void FormHarness::ensureRuntime()
{
    if (!GlobalCEFApp) {
        SetupGlobalCEFApp();
        GlobalCEFApp->StartMainProcess();
    }
}

DeploymentSettings FormHarness::contentSettings(quint16 port, const QString &caFile, const QString &user,
                                                const QString &password, int courseLoadDelayMs)
{
    // Key must hold the same bytes that encipher the four values below, or they can't be read
    // back.
    QByteArray key(16, Qt::Uninitialized);
    for (char &c : key)
        c = char(QRandomGenerator::global()->bounded(256));
    DeploymentSettings s;
    s.Key = qm::toUpperHex(key);
    s.Host = qm::EncipherSetting(QStringLiteral("content"), key);
    // For port 8443 the two parts together name content.localhost:8443.
    s.Domain = qm::EncipherSetting(QStringLiteral("localhost:%1").arg(port), key);
    s.User = qm::EncipherSetting(user, key);
    s.Password = qm::EncipherSetting(password, key);
    s.CaFile = caFile;
    s.CourseLoadDelayMs = courseLoadDelayMs;
    s.HttpConnectTimeoutS = 5;
    s.HttpTimeoutS = 10;
    return s;
}

FormHarness::FormHarness(const DeploymentSettings &s, const QStringList &a, bool createNow) : settings(s), args(a)
{
    ensureRuntime();
    // The flag is static and outlives each form, so it is cleared before the next one.
    TForm1::FormClosed = false;
    if (createNow)
        create();
}

TForm1 *FormHarness::create()
{
    if (!form)
        form = new TForm1(settings, proxy, args);
    return form;
}

FormHarness::~FormHarness()
{
    if (form) {
        form->Closing = true;
        form->CloseAllowed = true;
        delete form;
    }
    // The application object is shared by the whole process, so the course name must not carry
    // over into the next test.
    GlobalCEFApp->setCourseName(QString());
}

bool FormHarness::showAndWaitForBrowsers(int timeoutMs)
{
    form->show();
    return QTest::qWaitFor(
        [this] {
            return form->BrowserCours->Initialized() && form->BrowserExam->Initialized()
                   && form->BrowserAutres->Initialized();
        },
        timeoutMs);
}

QString FormHarness::logText() const
{
    QFile f(workDir.file(QStringLiteral("log.txt")));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QStringList FormHarness::logEntries() const
{
    // A line of 22 characters or fewer becomes an empty entry, so entries still match lines.
    QStringList out;
    const QStringList lines = logText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString &line : lines)
        out << (line.size() > 22 ? line.mid(22) : QString()); // "dd.mm.yyyy, hh:nn:ss" + two spaces
    return out;
}

bool FormHarness::waitForUrl(TChromium *browser, const QString &suffix, int timeoutMs)
{
    return QTest::qWaitFor([&] { return browser->DocumentURL().endsWith(suffix); }, timeoutMs);
}

QVariant FormHarness::evaluate(TChromium *browser, const QString &script, int timeoutMs)
{
    struct State {
        QVariant result;
        bool done = false;
    };
    auto state = std::make_shared<State>(); // the answer may come after a time-out
    browser->ExecuteJavaScript(script, [state](const QVariant &v) {
        state->result = v;
        state->done = true;
    });
    (void)QTest::qWaitFor([&] { return state->done; }, timeoutMs);
    // Invalid if the time ran out first.
    return state->result;
}
