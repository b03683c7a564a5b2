// The content server out of reach, as a learner meets it: the real window on an
// X server with a window manager, the explanation read off the screen (OCR of the
// painted catalogue area), "Réessayer" clicked through the X server once the
// cause is gone.
#include "CourseFixture.h"
#include "QmTest.h"
#include "XInput.h"

#include "course/RequestFailure.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

Q_DECLARE_METATYPE(FailureCause)

namespace {

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Letters without their accents, words separated by one space, lower case: what
// OCR and the text have in common.
QString folded(const QString &text)
{
    QString out;
    for (const QChar c : text.normalized(QString::NormalizationForm_D)) {
        if (c.isLetterOrNumber())
            out += c.toLower();
        else if (c.category() != QChar::Mark_NonSpacing)
            out += u' ';
    }
    return out.simplified();
}

} // namespace

class TestNetworkFailure : public QObject {
    Q_OBJECT
    CourseFixture fixture;
    XInput x;
    QTemporaryDir shots;

    static void settle(int ms = 700) { qmtest::pause(ms); }

    // The text painted in a widget's place on the screen, as OCR reads it.
    QString paintedText(QWidget *w, const QString &name)
    {
        const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
        return ocr(QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage(), name);
    }

    QString ocr(const QImage &shot, const QString &name)
    {
        const QString file = shots.filePath(name + QStringLiteral(".png"));
        // Larger letters read better.
        if (!shot.scaled(shot.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(file))
            return QStringLiteral("(screenshot not saved)");
        QProcess ocr;
        ocr.start(QStringLiteral("tesseract"), {file, QStringLiteral("stdout"), QStringLiteral("-l"),
                                                QStringLiteral("fra"), QStringLiteral("--psm"), QStringLiteral("6")});
        if (!ocr.waitForFinished(60000))
            return QStringLiteral("(tesseract did not finish)");
        return QString::fromUtf8(ocr.readAllStandardOutput());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(x.isOpen(), "no X server: run through tests/learner/run.sh");
        QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty(),
                 "tesseract is missing (scripts/bootstrap installs it)");
        QVERIFY(shots.isValid());
        QVERIFY2(fixture.start(), qPrintable(fixture.error()));
    }

