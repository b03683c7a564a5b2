// How long the learner waits for a course's first slide, seen from outside:
// the deployment's default loading delay (5000 ms), a real window on an X
// server with a window manager, real X input, and the time each request
// reached the content server (its arrival log, on the monotonic clock).
//
// The loading delay is the longest wait, not a fixed one: once the three
// browsers exist and none is being retried (at start: the exam browser's retry
// timer's first tick, a second after the window's creation), the remembered
// course, or the course chosen in the catalogue, loads at once. A behaviour check, with a bound well above what the
// program needs and well below the delay; how long it takes is the benchmark's.
#include "CourseFixture.h"
#include "QmTest.h"
#include "XInput.h"

#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QWindow>
#include <time.h>

namespace {
// Fails with the fixed five-second wait (7 s and more measured so), passes with time
// to spare on a loaded machine (0.9 to 2 s measured at a load average of 11 on 2 cores).
constexpr double kBoundS = 3.5;

double monotonicSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t); // the clock of the server's arrival log
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
} // namespace

class TestCourseLoadWait : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString arrivals;
    CourseFixture fixture;
    std::unique_ptr<FormHarness> h;
    TForm1 *form = nullptr;
    XInput x;

    // When the first request for a path ending in served reached the server after since; -1 if none.
    double arrivalOf(const QString &served, double since) const
    {
        QFile f(arrivals);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() < 3)
                continue;
            const double at = parts.at(0).toDouble();
            if (at >= since && QString::fromUtf8(parts.at(2)).section(u'?', 0, 0).endsWith(served))
                return at;
        }
        return -1;
    }

    double waitForArrival(const QString &served, double since)
    {
        double at = -1;
        qmtest::waitUntil([&] { return (at = arrivalOf(served, since)) >= 0; }, 30000);
        return at;
    }

    QPoint entryOnScreen(const QString &course) const
    {
        const QList<QListWidgetItem *> found = form->ListeDesCours->findItems(course, Qt::MatchExactly);
        if (found.isEmpty())
            return QPoint(-1, -1);
        return form->ListeDesCours->viewport()->mapToGlobal(
            form->ListeDesCours->visualItemRect(found.first()).center());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(x.isOpen(), "no X server: run through tests/learner/run.sh");
        QVERIFY(dir.isValid());
        arrivals = dir.filePath(QStringLiteral("arrivals.txt"));
        QVERIFY2(fixture.start({QStringLiteral("--request-times"), arrivals}), qPrintable(fixture.error()));

        DeploymentSettings s = fixture.settings();
        s.CourseLoadDelayMs = DeploymentSettings().CourseLoadDelayMs; // the deployment's default
        QCOMPARE(s.CourseLoadDelayMs, 5000);
        h = std::make_unique<FormHarness>(s, QStringList(), false);
        QFile prefs(h->workDir.file(QStringLiteral("pref_user.ini")));
        QVERIFY(prefs.open(QIODevice::WriteOnly));
        prefs.write("[General]\r\nActiveCours=Images\r\nRelPath=\r\n\r\n[Images]\r\nNumRendu=2\r\n");
        prefs.close();
        form = h->create();
        QVERIFY(form);
    }

    void cleanupTestCase() { h.reset(); }

    // At start, the remembered course's first slide is asked for soon after the window shows.
    void rememberedCourse_firstSlideSoonAfterTheWindow()
    {
        form->show();
        QVERIFY(qmtest::waitUntil([this] { return form->windowHandle() && form->windowHandle()->isExposed(); }));
        const double shown = monotonicSeconds();
        const double requested = waitForArrival(QStringLiteral("/images/diapo2.jpg"), shown - 5);
        QVERIFY2(requested >= 0, "the remembered slide was never asked for");
        QVERIFY2(requested - shown < kBoundS,
                 qPrintable(QStringLiteral("the first slide was asked for %1 s after the window showed")
                                .arg(requested - shown, 0, 'f', 2)));
        QVERIFY(course::waitForPage(form->BrowserCours, QStringLiteral("//images/diapo2.jpg")));
        QM_TRY_VERIFY(x.isMaximized(form->winId()));
        qmtest::pause(1000);
    }

    // A course chosen in the catalogue with a real double click, or with "Charger ce cours", loads at once.
    void chosenCourse_firstSlideSoonAfterTheChoice_data()
    {
        QTest::addColumn<QString>("course");
        QTest::addColumn<bool>("button");
        QTest::addColumn<QString>("slide");
        QTest::newRow("double click") << "Liens" << false << "/liens/diapo1.jpg";
        QTest::newRow("Charger ce cours") << "Mixte" << true << "/mixte/diapo1.jpg";
    }
    void chosenCourse_firstSlideSoonAfterTheChoice()
    {
        QFETCH(QString, course);
        QFETCH(bool, button);
        QFETCH(QString, slide);

        QTabBar *bar = form->PageControl->tabBar();
        x.click(bar->mapToGlobal(bar->tabRect(form->PageControl->indexOf(form->parametres)).center()));
        QVERIFY(qmtest::waitUntil([this] { return form->PageControl->currentWidget() == form->parametres; }));
        qmtest::pause(700);
        const QPoint entry = entryOnScreen(course);
        QVERIFY(entry.x() >= 0);
        x.click(entry);
        qmtest::pause(700); // a single click, then the choice: no double click yet
        QVERIFY(arrivalOf(slide, 0) < 0);

        double chosen = 0;
        if (button) {
            const QPoint at = form->ChargerCeCours->mapToGlobal(form->ChargerCeCours->rect().center());
            x.moveTo(at);
            qmtest::pause(300);
            chosen = monotonicSeconds();
            x.buttonDown(1);
            x.buttonUp(1); // the button acts on its release
        } else {
            chosen = monotonicSeconds();
            x.doubleClick(entry);
        }
        const double requested = waitForArrival(slide, chosen);
        QVERIFY2(requested >= 0, "the chosen course's first slide was never asked for");
        QVERIFY2(requested - chosen < kBoundS,
                 qPrintable(QStringLiteral("the first slide was asked for %1 s after the choice")
                                .arg(requested - chosen, 0, 'f', 2)));
        QCOMPARE(form->ActiveCours, course);
        QM_TRY_VERIFY(h->logEntries().count(QStringLiteral("Le cours est chargé")) >= 1);
        QVERIFY(course::waitForPage(form->BrowserCours, QStringLiteral("/") + slide));
        // The log reads as before: the browsers' initialisation, then the loading timer's line.
        const QStringList log = h->logEntries();
        const int waiting = int(log.indexOf(QStringLiteral("Initialisation du navigateur - Patientez 5s  ")));
        const int loading = int(log.lastIndexOf(QStringLiteral("Browser initialisé pour cours ") + course));
        QVERIFY2(waiting >= 0 && loading > waiting, qPrintable(log.join(u'\n')));
    }
};

QM_TEST_MAIN(TestCourseLoadWait)
#include "tst_courseloadwait.moc"
