// The "systeme" theme follows the desktop's light or dark colours as the
// desktop publishes them (the freedesktop settings portal's color-scheme),
// read from the screen of a real X server (tests/learner/run.sh). The program
// runs on a private session bus of its own, where this test stands for the
// desktop's portal.
#include "CourseFixture.h"
#include "QmTest.h"

#include "shell/AppIdentity.h"
#include "shell/RenderPath.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <cmath>

// The desktop's settings portal: only the appearance's colour scheme. On a
// connection of its own, as a portal is another program to the viewer.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 1; // prefers dark

    static QDBusConnection bus()
    {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
    }

public slots:
    // The portal's answer is a variant in a variant.
    QDBusVariant Read(const QString &group, const QString &key)
    {
        if (group == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
    }
};

namespace {
double luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}
} // namespace

class TestDesktopTheme : public QObject {
    Q_OBJECT
    CourseFixture fixture;
    std::unique_ptr<FormHarness> h;
    FakePortal portal;

    // The window's background, read from the screen beside the course list.
    QRgb windowBackground() const
    {
        QWidget *panel = h->form->Pparametres;
        const QPoint at = panel->mapToGlobal(QPoint(panel->width() / 2, 4));
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixel(at);
    }

private slots:
    void initTestCase()
    {
        QDBusConnection bus = FakePortal::bus();
        QVERIFY2(bus.isConnected(), "no session bus");
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        QVERIFY2(fixture.start(), qPrintable(fixture.error()));
        h = fixture.openForm(); // no preference file: the desktop's colours
        QVERIFY(h);
        qmtest::pause(1500);
    }

    void cleanupTestCase() { h.reset(); }

    // Dark on the desktop's word at start, with no preference of the learner's.
    void followsTheDesktop()
    {
        QVERIFY(h->form->PageControl->currentWidget() == h->form->parametres);
        qmtest::waitUntil([this] { return luminance(windowBackground()) < 0.1; });
        QVERIFY2(luminance(windowBackground()) < 0.1, qPrintable(QColor(windowBackground()).name()));
    }
};

int main(int argc, char **argv)
{
    // A session bus of the test's own: the program reads the desktop's portal there.
    // No service files: nothing is started on the bus's behalf.
    QTemporaryDir busDir;
    const QString config = busDir.filePath(QStringLiteral("bus.conf"));
    QFile conf(config);
    if (!busDir.isValid() || !conf.open(QIODevice::WriteOnly))
        return 1;
    conf.write("<busconfig><type>session</type><listen>unix:dir=" + QFile::encodeName(busDir.path())
               + "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                 "<allow own=\"*\"/></policy></busconfig>\n");
    conf.close();
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                 QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000)) {
        qCritical("dbus-daemon did not start");
        return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.readLine().trimmed());
    qmtest::prepareEnvironment();
    int rc = 0;
    {
        QApplication app(argc, argv);
        setApplicationIdentity();
        renderpath::applyAtStart(RenderPathSetting::Auto);
        TestDesktopTheme tc;
        QTEST_SET_MAIN_SOURCE_PATH
        rc = QTest::qExec(&tc, argc, argv);
        qmtest::shutdown();
    }
    daemon.terminate();
    daemon.waitForFinished(3000);
    return rc;
}

#include "tst_desktoptheme.moc"
