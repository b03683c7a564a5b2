// The content server's credentials as the browsers send them: with the first
// request to the server's own origin (no try without them, answered 401), and
// never to another origin, not even one the content server redirects to. The
// servers' connection logs say which requests carried an Authorization header.
#include "CourseFixture.h"
#include "QmTest.h"
#include "viewer/SlidesAhead.h"

#include <QJsonObject>
#include <QRegularExpression>

class TestBrowserCredentials : public QObject {
    Q_OBJECT
    CourseFixture fixture;
    FixtureServer other; // another origin on 127.0.0.1: another port, no account
    FixtureServer plain; // plain HTTP on the content server's own host name, another port, no account
    QTemporaryDir logs;
    QTemporaryDir home;
    std::unique_ptr<FormHarness> h;
    int serial = 0;

    QString contentLog() const { return logs.filePath(QStringLiteral("content.log")); }
    QString otherLog() const { return logs.filePath(QStringLiteral("other.log")); }
    QString plainLog() const { return logs.filePath(QStringLiteral("plain.log")); }

    // The browsers' requests for pathAndQuery in a connection log ("... GET PATH STATUS browser[ auth]..."),
    // GET or another method.
    static QStringList browserRequests(const QString &log, const QString &pathAndQuery, bool getOnly = true)
    {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList found;
        const QRegularExpression wanted(QStringLiteral(" (%1) %2 ")
                                            .arg(getOnly ? QStringLiteral("GET") : QStringLiteral("[A-Z]+"),
                                                 QRegularExpression::escape(pathAndQuery)));
        for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n'))
            if (line.contains(wanted) && line.contains(QLatin1String(" browser")))
                found << line;
        return found;
    }

    static QString readAll(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        // The test CA trusted by the engine for every name, as a public authority is:
        // a redirect to another name is then followed, not stopped by a certificate question.
        QString why;
        QVERIFY(home.isValid() && logs.isValid());
        QVERIFY2(qmfixture::trustCaForBrowsers(home.path(), &why), qPrintable(why));
        qputenv("HOME", QFile::encodeName(home.path()));
        QVERIFY2(fixture.start({QStringLiteral("--connection-log"), contentLog()}), qPrintable(fixture.error()));
        QVERIFY2(other.start(fixture.rootPath(), QString(), QString(), {},
                             {QStringLiteral("--connection-log"), otherLog()}),
                 qPrintable(other.errorString()));
        QVERIFY2(plain.start(fixture.rootPath(), QString(), QString(), {},
                             {QStringLiteral("--plain"), QStringLiteral("--connection-log"), plainLog()}),
                 qPrintable(plain.errorString()));
        h = fixture.openForm();
        QVERIFY(h);
        QVERIFY(course::waitForPage(h->form->BrowserAutres, QStringLiteral("about:blank")));
    }

    void cleanupTestCase() { h.reset(); }

    void page_credentialsOnlyForTheContentOrigin_data()
    {
        QTest::addColumn<QString>("target"); // "@" is the content server's port, "#" the other server's
        QTest::addColumn<bool>("redirected"); // reached through a 302 from the content server
        QTest::addColumn<bool>("toOther");    // the other server answers (else the content server)
        QTest::addColumn<bool>("withCredentials");
        QTest::newRow("content origin") << "https://content.localhost:@" << false << false << true;
        QTest::newRow("content origin, through a redirect") << "https://content.localhost:@" << true << false << true;
        QTest::newRow("another host, same port") << "https://course.localhost:@" << false << false << false;
        QTest::newRow("another host, same port, through a redirect") << "https://course.localhost:@" << true << false
                                                                     << false;
        QTest::newRow("another port, through a redirect") << "https://content.localhost:#" << true << true << false;
        QTest::newRow("another address and port, through a redirect") << "https://127.0.0.1:#" << true << true << false;
    }

