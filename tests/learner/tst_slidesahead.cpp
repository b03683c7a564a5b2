// Slides fetched ahead, as a learner on a far server meets them: the content
// server 40 ms away each way (a relay on loopback that delays every byte), the
// real window on an X server with a window manager, real key presses. The
// server's request log tells the views from the fetches ahead, which carry the
// prefetch header; the server sends validators, as nginx does. A page slide's
// pictures come ahead with it (course "Illustre", tests/fixtures/courses/illustre).
#include "CourseFixture.h"
#include "QmTest.h"
#include "XInput.h"
#include "viewer/PicturesAhead.h"

#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>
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

    int served(int n, const QString &kind = QString()) const { return fixture.slideServed(n, kind); }
    int viewed(int n) const { return served(n, QStringLiteral("")); }
    int fetchedAhead(int n) const { return served(n, QStringLiteral(" prefetch")); }

    // The request log's lines for a file of the page course, by status and mark.
    int logged(const QString &file, const QString &statusAndMark) const
    {
        const QRegularExpression line(QStringLiteral("^GET /+illustre/%1 %2$")
                                          .arg(QRegularExpression::escape(file), statusAndMark));
        int count = 0;
        for (const QString &l : fixture.server.requestLog())
            count += line.match(l).hasMatch();
        return count;
    }
    QString requestLog() const { return fixture.server.requestLog().join(u'\n'); }

    // The page course: its entry in this server's catalogue, and its pictures
    // (plain colours, so the screen tells which one is shown).
    bool addPageCourse()
    {
        const QString root = fixture.rootPath();
        QFile catalogue(root + QStringLiteral("/parametres.txt"));
        if (!catalogue.open(QIODevice::ReadOnly))
            return false;
        QByteArray text = catalogue.readAll();
        catalogue.close();
        text.replace("8=Mixte", "8=Mixte\n9=Illustre");
        text += "\n[Illustre]\nPath=illustre\ninifile=illustre.ini\n";
        if (!catalogue.open(QIODevice::WriteOnly | QIODevice::Truncate) || catalogue.write(text) != text.size())
            return false;
        catalogue.close();
        const auto picture = [&](const QString &name, const QColor &colour) {
            QImage image(60, 60, QImage::Format_RGB32);
            image.fill(colour);
            return QDir().mkpath(QFileInfo(root + QStringLiteral("/illustre/") + name).path())
                   && image.save(root + QStringLiteral("/illustre/") + name, "PNG");
        };
        bool ok = picture(QStringLiteral("bleu.png"), Qt::blue) && picture(QStringLiteral("rouge.png"), Qt::red)
                  && picture(QStringLiteral("img/jaune.png"), Qt::yellow)
                  && picture(QStringLiteral("ailleurs.png"), Qt::green);
        for (int n = 1; n <= 24; ++n)
            ok = ok && picture(QStringLiteral("nombreuses/n%1.png").arg(n), Qt::gray);
        return ok;
    }

    // Pixels of the course browser's place on the screen in the colour, as painted.
    int shownPixels(const QColor &colour) const
    {
        QWidget *host = form->CEFWindowParent3;
        const QPoint at = host->mapToGlobal(QPoint(0, 0));
        const QImage shot =
            QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), host->width(), host->height()).toImage();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                count += qAbs(c.red() - colour.red()) < 40 && qAbs(c.green() - colour.green()) < 40
                         && qAbs(c.blue() - colour.blue()) < 40;
            }
        return count;
    }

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
        QVERIFY(addPageCourse());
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

    void pageSlide_picturesFetchedAhead_shownFromMemory()
    {
        QVERIFY(course::choose(*h, QStringLiteral("Illustre")));
        QVERIFY(course::waitForPage(form->BrowserCours, QStringLiteral("//illustre/page1.htm"), 30000));
        // While page 1 is shown, page 2 comes ahead with its pictures of this server, marked.
        QM_TRY_VERIFY(logged(QStringLiteral("rouge.png"), QStringLiteral("200 prefetch")) == 1
                      && logged(QStringLiteral("img/jaune.png"), QStringLiteral("200 prefetch")) == 1);
        QM_TRY_VERIFY(shownPixels(Qt::blue) > 100 * 100);
        QCOMPARE(shownPixels(Qt::red), 0);
        settle(1000);
        const QString before = requestLog();
        const int sharedAsked = logged(QStringLiteral("bleu.png"), QStringLiteral("\\d+"));

        press("Right");
        QVERIFY(course::waitForPage(form->BrowserCours, QStringLiteral("//illustre/page2.htm")));
        QCOMPARE(form->ScrollBar1->value(), 2);
        // What the learner sees: page 2's own picture, painted.
        QM_TRY_VERIFY(shownPixels(Qt::red) > 100 * 100);
        QM_TRY_VERIFY(shownPixels(Qt::yellow) > 20 * 20);
        settle(1500);
        // Shown from memory: asked once, ahead, and never again in full.
        for (const QString &file : {QStringLiteral("rouge.png"), QStringLiteral("img/jaune.png")}) {
            QVERIFY2(logged(file, QStringLiteral("200 prefetch")) == 1, qPrintable(before + QStringLiteral("\n--\n") + requestLog()));
            QVERIFY2(logged(file, QStringLiteral("200")) == 0, qPrintable(file + u'\n' + requestLog()));
        }
        // The page itself came from memory too.
        QVERIFY2(logged(QStringLiteral("page2.htm"), QStringLiteral("\\d+")) == 0, qPrintable(requestLog()));
        // A picture page 1 showed too was checked ahead, not on the turn.
        QVERIFY2(logged(QStringLiteral("bleu.png"), QStringLiteral("\\d+")) == sharedAsked, qPrintable(requestLog()));
        // Another origin's picture is asked only by the page shown, never ahead.
        QVERIFY2(logged(QStringLiteral("ailleurs.png"), QStringLiteral("\\d+ prefetch")) == 0, qPrintable(requestLog()));
        QVERIFY2(logged(QStringLiteral("ailleurs.png"), QStringLiteral("\\d+")) > 0, qPrintable(requestLog()));

        // Page 3, next to page 2, has more pictures than are fetched ahead for one page.
        int ahead = 0;
        qmtest::waitUntil(
            [&] {
                ahead = 0;
                for (int n = 1; n <= 24; ++n)
                    ahead += logged(QStringLiteral("nombreuses/n%1.png").arg(n), QStringLiteral("200 prefetch"));
                return ahead >= picturesahead::MaxPicturesPerPage;
            },
            20000);
        settle(1500);
        ahead = 0;
        for (int n = 1; n <= 24; ++n)
            ahead += logged(QStringLiteral("nombreuses/n%1.png").arg(n), QStringLiteral("\\d+ prefetch"));
        QCOMPARE(ahead, picturesahead::MaxPicturesPerPage);
    }
};

QM_TEST_MAIN(TestSlidesAhead)
#include "tst_slidesahead.moc"