    // First, before the other cases leave the engine its memories of the same host name:
    // with them the engine once opened a connection of its own to the silent server.
    // A server that takes connections and never answers: each operation (the
    // start-up with the course load that follows it, then each "Réessayer") waits
    // on it once, the status line counts the wait on the screen, and once the
    // server answers, "Réessayer" lists the catalogue.
    void silentServer_oneWaitPerOperation()
    {
        NetworkFault silent;
        QVERIFY2(silent.startSilent(), qPrintable(silent.errorString()));
        const quint16 port = silent.port();
        DeploymentSettings settings =
            FormHarness::contentSettings(port, FixtureServer::caFile(), fixture.user, fixture.password);
        settings.HttpConnectTimeoutS = 4; // long enough to read the count, short for the test
        const QByteArray prefs("[General]\nActiveCours=Images\nRelPath=\n[Images]\nNumRendu=1\n");
        auto h = fixture.openForm(prefs, &settings);
        QVERIFY(h);
        TForm1 *form = h->form;
        // The course load at start fails with its three messages, without waiting again.
        QM_TRY_COMPARE(h->dialogs.messages.size(), 3);
        const QString cause = failureText(FailureCause::TimedOut);
        const QString failedCatalogue = "Échec de la lecture de /parametres.txt : " + cause;
        QVERIFY2(h->logText().count(failedCatalogue) >= 2, qPrintable(h->logText())); // start-up, then the course load
        QCOMPARE(silent.connections(), 1);
        QM_TRY_VERIFY(form->CatalogueProbleme->isVisible());
        QVERIFY(form->CatalogueProblemeTexte->text().contains(cause));

        // "Réessayer" tries for real, once; the status line names the server and counts meanwhile.
        QM_TRY_VERIFY(x.activeWindow() == form->winId());
        settle();
        const int failuresBefore = int(h->logText().count(failedCatalogue));
        // The wait blocks this thread: another process takes the status line 2.6 s into it.
        const QString shotFile = shots.filePath(QStringLiteral("waiting.ppm"));
        const QRect line(form->ActionEnCours->mapToGlobal(QPoint(0, 0)), form->ActionEnCours->size());
        QVERIFY(QProcess::startDetached(
            QStringLiteral("/usr/bin/python3"), // the system's, with python3-xlib
            {QStringLiteral(QM_SOURCE_DIR "/tests/learner/screen_after_connect.py"), QString::number(port),
             QStringLiteral("2.6"), QString::number(line.x()), QString::number(line.y()),
             QString::number(line.width()), QString::number(line.height()), shotFile}));
        QM_TRY_VERIFY(QFile::exists(shotFile + QStringLiteral(".ready")));
        x.click(form->Reessayer->mapToGlobal(form->Reessayer->rect().center()));
        QM_TRY_VERIFY(h->logText().count(failedCatalogue) == failuresBefore + 1);
        QCOMPARE(silent.connections(), 2);
        QM_TRY_VERIFY(QFile::exists(shotFile));
        settle();
        const QString waiting = ocr(QImage(shotFile), QStringLiteral("status-line-waiting"));
        const QString expected = QStringLiteral("En attente du serveur content.localhost:%1 : 2 s").arg(port);
        const QString prefix = folded(QStringLiteral("En attente du serveur content.localhost"));
        QVERIFY2(folded(waiting).startsWith(prefix), qPrintable("read: " + waiting + "\nexpected: " + expected));
        // The seconds shown are the seconds waited: at most those waited when the
        // screen was taken (the connection seen up to 150 ms late on a busy
        // machine), at least those waited half a second before (the count is told
        // on a wake-up every 200 ms, then painted). The count ends the line;
        // tesseract may read the small "s" after it as "5" ("2 s" as "25").
        QFile timesFile(shotFile + QStringLiteral(".json"));
        QVERIFY(timesFile.open(QIODevice::ReadOnly));
        const QJsonObject times = QJsonDocument::fromJson(timesFile.readAll()).object();
        const double connected = times.value(QStringLiteral("connected")).toDouble();
        const int least = int((times.value(QStringLiteral("before")).toDouble() - connected - 500) / 1000);
        const int most = int((times.value(QStringLiteral("after")).toDouble() - connected + 150) / 1000);
        const QRegularExpressionMatch count =
            QRegularExpression(QStringLiteral(" (\\d+?) ?[s5]$")).match(folded(waiting).mid(prefix.size()));
        const int counted = count.hasMatch() ? count.captured(1).toInt() : -1;
        QVERIFY2(counted >= least && counted <= most && least >= 1,
                 qPrintable(QStringLiteral("read: %1\nexpected: %2 to %3 s").arg(waiting).arg(least).arg(most)));
        // Once over, the status line says what it said before the wait, not the count.
        QVERIFY(!form->ActionEnCours->text().contains(QStringLiteral("En attente")));

        // The server answers now: "Réessayer" lists the catalogue.
        silent.stop();
        FixtureServer server;
        if (!server.start(fixture.rootPath(), fixture.user, fixture.password, {},
                          {QStringLiteral("--port"), QString::number(port)}))
            QFAIL(qPrintable(server.errorString()));
        x.click(form->Reessayer->mapToGlobal(form->Reessayer->rect().center()));
        QM_TRY_VERIFY(!form->CatalogueProbleme->isVisible());
        settle();
        const QString list = paintedText(form->ListeDesCours, QStringLiteral("silent-then-answering-list"));
        QVERIFY2(folded(list).startsWith(QStringLiteral("images pages liens")), qPrintable("read: " + list));
    }