    void page_credentialsOnlyForTheContentOrigin()
    {
        QFETCH(QString, target);
        QFETCH(bool, redirected);
        QFETCH(bool, toOther);
        QFETCH(bool, withCredentials);

        const QString pathAndQuery = QStringLiteral("/images/examen.html?case=%1").arg(++serial);
        const QString url = target.replace(u'@', QString::number(fixture.server.port()))
                                .replace(u'#', QString::number(other.port())) +
                            pathAndQuery;
        QString start = url;
        if (redirected) {
            const QString hop = QStringLiteral("/hop%1").arg(serial);
            QVERIFY(fixture.server.setRule(hop, QJsonObject{{"status", 302}, {"location", url}, {"body", ""}}));
            start = fixture.base() + hop;
        }
        const QJsonObject before = fixture.server.stats();
        h->form->BrowserAutres->LoadURL(start);
        const QString log = toOther ? otherLog() : contentLog();
        qmtest::waitUntil([&] { return !browserRequests(log, pathAndQuery).isEmpty(); }, 20000);
        QVERIFY2(!browserRequests(log, pathAndQuery).isEmpty(), qPrintable(readAll(contentLog()) + readAll(otherLog())));
        const QStringList seen = browserRequests(log, pathAndQuery);
        QCOMPARE(seen.size(), 1);
        QVERIFY2(seen.first().contains(QLatin1String(" auth")) == withCredentials, qPrintable(seen.first()));
        if (redirected) // the content server's own request carried them, so it was answered 302, not 401
            QVERIFY2(!browserRequests(contentLog(), QStringLiteral("/hop%1").arg(serial)).value(0).contains(
                         QLatin1String(" 401 ")),
                     qPrintable(browserRequests(contentLog(), QStringLiteral("/hop%1").arg(serial)).join(u'\n')));
        if (withCredentials)
            QCOMPARE(fixture.server.stats().value("auth_failures").toInt(), before.value("auth_failures").toInt());
    }

    // Every other way a page of the content server gets sent elsewhere: the
    // credentials that went with its first request never follow.
    void everyPath_credentialsStayHome_data()
    {
        QTest::addColumn<QString>("how"); // how the content address is asked for
        QTest::addColumn<int>("contentHops"); // redirects within the content server before the last one
        QTest::addColumn<int>("status");      // of the last redirect, off the content server
        QTest::addColumn<QString>("away");    // "other": another origin; "plain": HTTP on the content server's host
        QTest::newRow("a pop-up's first navigation") << "pop-up" << 0 << 302 << "other";
        QTest::newRow("a pop-up's first navigation, https to http on the same host") << "pop-up" << 0 << 302 << "plain";
        QTest::newRow("content to content to another origin") << "load" << 1 << 302 << "other";
        QTest::newRow("content to content to content to another origin") << "load" << 2 << 302 << "other";
        QTest::newRow("https to http on the same host") << "load" << 0 << 302 << "plain";
        QTest::newRow("a form sent, 307") << "form" << 0 << 307 << "other";
        QTest::newRow("a form sent, 307, https to http on the same host") << "form" << 0 << 307 << "plain";
        QTest::newRow("a page sending itself away by script") << "script" << 0 << 302 << "other";
        QTest::newRow("a page sending itself away by script, through content") << "script" << 1 << 302 << "other";
        // A second navigation of the page (a fragment of the page shown) while the content one waits for its answer.
        QTest::newRow("a fragment while a content address is asked for") << "fragment" << 0 << 302 << "other";
    }

