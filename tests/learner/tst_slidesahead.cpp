// Slides fetched ahead, as a learner on a far server meets them: the content
// server 40 ms away each way (a relay on loopback that delays every byte), the
// real window on an X server with a window manager, real key presses. The
// server's request log tells the views from the fetches ahead, which carry the
// prefetch header; the server sends validators, as nginx does.
#include "CourseFixture.h"
#include "QmTest.h"
#include "XInput.h"

#include <QRegularExpression>
#include <QTemporaryDir>

class TestSlidesAhead : public QObject {
    Q_OBJECT
    CourseFixture fixture;
    NetworkFault relay;
    std::unique_ptr<FormHarness> h;
    TForm1 *form = nullptr;
    XInput x;
    QTemporaryDir home;

    static void settle(int ms = 700) { qmtest::pause(ms); }
    static QString slidePage(int n) { return QStringLiteral("//images/diapo%1.jpg").arg(n); }

    // The request log's lines for slide n that handed out the whole file: views ("200"),
    // fetches ahead ("200 prefetch"), or both (empty kind).
    int served(int n, const QString &kind = QString()) const
    {
        const QRegularExpression line(QStringLiteral("^GET /+images/diapo%1\\.jpg 200%2$")
                                          .arg(n)
                                          .arg(kind.isNull() ? QStringLiteral("( prefetch)?") : kind));
        int count = 0;
        for (const QString &l : fixture.server.requestLog())
            count += line.match(l).hasMatch();
        return count;
    }
    int viewed(int n) const { return served(n, QStringLiteral("")); }
    int fetchedAhead(int n) const { return served(n, QStringLiteral(" prefetch")); }

    void press(const char *key)
    {
        QWidget *host = form->CEFWindowParent3;
        x.click(host->mapToGlobal(QPoint(host->width() / 3, host->height() / 2)), 2); // the slide has the focus
        settle();
        x.tap(key);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(x.isOpen(), "no X server: run through tests/learner/run.sh");
        // The server's certificate trusted as a public one is: the engine caches nothing fetched
        // over a certificate it accepted only by an override (the deployment's extra authority).
        QString why;
        QVERIFY(home.isValid());
        QVERIFY2(qmfixture::trustCaForBrowsers(home.path(), &why), qPrintable(why));
        qputenv("HOME", QFile::encodeName(home.path()));
        QVERIFY2(fixture.start({QStringLiteral("--validators")}), qPrintable(fixture.error()));
        QVERIFY2(relay.startFarRelay(fixture.server.port(), 40), qPrintable(relay.errorString()));
        const DeploymentSettings settings =
            FormHarness::contentSettings(relay.port(), FixtureServer::caFile(), fixture.user, fixture.password);
        h = fixture.openForm("[General]\r\nActiveCours=Images\r\nRelPath=\r\n\r\n[Images]\r\nNumRendu=1\r\n", &settings);
        QVERIFY(h);
        form = h->form;
        QM_TRY_VERIFY(h->logEntries().contains(QStringLiteral("Le cours est chargé")));
        QVERIFY2(course::waitForPage(form->BrowserCours, slidePage(1), 30000),
                 qPrintable(QStringLiteral("page %1, relay connections %2\n")
                                .arg(qobject_cast<QWebEngineView *>(form->BrowserCours->View())->url().toString())
                                .arg(relay.connections()) +
                            h->logText()));
        QM_TRY_VERIFY(x.activeWindow() == form->winId());
        QVERIFY(relay.connections() > 0); // everything went through the far relay
    }

    void cleanupTestCase() { h.reset(); }

    // The slides and the fetches ahead carry the credentials from their first
    // request: no round trip answered 401 on the far server.
    void farStart_noSlideAnswered401()
    {
        QM_TRY_COMPARE(fetchedAhead(2), 1);
        const QStringList log = fixture.server.requestLog();
        QVERIFY2(log.filter(QStringLiteral(" 401")).isEmpty(), qPrintable(log.join(u'\n')));
    }

    void right_showsNextSlide_fetchedAheadBeforehand()
    {
        // While slide 1 is shown, slide 2 comes ahead of the learner, marked as such.
        QM_TRY_COMPARE(fetchedAhead(2), 1);
        QCOMPARE(viewed(2), 0);
        press("Right");
        QVERIFY(course::waitForPage(form->BrowserCours, slidePage(2)));
        QCOMPARE(form->ScrollBar1->value(), 2);
        // Slide 2 came from memory, and slide 3 is fetched ahead in its turn.
        QM_TRY_COMPARE(fetchedAhead(3), 1);
        QCOMPARE(viewed(2), 0);
        QCOMPARE(served(2), 1);
        QVERIFY2(served(1) == 1, qPrintable(fixture.server.requestLog().join(u'\n'))); // shown once, not fetched again
    }

    void left_revisitedSlide_notDownloadedAgain()
    {
        QVERIFY(course::waitForPage(form->BrowserCours, slidePage(2)));
        settle(1000);
        const int before = served(1);
        press("Left");
        QVERIFY(course::waitForPage(form->BrowserCours, slidePage(1)));
        QCOMPARE(form->ScrollBar1->value(), 1);
        settle(1500);
        // From memory, or a 304: never the whole file again.
        QVERIFY2(served(1) == before, qPrintable(fixture.server.requestLog().join(u'\n')));
    }
};

QM_TEST_MAIN(TestSlidesAhead)
#include "tst_slidesahead.moc"