    void explainedOnScreen_thenRetried_data()
    {
        QTest::addColumn<QString>("serverPassword"); // empty: no server at first
        QTest::addColumn<QByteArray>("prefs");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<FailureCause>("cause");
        QTest::addColumn<bool>("trusted"); // the deployment trusts the server's authority
        QTest::newRow("server down, the remembered course due")
            << "" << QByteArray("[General]\nActiveCours=Images\nRelPath=\n[Images]\nNumRendu=1\n")
            << "Le cours Images n'a pas pu être chargé" << FailureCause::ConnectionRefused << true;
        QTest::newRow("account refused") << "another:Pw" << QByteArray() << "Le catalogue des cours n'a pas pu être lu"
                                         << FailureCause::AccountRefused << true;
        QTest::newRow("certificate not trusted") << fixture.password << QByteArray()
                                                 << "Le catalogue des cours n'a pas pu être lu"
                                                 << FailureCause::CertificateUntrusted << false;
    }
    void explainedOnScreen_thenRetried()
    {
        QFETCH(QString, serverPassword);
        QFETCH(QByteArray, prefs);
        QFETCH(QString, heading);
        QFETCH(FailureCause, cause);
        QFETCH(bool, trusted);

        const quint16 port = freePort();
        const QStringList onPort{QStringLiteral("--port"), QString::number(port)};
        FixtureServer server;
        if (!serverPassword.isEmpty() && !server.start(fixture.rootPath(), fixture.user, serverPassword, {}, onPort))
            QFAIL(qPrintable(server.errorString()));
        const DeploymentSettings settings =
            FormHarness::contentSettings(port, trusted ? FixtureServer::caFile() : QString(), fixture.user, fixture.password);
        auto h = fixture.openForm(prefs, &settings);
        QVERIFY(h);
        TForm1 *form = h->form;
        if (!prefs.isEmpty()) // the load is tried, and fails with the three messages of old
            QM_TRY_COMPARE(h->dialogs.messages.size(), 3);
        QM_TRY_VERIFY(x.activeWindow() == form->winId());
        QCOMPARE(form->PageControl->currentWidget(), form->parametres);
        settle(1500);

        const QString expected = heading + " : " + failureText(cause) + ". " + failureAdvice(cause) + ". Réessayer";
        const QString painted = paintedText(form->CatalogueProbleme, QTest::currentDataTag());
        QVERIFY2(folded(painted) == folded(expected), qPrintable("read: " + painted + "\nexpected: " + expected));
        QVERIFY(!painted.contains(fixture.password));
        QVERIFY(!h->logText().contains(fixture.password));
        const QString line = "Échec de la lecture de /parametres.txt : " + failureText(cause) + " (";
        QVERIFY2(h->logText().contains(line), qPrintable(h->logText()));

        if (!trusted) {
            // Nothing a retry mends here: the same words stay on the screen.
            x.click(form->Reessayer->mapToGlobal(form->Reessayer->rect().center()));
            QM_TRY_VERIFY(h->logText().count("Échec de la lecture de /parametres.txt") == 2);
            settle();
            const QString again = paintedText(form->CatalogueProbleme, QTest::currentDataTag() + QStringLiteral("-again"));
            QVERIFY2(folded(again) == folded(expected), qPrintable("read: " + again + "\nexpected: " + expected));
            return;
        }
        // The cause goes: the server up, with the account the deployment has.
        if (!server.start(fixture.rootPath(), fixture.user, fixture.password, {}, onPort))
            QFAIL(qPrintable(server.errorString()));
        x.click(form->Reessayer->mapToGlobal(form->Reessayer->rect().center()));
        QM_TRY_VERIFY(!form->CatalogueProbleme->isVisible());
        settle();
        const QString list = paintedText(form->ListeDesCours, QTest::currentDataTag() + QStringLiteral("-list"));
        QVERIFY2(folded(list).startsWith(QStringLiteral("images pages liens")), qPrintable("read: " + list));
        QCOMPARE(h->dialogs.messages.size(), prefs.isEmpty() ? 0 : 3); // no message of its own
    }

};

QM_TEST_MAIN(TestNetworkFailure)
#include "tst_networkfailure.moc"