    void everyPath_credentialsStayHome()
    {
        QFETCH(QString, how);
        QFETCH(int, contentHops);
        QFETCH(int, status);
        QFETCH(QString, away);
        const int n = ++serial;
        const QString target = QStringLiteral("/images/examen.html?case=%1").arg(n);
        const QString awayUrl = away == "plain" ? plain.url(target, QStringLiteral("content.localhost"))
                                                : other.url(target, QStringLiteral("localhost"));
        const QString awayLog = away == "plain" ? plainLog() : otherLog();
        QVERIFY(awayUrl.startsWith(away == "plain" ? "http://content.localhost:" : "https://localhost:"));
        // The chain on the content server, from its last hop back to its first.
        QString first = QStringLiteral("/away%1").arg(n);
        QJsonObject last{{"status", status}, {"location", awayUrl}, {"body", ""}};
        if (how == "fragment")
            last.insert("delay", 2);
        QVERIFY(fixture.server.setRule(first, last));
        for (int i = contentHops; i > 0; --i) {
            const QString hop = QStringLiteral("/hop%1-%2").arg(n).arg(i);
            QVERIFY(fixture.server.setRule(hop, QJsonObject{{"status", 302}, {"location", fixture.base() + first},
                                                            {"body", ""}}));
            first = hop;
        }
        TChromium *browser = h->form->BrowserAutres;
        const int popups = browser->popupCount();
        const QString start = QStringLiteral("/start%1.html").arg(n);
        if (how == "load") {
            browser->LoadURL(fixture.base() + first);
        } else if (how == "fragment") {
            // From a page of another origin, so that its fragment is not a content address.
            QVERIFY(other.setRule(start, QJsonObject{{"body", QStringLiteral(
                "<html><body>x<script>location.href = '%1';"
                "setTimeout(function () { location.hash = 'plus-tard'; }, 500);</script></body></html>")
                .arg(fixture.base() + first)}}));
            browser->LoadURL(other.url(start, QStringLiteral("localhost")));
        } else {
            const QString script = how == "pop-up" ? QStringLiteral("<script>window.open('%1', 'w', 'width=300,height=200');</script>")
                                   : how == "script" ? QStringLiteral("<script>location.href = '%1';</script>")
                                                     : QStringLiteral("<form method=\"post\" action=\"%1\"><input name=\"r\" value=\"A\"></form>"
                                                                      "<script>document.forms[0].submit();</script>");
            QVERIFY(fixture.server.setRule(start, QJsonObject{{"body", QStringLiteral("<html><body>x%1</body></html>").arg(script.arg(first))}}));
            browser->LoadURL(fixture.base() + start);
        }
        qmtest::waitUntil([&] { return !browserRequests(awayLog, target, false).isEmpty(); }, 20000);
        const QStringList seen = browserRequests(awayLog, target, false);
        QVERIFY2(!seen.isEmpty(), qPrintable(readAll(contentLog()) + readAll(awayLog)));
        for (const QString &line : seen)
            QVERIFY2(!line.contains(QLatin1String(" auth")), qPrintable(line));
        // The content server's own address was asked with them (answered with the redirect, not 401).
        const QStringList asked = browserRequests(contentLog(), first, false);
        QVERIFY2(!asked.isEmpty() && asked.first().contains(QStringLiteral(" %1 browser auth").arg(contentHops ? 302 : status)),
                 qPrintable(readAll(contentLog())));
        if (how == "pop-up") {
            QCOMPARE(browser->popupCount(), popups + 1);
            for (QWidget *w : browser->popupWindows())
                w->close();
            QTRY_COMPARE_WITH_TIMEOUT(browser->popupCount(), popups, 10000);
        }
    }

    // A fetch ahead (link prefetch) of a content address that the content server
    // redirects to another origin. The engine follows such a redirect before
    // the request hook sees it: only the viewer's own fetches ahead carry the
    // credentials, and they stop before another origin gets them.
    void fetchAhead_redirectedToAnotherOrigin_getsNoCredentials_data()
    {
        QTest::addColumn<bool>("viewers"); // the viewer's own fetch ahead, else the page's
        QTest::newRow("the viewer's own fetch ahead") << true;
        QTest::newRow("a page's own fetch ahead") << false;
    }

