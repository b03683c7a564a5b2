// The content server's credentials as the browsers send them: with the first
// request to the server's own origin (no try without them, answered 401), and
// never to another origin, not even one the content server redirects to. The
// servers' connection logs say which requests carried an Authorization header.
#include "CourseFixture.h"
#include "QmTest.h"

#include <QJsonObject>
#include <QRegularExpression>

class TestBrowserCredentials : public QObject {
    Q_OBJECT
    CourseFixture fixture;
    FixtureServer other; // another origin on 127.0.0.1: another port, no account
    QTemporaryDir logs;
    QTemporaryDir home;
    std::unique_ptr<FormHarness> h;
    int serial = 0;

    QString contentLog() const { return logs.filePath(QStringLiteral("content.log")); }
    QString otherLog() const { return logs.filePath(QStringLiteral("other.log")); }

    // The browsers' requests for pathAndQuery in a connection log ("... GET PATH STATUS browser[ auth]...").
    static QStringList browserRequests(const QString &log, const QString &pathAndQuery)
    {
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList found;
        const QString wanted = QStringLiteral(" GET ") + pathAndQuery + u' ';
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

    // A fetch ahead (link prefetch) of a content address redirected to another origin.
    void fetchAhead_redirectedToAnotherOrigin_getsNoCredentials()
    {
        const int n = ++serial;
        const QString target = QStringLiteral("/images/diapo2.jpg?case=%1").arg(n);
        const QString hop = QStringLiteral("/hop%1.jpg").arg(n);
        const QString page = QStringLiteral("/page%1.html").arg(n);
        QVERIFY(fixture.server.setRule(hop, QJsonObject{{"status", 302}, {"body", ""},
                                                        {"location", other.url(target, QStringLiteral("localhost"))}}));
        QVERIFY(fixture.server.setRule(page, QJsonObject{{"body", QStringLiteral("<html><head><link rel=\"prefetch\" href=\"%1\"></head><body>x</body></html>").arg(hop)}}));
        h->form->BrowserAutres->LoadURL(fixture.base() + page);
        qmtest::waitUntil([&] { return !browserRequests(otherLog(), target).isEmpty(); }, 10000);
        const QStringList seen = browserRequests(otherLog(), target);
        // Dropped before it left, or at least without the credentials.
        for (const QString &line : seen)
            QVERIFY2(!line.contains(QLatin1String(" auth")), qPrintable(line));
        QVERIFY2(readAll(contentLog()).contains(QStringLiteral(" GET %1 302 browser auth prefetch").arg(hop)),
                 qPrintable(readAll(contentLog())));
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
