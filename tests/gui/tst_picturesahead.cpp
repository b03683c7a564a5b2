// A page slide's pictures fetched ahead, over the real engine and the fixture
// server: which pictures a neighbouring page gets fetched ahead, read from the
// server's request log (lines marked "prefetch").
#include "FixtureAccounts.h"
#include "FixtureServer.h"
#include "FormHarness.h"
#include "EventLoopWait.h"
#include "QmTest.h"
#include "browser/TCEFWindowParent.h"
#include "browser/TCefApplication.h"
#include "browser/TChromium.h"
#include "viewer/PicturesAhead.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

// Each row of the main test writes a neighbour page and its pictures into the served folder, loads
// a page without pictures, runs the script under test in it and then judges the result from the
// server's request log alone. The browser is made anew for every test function and row, while the
// folder, the server and its log last for the whole run. Rows therefore keep to a folder of their
// own, or their counts would mix. The last two tests call helper functions directly and need no
// page.
class TestPicturesAhead : public QObject {
    Q_OBJECT
    QTemporaryDir root;
    // Declared after root, so it is destroyed first and the folder it serves outlives it.
    FixtureServer server;
    QPointer<TCEFWindowParent> host;
    TChromium *browser = nullptr;

    QString origin() const { return server.baseUrl(); }
    void write(QString path, const QByteArray &data)
    {
        // QTemporaryDir::filePath refuses absolute paths, so "/relative/p.html" has to become
        // "relative/p.html".
        while (path.startsWith(u'/'))
            path.remove(0, 1);
        QDir().mkpath(QFileInfo(root.filePath(path)).path());
        QFile f(root.filePath(path));
        // A failure here marks the test failed but returns from write only; the caller runs on.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // Lines of the log for path, as the server logs it, that were fetches ahead.
    int ahead(const QString &path) const
    {
        int count = 0;
        // The space after path ends the match, so a longer name that begins with path is not
        // counted.
        for (const QString &l : server.requestLog())
            count += l.startsWith(QStringLiteral("GET ") + path + u' ') && l.endsWith(QLatin1String(" prefetch"));
        return count;
    }
    QString log() const { return server.requestLog().join(u'\n'); }

private slots:
    void initTestCase()
    {
        FormHarness::ensureRuntime();
        QVERIFY(root.isValid());
        QVERIFY2(server.start(root.path(), QString(), QString(), QJsonObject(), {QStringLiteral("--plain")}),
                 qPrintable(server.errorString()));
        write(QStringLiteral("shown.html"), "<html><body>shown</body></html>");
        // This server stands for the content server: the browsers fetch ahead
        // only from the origin they hold credentials for.
        const QUrl content(origin());
        // content is captured by value because the provider is called long after initTestCase has
        // returned. Scheme, host and port must all match, so the same server reached under another
        // host name gets no credentials.
        GlobalCEFApp->setCredentialsProvider([content](const QUrl &url, QString &user, QString &password) {
            if (url.scheme() != content.scheme() || url.host() != content.host() || url.port() != content.port())
                return false;
            user = fixtureaccounts::kUser;
            password = fixtureaccounts::kPassword;
            return true;
        });
    }

    void cleanupTestCase() { GlobalCEFApp->setCredentialsProvider({}); }

    void init()
    {
        host = new TCEFWindowParent();
        host->resize(640, 480);
        host->show();
        browser = new TChromium();
        QVERIFY(browser->CreateBrowser(host));
        // The browser finishes its creation through the event loop, so a test must not load
        // anything before this holds.
        QTRY_VERIFY(browser->Initialized());
    }

    void cleanup()
    {
        // The browser goes before the widget it was created in.
        delete browser;
        delete host;
    }

    void neighbourPage_itsOwnOriginsPicturesAhead_data()
    {
        QTest::addColumn<QString>("page");      // the neighbour, in the row's folder
        QTest::addColumn<QByteArray>("html");   // "@OTHER@": the server under another host name
        QTest::addColumn<QStringList>("ahead"); // as the log has them, in the row's folder
        QTest::addColumn<QStringList>("never");

        // The second address is trimmed, its "sub/.." resolved and its "#x" dropped, which leaves
        // /relative/b.png in the log.
        QTest::newRow("relative") << "p.html" << QByteArray("<img src='a.png'><p><img src=' sub/../b.png#x '></p>")
                                  << QStringList{"a.png", "b.png"} << QStringList{};
        QTest::newRow("base") << "p.html" << QByteArray("<head><base href='pics/'></head><img src='c.png'>")
                              << QStringList{"pics/c.png"} << QStringList{"c.png"};
        QTest::newRow("otherHostOrData")
            << "p.html" << QByteArray("<img src='@OTHER@/otherhost/d.png'><img src='data:image/png;base64,AAAA'>")
            << QStringList{} << QStringList{"/otherhost/d.png"};
        QTest::newRow("accented") << "p.html" << QByteArray("<img src='\xc3\xa9t\xc3\xa9.png'>")
                                  << QStringList{"%C3%A9t%C3%A9.png"} << QStringList{};
        // The page itself is still expected to be fetched; only its picture must not be.
        QTest::newRow("notHtml") << "p.txt" << QByteArray("<img src='e.png'>") << QStringList{}
                                 << QStringList{"e.png"};
        // The filler alone is as long as the read bound, so last.png lies beyond it whatever the
        // bound's value.
        QTest::newRow("pastReadBound") << "p.html"
                                       << QByteArray("<img src='first.png'><!--")
                                              + QByteArray(picturesahead::MaxPageBytes, 'x')
                                              + QByteArray("--><img src='last.png'>")
                                       << QStringList{"first.png"} << QStringList{"last.png"};
        QByteArray many;
        for (int n = 1; n <= picturesahead::MaxPicturesPerPage + 4; ++n)
            many += "<img src='m" + QByteArray::number(n) + ".png'>";
        QStringList first, rest;
        // The conditional yields the list itself, not a copy. With a limit of 10, m1 to m10 would
        // go to first and m11 to m14 to rest.
        for (int n = 1; n <= picturesahead::MaxPicturesPerPage + 4; ++n)
            (n <= picturesahead::MaxPicturesPerPage ? first : rest) << QStringLiteral("m%1.png").arg(n);
        QTest::newRow("manyPictures") << "p.html" << many << first << rest;
    }

    void neighbourPage_itsOwnOriginsPicturesAhead()
    {
        // The fetched variable named ahead hides the method of that name, hence this->ahead below.
        QFETCH(QString, page);
        QFETCH(QByteArray, html);
        QFETCH(QStringList, ahead);
        QFETCH(QStringList, never);
        const QString folder = QStringLiteral("/") + QString::fromLatin1(QTest::currentDataTag());
        write(folder + u'/' + page, QByteArray(html).replace("@OTHER@", server.baseUrl(QStringLiteral("localhost")).toUtf8()));
        for (const QString &p : ahead + never) {
            // A leading slash means a path from the server's root instead of the row's folder. The
            // log holds encoded names but the disk needs decoded ones: "%C3%A9t%C3%A9.png" is
            // written as "été.png".
            const QString file = p.startsWith(u'/') ? p : folder + u'/' + QUrl::fromPercentEncoding(p.toUtf8());
            write(file, "picture");
        }

        browser->LoadURL(server.url(QStringLiteral("/shown.html")));
        QVERIFY(FormHarness::waitForUrl(browser, QStringLiteral("shown.html")));
        // The address can change before the document is ready, so the script waits for both.
        QTRY_VERIFY_WITH_TIMEOUT(FormHarness::evaluate(browser, "document.readyState").toString() == "complete", 10000);
        browser->ExecuteIsolatedJavaScript(picturesahead::script({origin() + folder + u'/' + page}, origin()));

        // The page is read, marked as a fetch ahead, then its pictures follow.
        QM_TRY_VERIFY(this->ahead(folder + u'/' + page) == 1);
        for (const QString &p : ahead) {
            // Waiting ends as soon as the count is 1; the check after it repeats the condition to
            // report the picture and the log.
            qmtest::waitUntil([&] { return this->ahead(folder + u'/' + p) == 1; }, 20000);
            QVERIFY2(this->ahead(folder + u'/' + p) == 1, qPrintable(p + u'\n' + log()));
        }
        // An absent request cannot be waited for, so unwanted fetches get this time to show up.
        qmtest::pause(800);
        for (const QString &p : never) {
            const QString path = p.startsWith(u'/') ? p : folder + u'/' + p;
            // Any GET counts here, marked as a fetch ahead or not.
            QVERIFY2(!log().contains(QStringLiteral("GET ") + path + u' '), qPrintable(p + u'\n' + log()));
        }
    }

    void isPageSlide_byItsPath_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("page");
        // Only the path's ending decides, in either case: an anchor after it does no harm, and
        // "a.htm" in a query does not make a page.
        QTest::newRow("htm") << "https://h/c/page2.htm" << true;
        QTest::newRow("html, capitals, anchor") << "https://h/c/PAGE2.HTML#p2" << true;
        QTest::newRow("picture") << "https://h/c/diapo2.jpg" << false;
        QTest::newRow("query naming a page") << "https://h/c/slide?x=a.htm" << false;
    }
    void isPageSlide_byItsPath()
    {
        QFETCH(QString, url);
        QFETCH(bool, page);
        QCOMPARE(picturesahead::isPageSlide(QUrl(url)), page);
    }

    void originText_asLocationOriginReadsIt_data()
    {
        QTest::addColumn<QUrl>("origin");
        QTest::addColumn<QString>("text");
        // The host comes out in lower case, and a port stays only if it is not the scheme's
        // default, as 443 is for https.
        QTest::newRow("port") << QUrl("https://Content.Localhost:8443") << "https://content.localhost:8443";
        QTest::newRow("default port") << QUrl("https://content.example:443") << "https://content.example";
        QTest::newRow("none") << QUrl() << "";
    }
    void originText_asLocationOriginReadsIt()
    {
        QFETCH(QUrl, origin);
        QFETCH(QString, text);
        QCOMPARE(picturesahead::originText(origin), text);
    }
};

QM_TEST_MAIN(TestPicturesAhead)
#include "tst_picturesahead.moc"