    void fetchAhead_redirectedToAnotherOrigin_getsNoCredentials()
    {
        QFETCH(bool, viewers);
        const int n = ++serial;
        // Three at once: a request that follows its redirect does not leave every time
        // before the engine's request hook can stop it.
        QStringList targets, hops;
        for (int i = 0; i < 3; ++i) {
            targets << QStringLiteral("/images/diapo2.jpg?case=%1-%2").arg(n).arg(i);
            hops << QStringLiteral("/hop%1-%2.jpg").arg(n).arg(i);
            QVERIFY(fixture.server.setRule(hops.last(), QJsonObject{{"status", 302}, {"body", ""},
                                                                    {"location", other.url(targets.last(), QStringLiteral("localhost"))}}));
        }
        QString links;
        for (const QString &hop : std::as_const(hops))
            links += QStringLiteral("<link rel=\"prefetch\" href=\"%1\">").arg(hop);
        // A picture of the other origin on the page: the connection a redirect would use is
        // ready, so that a request following it leaves at once.
        const QString warm = QStringLiteral("/images/diapo1.jpg?warm=%1").arg(n);
        const QString page = QStringLiteral("/page%1.html").arg(n);
        QVERIFY(fixture.server.setRule(page, QJsonObject{{"body", QStringLiteral("<html><head>%1</head><body><img src=\"%2\"></body></html>")
                                                                      .arg(viewers ? QString() : links,
                                                                           other.url(warm, QStringLiteral("localhost")))}}));
        TChromium *browser = h->form->BrowserAutres;
        browser->LoadURL(fixture.base() + page);
        QVERIFY(course::waitForPage(browser, fixture.base() + page));
        QVERIFY(qmtest::waitUntil([&] { return !browserRequests(otherLog(), warm).isEmpty(); }));
        if (viewers) {
            QStringList urls;
            for (const QString &hop : std::as_const(hops))
                urls << fixture.base() + hop;
            browser->ExecuteIsolatedJavaScript(SlidesAhead::prefetchScript(urls));
        }
        const auto allAsked = [&] {
            for (const QString &hop : std::as_const(hops))
                if (browserRequests(contentLog(), hop).isEmpty())
                    return false;
            return true;
        };
        QVERIFY2(qmtest::waitUntil(allAsked, 10000), qPrintable(readAll(contentLog())));
        qmtest::pause(1000); // a request that follows its redirect comes within milliseconds
        for (int i = 0; i < 3; ++i) {
            for (const QString &line : browserRequests(otherLog(), targets[i], false))
                QVERIFY2(!line.contains(QLatin1String(" auth")), qPrintable(line));
            // The viewer's own went with the credentials (answered with the redirect, not 401);
            // the page's own without them.
            const QString asked = browserRequests(contentLog(), hops[i]).value(0);
            QVERIFY2(asked.contains(QLatin1String(" auth")) == viewers && asked.endsWith(QLatin1String(" prefetch")),
                     qPrintable(asked));
        }
    }

    // A picture of a content page, redirected to another origin: the engine's own
    // authentication answers the content server, and the other server gets nothing.
    void picture_redirectedToAnotherOrigin_getsNoCredentials()
    {
        const int n = ++serial;
        const QString picture = QStringLiteral("/images/diapo1.jpg?case=%1").arg(n);
        const QString hop = QStringLiteral("/hop%1.jpg").arg(n);
        const QString page = QStringLiteral("/page%1.html").arg(n);
        QVERIFY(fixture.server.setRule(hop, QJsonObject{{"status", 302}, {"body", ""},
                                                        {"location", other.url(picture, QStringLiteral("localhost"))}}));
        QVERIFY(fixture.server.setRule(page, QJsonObject{{"body", QStringLiteral("<html><body><img src=\"%1\"></body></html>").arg(hop)}}));
        h->form->BrowserAutres->LoadURL(fixture.base() + page);
        qmtest::waitUntil([&] { return !browserRequests(otherLog(), picture).isEmpty(); }, 20000);
        const QStringList seen = browserRequests(otherLog(), picture);
        QVERIFY2(seen.size() == 1, qPrintable(readAll(contentLog()) + readAll(otherLog())));
        QVERIFY2(!seen.first().contains(QLatin1String(" auth")), qPrintable(seen.first()));
        // The content server's picture address was answered, with the credentials.
        QVERIFY2(readAll(contentLog()).contains(QStringLiteral(" GET %1 302 browser auth").arg(hop)),
                 qPrintable(readAll(contentLog())));
    }
};

QM_TEST_MAIN(TestBrowserCredentials)
#include "tst_browsercredentials.moc"
