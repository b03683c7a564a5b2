/*
 * Sends requests through HttpClient to local servers and a local proxy, and checks the verdict,
 * the cause, the status line, the body and the number of connections used. One HTTPS server with
 * scripted answers and one proxy with a password run for the whole class. Their counters go on
 * from test to test, so a test resets them or compares with a value read beforehand. Clients are
 * made anew in each test, because a client keeps its open connection and its memory of silent
 * servers between requests. The limits set in options() are the ones that the slow and the large
 * answers are built to cross.
 */
#include "QmTest.h"

#include "FixtureAccounts.h"
#include "FixtureServer.h"
#include "course/HttpClient.h"

#include <QElapsedTimer>

#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

// The cause is a column of the test data, which is kept in a QVariant and so needs the metatype.
Q_DECLARE_METATYPE(FailureCause)

namespace {

using namespace fixtureaccounts;
// This is 1048576 bytes; the two large answers of 3000000 bytes are well past it.
constexpr qint64 kCap = 1024 * 1024;

// Builds a rule from key and value pairs, so that the table below can be written with plain
// braces. A key given twice keeps its last value.
QJsonObject rule(std::initializer_list<QPair<QString, QJsonValue>> fields)
{
    QJsonObject o;
    for (const auto &f : fields)
        o.insert(f.first, f.second);
    return o;
}

// Sets proxy variables for the lifetime of the guard, then puts back what was there.
class EnvironmentGuard {
public:
    // The old state is recorded before the change, once per call, so a variable may be changed
    // repeatedly under one guard. The name is kept as a pointer and must outlive the guard, as
    // string literals do.
    void set(const char *name, const QByteArray &value)
    {
        saved_.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qputenv(name, value);
    }
    void unset(const char *name)
    {
        saved_.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qunsetenv(name);
    }
    ~EnvironmentGuard()
    {
        // Undoing runs from the newest record to the oldest. Take no_proxy set to "x", then unset,
        // then set to "*": the records are "x" and "not set". Going backwards, it is first unset
        // and then gets "x" again; going forwards it would end up unset.
        for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    struct Saved {
        const char *name;
        // qgetenv returns an empty value both for an empty variable and for a missing one, so the
        // difference has to be kept separately.
        bool wasSet;
        QByteArray value;
    };
    QList<Saved> saved_;
};

} // namespace

class TestHttpClient : public QObject {
    Q_OBJECT

    QTemporaryDir site_;
    FixtureServer server_;
    ConnectProxy proxy_;

    // With withCa false the CA file stays unset, and the authority behind the fixture's
    // certificate is then unknown to the client.
    HttpOptions options(bool withCa = true) const
    {
        HttpOptions o;
        // The scripted delays of four and five seconds are chosen against these two seconds. The
        // expected ticks in silentServer_waitedOncePerOperation depend on them too.
        o.connectTimeoutS = 2;
        o.timeoutS = 2;
        o.maxBodyBytes = kCap;
        if (withCa)
            o.caFile = FixtureServer::caFile();
        return o;
    }

    // Gives the account and port of the running proxy, so it is of use only after initTestCase has
    // started it. Another password can be passed to provoke a refusal.
    ProxyData proxyData(const QString &password = kProxyPassword) const
    {
        ProxyData p;
        p.Host = QStringLiteral("127.0.0.1");
        p.Port = proxy_.port();
        p.UserName = kProxyUser;
        p.Password = password;
        return p;
    }

    // The file is closed when f goes out of scope, so its content is on disk when the function
    // returns. A failing QVERIFY leaves this helper, not the test that called it.
    void writeSiteFile(const QString &name, const QByteArray &content)
    {
        QFile f(site_.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(site_.isValid());
        writeSiteFile(QStringLiteral("ok.txt"), "hello\n");
        // Five separate files serve the test that sends five requests over one connection.
        for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
            writeSiteFile(QString::fromLatin1(name), QByteArray("file ") + name + "\n");

        QJsonObject rules;
        // This rule and the next three vary the reason phrase of a 200 answer. The client takes a
        // 200 as success only with the exact phrase "OK", so another word, a trailing space, lower
        // case and an empty phrase must each fail.
        rules.insert("/fine.txt", rule({{"reason", "Fine"}, {"body", "looks good\n"}}));
        rules.insert("/okspace.txt", rule({{"reason", "OK "}, {"body", "x\n"}}));
        rules.insert("/lowercase.txt", rule({{"reason", "ok"}, {"body", "x\n"}}));
        rules.insert("/noreason.txt", rule({{"reason", ""}, {"body", "x\n"}}));
        // An interim 103 answer goes out ahead of the real one, and the client must judge by the
        // last.
        rules.insert("/early.txt", rule({{"interim", QJsonArray{103}}, {"body", "after hints\n"}}));
        // The target is a file that exists, so a redirect that was followed would succeed and show
        // in the count for /ok.txt.
        rules.insert("/moved.txt", rule({{"status", 302}, {"location", "/ok.txt"}}));
        rules.insert("/404ok.txt", rule({{"status", 404}, {"reason", "OK"}, {"body", "x\n"}}));
        rules.insert("/notfound200.txt", rule({{"body", "Not Found\n"}}));
        rules.insert("/slow.txt", rule({{"delay", 5}, {"body", "late\n"}}));
        // The body arrives in small pieces with pauses between them. Data keeps coming, so this
        // shows that the time-out covers the whole request and not just silence.
        rules.insert("/trickle.txt", rule({{"trickle", 0.5}, {"body", "0123456789abcdefghij\n"}}));
        // The two large bodies have the same size but differ in framing: this one announces its
        // length, while the chunked one below does not.
        rules.insert("/big.txt", rule({{"body", "y"}, {"repeat", 3000000}}));
        rules.insert("/chunked-big.txt", rule({{"chunked", true}, {"body", "y"}, {"repeat", 3000000}}));
        // Ten bytes are announced and five are sent before the connection ends.
        rules.insert("/truncated.txt", rule({{"truncate", 5}, {"body", "0123456789"}}));
        rules.insert("/public.txt", rule({{"auth", false}, {"body", "no auth needed\n"}}));
        // A hostile or broken server: lines that look like a status line where none may stand.
        rules.insert("/500-header-200.txt", rule({{"status", 500}, {"body", "error page\n"},
                                                  {"headers", QJsonObject{{"HTTP/1.1", "200 OK"}}}}));
        // With its colon the trailer has the form of a header field; the next rule leaves the
        // colon out, which makes the line invalid HTTP.
        rules.insert("/404-trailer-200.txt", rule({{"status", 404}, {"chunked", true}, {"body", "error page\n"},
                                                   {"trailers", QJsonArray{"HTTP/1.1: 200 OK"}}}));
        rules.insert("/404-bare-trailer-200.txt", rule({{"status", 404}, {"chunked", true}, {"body", "error page\n"},
                                                        {"trailers", QJsonArray{"HTTP/1.1 200 OK"}}}));
        rules.insert("/200-trailer-500.txt", rule({{"chunked", true}, {"body", "fine\n"},
                                                   {"trailers", QJsonArray{"HTTP/1.1: 500 Internal Server Error"}}}));
        // A status line given in full, and a correct one: it shows that the failures of the next
        // four rules come from their malformed codes and not from the way the line is sent.
        rules.insert("/raw-200.txt", rule({{"status_line", "HTTP/1.1 200 OK"}, {"body", "raw\n"}}));
        rules.insert("/200x.txt", rule({{"status_line", "HTTP/1.1 200x OK"}, {"body", "x\n"}}));
        rules.insert("/200-no-space.txt", rule({{"status_line", "HTTP/1.1 200OK"}, {"body", "x\n"}}));
        rules.insert("/2000.txt", rule({{"status_line", "HTTP/1.1 2000 OK"}, {"body", "x\n"}}));
        rules.insert("/20.txt", rule({{"status_line", "HTTP/1.1 20 OK"}, {"body", "x\n"}}));
        rules.insert("/early-500.txt", rule({{"interim", QJsonArray{103}}, {"status", 500}, {"body", "error page\n"}}));
        rules.insert("/headers-only.txt", rule({{"truncate", 0}, {"body", "0123456789"}}));
        // Half of the body comes, then a pause of four seconds, twice the client's time-out.
        rules.insert("/stall.txt", rule({{"truncate", 5}, {"stall", 4}, {"body", "0123456789"}}));
        if (!server_.start(site_.path(), kUser, kPassword, rules))
            QFAIL(qPrintable(server_.errorString()));
        if (!proxy_.start(kProxyUser, kProxyPassword))
            QFAIL(qPrintable(proxy_.errorString()));
    }

    // A successful row gives the exact body. A failed row instead gives the greatest number of
    // bytes that may have been kept and a piece of the error text.
    void get_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QByteArray>("body");       // the whole body, when ok
        QTest::addColumn<qint64>("bodyLimit");      // what may have arrived, on failure
        QTest::addColumn<QString>("errorContains"); // on failure
        QTest::addColumn<FailureCause>("cause");
        const QString u = kUser, p = kPassword;
        using C = FailureCause;
        const QByteArray none;
        QTest::newRow("200 OK") << "/ok.txt" << u << p << true << 200 << "OK" << QByteArray("hello\n") << 0LL << "" << C::None;
        QTest::newRow("200 Fine") << "/fine.txt" << u << p << false << 200 << "Fine" << none << 100LL << "Fine" << C::Malformed;
        QTest::newRow("200 OK with trailing space") << "/okspace.txt" << u << p << false << 200 << "OK " << none << 100LL << "" << C::Malformed;
        QTest::newRow("200 ok") << "/lowercase.txt" << u << p << false << 200 << "ok" << none << 100LL << "" << C::Malformed;
        QTest::newRow("200 empty reason") << "/noreason.txt" << u << p << false << 200 << "" << none << 100LL << "" << C::Malformed;
        QTest::newRow("103 then 200 OK") << "/early.txt" << u << p << true << 200 << "OK" << QByteArray("after hints\n") << 0LL << "" << C::None;
        QTest::newRow("302 not followed") << "/moved.txt" << u << p << false << 302 << "Found" << none << 100LL << "302" << C::Malformed;
        QTest::newRow("401 wrong password") << "/ok.txt" << u << "wrong:Pw" << false << 401 << "Unauthorized" << none << 100LL << "401" << C::AccountRefused;
        // With no user and no password the server still answers 401, and the cause is the same as
        // for a wrong password.
        QTest::newRow("401 no credentials") << "/ok.txt" << "" << "" << false << 401 << "Unauthorized" << none << 100LL << "" << C::AccountRefused;
        QTest::newRow("public without credentials") << "/public.txt" << "" << "" << true << 200 << "OK" << QByteArray("no auth needed\n") << 0LL << "" << C::None;
        QTest::newRow("404 OK") << "/404ok.txt" << u << p << false << 404 << "OK" << none << 100LL << "404" << C::NotFound;
        QTest::newRow("404 Not Found") << "/missing.txt" << u << p << false << 404 << "Not Found" << none << 100LL << "" << C::NotFound;
        // A path that begins with two slashes must not be read as a new host name.
        QTest::newRow("double slash after the host") << "//ok.txt" << u << p << true << 200 << "OK" << QByteArray("hello\n") << 0LL << "" << C::None;
        // If the encoded dots were taken as the parent directory, the path would leave the root
        // and come back in by the directory's own name, reaching ok.txt with a 200. The 404 shows
        // that this does not happen.
        QTest::newRow("encoded dot-dot stays inside the root")
            << "/%2e%2e/" + QFileInfo(site_.path()).fileName() + "/ok.txt" << u << p << false << 404 << "Not Found" << none << 100LL << "" << C::NotFound;
        QTest::newRow("body Not Found with 200 OK") << "/notfound200.txt" << u << p << true << 200 << "OK" << QByteArray("Not Found\n") << 0LL << "" << C::None;
        // No header arrived before the time-out, hence status 0 and an empty reason.
        QTest::newRow("answer after the time-out") << "/slow.txt" << u << p << false << 0 << "" << none << 0LL << "curl error 28" << C::TimedOut;
        // The headers did arrive, so the status is 200 although the request failed. The whole body
        // has 21 bytes; at most 20 may have come.
        QTest::newRow("trickle past the time-out") << "/trickle.txt" << u << p << false << 200 << "OK" << none << 20LL << "curl error 28" << C::TimedOut;
        // The announced length alone stops it: nothing of the body is taken.
        QTest::newRow("3 MB with Content-Length") << "/big.txt" << u << p << false << 200 << "OK" << none << 0LL << "larger than" << C::TooLarge;
        // Without an announced length the client can only count what arrives, so up to 1048576
        // bytes may be there when it stops.
        QTest::newRow("3 MB chunked") << "/chunked-big.txt" << u << p << false << 200 << "OK" << none << kCap << "larger than" << C::TooLarge;
        // Curl's code 18 means that the transfer ended before the announced length was reached.
        QTest::newRow("truncated body") << "/truncated.txt" << u << p << false << 200 << "OK" << none << 5LL << "curl error 18" << C::Malformed;
        // Only the first line of the last answer's header block is a status line.
        QTest::newRow("500 with a header like a status line") << "/500-header-200.txt" << u << p << false << 500 << "Internal Server Error" << none << 100LL << "500" << C::ServerError;
        QTest::newRow("404 with a trailer like a status line") << "/404-trailer-200.txt" << u << p << false << 404 << "Not Found" << none << 100LL << "404" << C::NotFound;
        // The line without a colon breaks the answer itself, so the cause is Malformed instead of
        // NotFound. The status read earlier, 404, must still stand.
        QTest::newRow("404 with a status line as trailer") << "/404-bare-trailer-200.txt" << u << p << false << 404 << "Not Found" << none << 100LL << "" << C::Malformed;
        // The opposite case: a trailer that looks like a 500 must not spoil a good answer.
        QTest::newRow("200 with a trailer like a 500") << "/200-trailer-500.txt" << u << p << true << 200 << "OK" << QByteArray("fine\n") << 0LL << "" << C::None;
        QTest::newRow("raw status line") << "/raw-200.txt" << u << p << true << 200 << "OK" << QByteArray("raw\n") << 0LL << "" << C::None;
        // A code that is not exactly three digits followed by a space is not accepted as a status,
        // so this row and the next three expect 0 and an empty reason.
        QTest::newRow("200x") << "/200x.txt" << u << p << false << 0 << "" << none << 100LL << "" << C::Malformed;
        QTest::newRow("no space after the code") << "/200-no-space.txt" << u << p << false << 0 << "" << none << 100LL << "" << C::Malformed;
        QTest::newRow("four-digit code") << "/2000.txt" << u << p << false << 0 << "" << none << 100LL << "" << C::Malformed;
        QTest::newRow("two-digit code") << "/20.txt" << u << p << false << 0 << "" << none << 100LL << "" << C::Malformed;
        QTest::newRow("103 then 500") << "/early-500.txt" << u << p << false << 500 << "Internal Server Error" << none << 100LL << "500" << C::ServerError;
        // A good status line with none of its ten announced bytes is still a failure.
        QTest::newRow("headers then the connection closes") << "/headers-only.txt" << u << p << false << 200 << "OK" << none << 0LL << "curl error 18" << C::Malformed;
        QTest::newRow("body stalls past the time-out") << "/stall.txt" << u << p << false << 200 << "OK" << none << 5LL << "curl error 28" << C::TimedOut;
    }
    void get()
    {
        QFETCH(QString, path);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, ok);
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(QByteArray, body);
        QFETCH(qint64, bodyLimit);
        QFETCH(QString, errorContains);
        QFETCH(FailureCause, cause);

        // Earlier rows also fetch /ok.txt, so the redirect row needs the count from just before
        // its own request.
        const int redirectTargetBefore = server_.pathCount(QStringLiteral("/ok.txt"));
        // A new client for each row matters after the rows that time out: a client that has waited
        // in vain for a server refuses it for the rest of the operation.
        HttpClient client(options());
        const HttpResult r = client.get(server_.url(path), ProxyData(), user, password);

        QVERIFY2(r.ok == ok, qPrintable(r.error));
        QVERIFY2(r.cause == cause, qPrintable(QString::number(int(r.cause)) + QStringLiteral(" ") + r.detail));
        // The detail is empty exactly when the request succeeded.
        QCOMPARE(r.detail.isEmpty(), ok);
        QCOMPARE(r.status, status);
        QCOMPARE(r.reason, reason);
        if (ok) {
            QCOMPARE(r.body, body);
            QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        } else {
            QVERIFY2(r.body.size() <= bodyLimit, qPrintable(QString::number(r.body.size())));
            QVERIFY(!r.error.isEmpty());
            // An empty expected piece is contained in any text; for those rows the check above,
            // that there is an error text at all, is the one that counts.
            QVERIFY2(r.error.contains(errorContains), qPrintable(r.error));
            // An empty password would be found in any text, so the search makes sense only for a
            // real one.
            if (!password.isEmpty()) {
                QVERIFY2(!r.error.contains(password), qPrintable(r.error));
                QVERIFY2(!r.detail.contains(password), qPrintable(r.detail));
            }
        }
        // The Location header points to /ok.txt, so an unchanged count shows that the client did
        // not follow it.
        if (path == QStringLiteral("/moved.txt"))
            QCOMPARE(server_.pathCount(QStringLiteral("/ok.txt")), redirectTargetBefore);
    }

    // The window paints its status line as each request goes out: told once per
    // request, before the server has seen it.
    void requestObserver_toldBeforeEachRequest()
    {
        HttpClient client(options());
        QList<int> seenByServer;
        client.setRequestObserver([&] { seenByServer << server_.pathCount(QStringLiteral("/ok.txt")); });
        // The counters go back to zero so that the observer's readings start from 0.
        server_.resetStats();
        QVERIFY(client.get(server_.url(QStringLiteral("/ok.txt")), ProxyData(), kUser, kPassword).ok);
        QVERIFY(client.get(server_.url(QStringLiteral("/ok.txt")), ProxyData(), kUser, kPassword).ok);
        // The observer reads 0 before the first request and 1 before the second. Told after the
        // request, it would have read 1 and 2.
        QCOMPARE(seenByServer, QList<int>({0, 1}));
    }

    void fixtureRulesChangeAtRunTime()
    {
        QVERIFY2(server_.setRule(QStringLiteral("/runtime.txt"), rule({{"reason", "Changed"}, {"body", "v2\n"}})),
                 qPrintable(server_.errorString()));
        HttpClient client(options());
        HttpResult r = client.get(server_.url(QStringLiteral("/runtime.txt")), ProxyData(), kUser, kPassword);
        QCOMPARE(r.reason, QStringLiteral("Changed"));
        QCOMPARE(server_.requestLog().constLast(), QStringLiteral("GET /runtime.txt 200"));

        // An empty rule takes the scripted answer away. No file of that name exists, so the next
        // answer is a 404.
        QVERIFY(server_.setRule(QStringLiteral("/runtime.txt"), QJsonObject()));
        r = client.get(server_.url(QStringLiteral("/runtime.txt")), ProxyData(), kUser, kPassword);
        QCOMPARE(r.status, 404);
    }

    void tls_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("withCa");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<FailureCause>("cause");
        using C = FailureCause;
        // The certificate covers the numeric address as well as the two names below, and the rows
        // differ only in how the same server is addressed.
        QTest::newRow("IP address with the CA") << "127.0.0.1" << true << true << C::None;
        QTest::newRow("content.localhost with the CA") << "content.localhost" << true << true << C::None;
        QTest::newRow("course.localhost with the CA") << "course.localhost" << true << true << C::None;
        QTest::newRow("without the CA") << "127.0.0.1" << false << false << C::CertificateUntrusted;
        // The authority is known here and only the name is wrong, so the cause must differ from
        // the row above although curl's code is 60 in both.
        QTest::newRow("name not in the certificate") << "wronghost.localhost" << true << false << C::CertificateWrongName;
    }
    void tls()
    {
        QFETCH(QString, host);
        QFETCH(bool, withCa);
        QFETCH(bool, ok);
        QFETCH(FailureCause, cause);

        const int before = server_.pathCount(QStringLiteral("/ok.txt"));
        HttpClient client(options(withCa));
        const HttpResult r = client.get(server_.url(QStringLiteral("/ok.txt"), host), ProxyData(), kUser, kPassword);

        QCOMPARE(r.ok, ok);
        QVERIFY2(r.cause == cause, qPrintable(QString::number(int(r.cause)) + QStringLiteral(" ") + r.detail));
        // A refused certificate must end the exchange before the request, with its account, is
        // sent. The server may count one more request only when the handshake was accepted.
        QCOMPARE(server_.pathCount(QStringLiteral("/ok.txt")), before + (ok ? 1 : 0));
        if (!ok) {
            // The failure came before any HTTP answer, so there is neither a status nor a body.
            QCOMPARE(r.status, 0);
            QVERIFY(r.body.isEmpty());
            QVERIFY2(r.error.contains(QStringLiteral("curl error 60")), qPrintable(r.error));
        }
    }

    void unreadableCaFileFailsWithoutConnecting()
    {
        // Connections are counted here instead of requests, because the client must give up before
        // it opens a socket.
        const int before = server_.stats().value("tcp_connections").toInt();
        HttpOptions o = options();
        o.caFile = site_.filePath(QStringLiteral("no-such-ca.pem"));
        HttpClient client(o);
        const HttpResult r = client.get(server_.url(QStringLiteral("/ok.txt")), ProxyData(), kUser, kPassword);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(QStringLiteral("CA file")), qPrintable(r.error));
        // The learner is told the server's certificate cannot be recognised, not that the network is down.
        QVERIFY2(r.cause == FailureCause::CertificateUntrusted, qPrintable(QString::number(int(r.cause))));
        // The detail names the file, so that whoever reads the log can find the wrong path.
        QVERIFY2(r.detail.contains(QStringLiteral(", cannot read the CA file ") + o.caFile), qPrintable(r.detail));
        QCOMPARE(server_.stats().value("tcp_connections").toInt(), before);
    }

    void refusedPort()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        // Closing the probe leaves a port number on which nothing listens, and the connection is
        // refused instead of timing out.
        probe.close();

        HttpClient client(options());
        const HttpResult r = client.get(QStringLiteral("https://127.0.0.1:%1/ok.txt").arg(port), ProxyData(), kUser, kPassword);
        QVERIFY(!r.ok);
        QCOMPARE(r.status, 0);
        QVERIFY2(r.error.contains(QStringLiteral("curl error 7")), qPrintable(r.error));
        QCOMPARE(r.cause, FailureCause::ConnectionRefused);
        // The detail begins with the server's address and port, followed by curl's code 7 for a
        // failed connection.
        QVERIFY2(r.detail.startsWith(QStringLiteral("127.0.0.1:%1, code 7").arg(port)), qPrintable(r.detail));
    }

    void schemes_data()
    {
        QTest::addColumn<QString>("url"); // %1: port of a plain-HTTP fixture
        QTest::addColumn<bool>("ok");
        QTest::newRow("http for the development server") << "http://127.0.0.1:%1/ok.txt" << true;
        QTest::newRow("ftp refused") << "ftp://127.0.0.1:%1/ok.txt" << false;
        // The file exists and could be read, so only the scheme can be the reason for the refusal.
        QTest::newRow("file refused") << "file://" + site_.filePath(QStringLiteral("ok.txt")) << false;
    }
    void schemes()
    {
        QFETCH(QString, url);
        QFETCH(bool, ok);
        FixtureServer plain;
        // This fixture speaks plain HTTP and asks for no account; it is started anew for each row.
        if (!plain.start(site_.path(), QString(), QString(), QJsonObject(), {QStringLiteral("--plain")}))
            QFAIL(qPrintable(plain.errorString()));
        HttpClient client(options());
        // The file address has no place marker for the port, and arg() on such a text would print
        // a warning.
        const HttpResult r = client.get(url.contains(QStringLiteral("%1")) ? url.arg(plain.port()) : url, ProxyData());
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.body, ok ? QByteArray("hello\n") : QByteArray());
    }

    void consecutiveRequestsShareOneConnection()
    {
        // The count must start at zero, since earlier tests have left connections and requests in
        // it.
        server_.resetStats();
        HttpClient client(options());
        for (const char *name : {"/a.txt", "/b.txt", "/c.txt", "/d.txt", "/e.txt"}) {
            const HttpResult r = client.get(server_.url(QString::fromLatin1(name)), ProxyData(), kUser, kPassword);
            QVERIFY2(r.ok, qPrintable(r.error));
        }
        const QJsonObject stats = server_.stats();
        QCOMPARE(stats.value("requests").toInt(), 5);
        QCOMPARE(stats.value("tcp_connections").toInt(), 1);
        QCOMPARE(stats.value("tls_handshakes").toInt(), 1);
        // No authentication failure means that the account went out with the first request,
        // without waiting for a 401.
        QCOMPARE(stats.value("auth_failures").toInt(), 0);
    }

    // The proxy variables of the environment must not matter: only ProxyData
    // decides, and a change of it counts from the next request on.
    void proxyFollowsProxyDataOnly()
    {
        // The guard's destructor restores the variables even when a failing check leaves the
        // function early.
        EnvironmentGuard env;
        // The variables point to the real proxy of the fixture, so a client that obeyed them would
        // show up in its counters.
        for (const char *name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "http_proxy"})
            env.set(name, proxy_.proxyUrl().toLatin1());
        // An exception list in the caller's environment could hide such use, so it is removed for
        // the first request.
        for (const char *name : {"no_proxy", "NO_PROXY"})
            env.unset(name);

        HttpClient client(options());
        const QString url = server_.url(QStringLiteral("/ok.txt"), QStringLiteral("content.localhost"));
        const QJsonObject start = proxy_.stats();
        // Gives the change since the start of this test, as other tests use the same proxy.
        auto proxyCount = [&](const char *key) { return proxy_.stats().value(key).toInt() - start.value(key).toInt(); };

        HttpResult r = client.get(url, ProxyData(), kUser, kPassword);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(proxyCount("tcp_connections"), 0);

        // From here on the environment says "no proxy for anything": the program's proxy still counts.
        for (const char *name : {"no_proxy", "NO_PROXY"})
            env.set(name, "*");
        r = client.get(url, proxyData(), kUser, kPassword);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(proxyCount("tunnels"), 1);

        // The same client has just used a tunnel opened with the right password. The new password
        // must not ride on it: a second CONNECT goes out and is refused, so failures rise to 1 and
        // tunnels stay at 1.
        r = client.get(url, proxyData(QStringLiteral("wrong:Pw")), kUser, kPassword);
        QVERIFY(!r.ok);
        // The 407 belongs to the proxy's answer to CONNECT and must not be passed off as the
        // server's status.
        QCOMPARE(r.status, 0);
        QVERIFY2(r.error.contains(QStringLiteral("proxy authentication failed")), qPrintable(r.error));
        QVERIFY(!r.error.contains(QStringLiteral("wrong:Pw")));
        QCOMPARE(r.cause, FailureCause::ProxyRefused);
        QVERIFY2(r.detail.contains(QStringLiteral("CONNECT 407")) && !r.detail.contains(QStringLiteral("wrong:Pw")),
                 qPrintable(r.detail));
        QCOMPARE(proxyCount("auth_failures"), 1);
        QCOMPARE(proxyCount("tunnels"), 1);

        const int direct = server_.pathCount(QStringLiteral("/ok.txt"));
        // Going back to an empty ProxyData connects directly again: the server counts one more
        // request and the proxy no further tunnel.
        r = client.get(url, ProxyData(), kUser, kPassword);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(server_.pathCount(QStringLiteral("/ok.txt")), direct + 1);
        QCOMPARE(proxyCount("tunnels"), 1);
        // The two requests are the accepted CONNECT and the refused one.
        QCOMPARE(proxyCount("requests"), 2);
    }

    void proxyHostMustBeBare_data()
    {
        QTest::addColumn<QString>("host"); // %1: the proxy's port
        // The port in the host is the proxy's real one, so a client that tolerated this form would
        // reach the proxy and be counted.
        QTest::newRow("port in the host") << "127.0.0.1:%1";
        QTest::newRow("scheme in the host") << "http://127.0.0.1";
        QTest::newRow("user in the host") << "pu:x@127.0.0.1";
        QTest::newRow("path in the host") << "127.0.0.1/x";
    }
    void proxyHostMustBeBare()
    {
        QFETCH(QString, host);
        const int before = proxy_.stats().value("tcp_connections").toInt();
        // Port and account stay valid and only the host is replaced, so the refusal can come from
        // nothing else.
        ProxyData p = proxyData();
        p.Host = host.contains(QStringLiteral("%1")) ? host.arg(proxy_.port()) : host;
        HttpClient client(options());
        const HttpResult r = client.get(server_.url(QStringLiteral("/ok.txt")), p, kUser, kPassword);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(QStringLiteral("bare host")), qPrintable(r.error));
        // The host is rejected before a connection is made, as the unchanged count shows.
        QCOMPARE(proxy_.stats().value("tcp_connections").toInt(), before);
    }

    // A server that takes connections and never answers: one wait per operation,
    // told second by second while it lasts; later requests to it in the same
    // operation fail at once with the same cause; the next operation tries again.
    void silentServer_waitedOncePerOperation()
    {
        NetworkFault silent;
        QVERIFY2(silent.startSilent(), qPrintable(silent.errorString()));
        HttpClient client(options());
        QList<int> told;
        QString named;
        // The observer is told the seconds waited so far and, when the wait is over, a 0.
        client.setWaitObserver([&](const QString &server, int seconds) {
            told << seconds;
            named = server;
        });
        const QString url = QStringLiteral("https://content.localhost:%1/parametres.txt").arg(silent.port());
        const HttpResult first = client.get(url, ProxyData(), kUser, kPassword);
        QCOMPARE(first.cause, FailureCause::TimedOut);
        // A 2 s time-out: told at 1 s (and at 2 s when the tick comes first), then the end.
        QVERIFY2(told == QList<int>({1, 0}) || told == QList<int>({1, 2, 0}),
                 qPrintable(QStringLiteral("told %1 times, last %2").arg(told.size()).arg(told.value(told.size() - 1))));
        QCOMPARE(named, QStringLiteral("content.localhost:%1").arg(silent.port()));
        QElapsedTimer clock;
        clock.start();
        // The address differs in its query, which shows that the client remembers the server and
        // not the single address.
        const HttpResult again = client.get(url + QStringLiteral("?again"), ProxyData(), kUser, kPassword);
        // A real second wait would take about two seconds, so one second separates the two cases
        // clearly.
        QVERIFY(clock.elapsed() < 1000); // no second wait
        QCOMPARE(again.cause, FailureCause::TimedOut);
        QCOMPARE(again.detail, first.detail);
        // The silent server may note a connection slightly later than the client, so the check is
        // repeated until it holds. One connection shows that the second request did not go out.
        QTRY_COMPARE(silent.connections(), 1);

        // Another server is not held by this one's silence.
        const HttpResult other = client.get(server_.url(QStringLiteral("/ok.txt")), ProxyData(), kUser, kPassword);
        QVERIFY2(other.ok, qPrintable(other.error));

        // A new operation clears what the client remembers, so the next request waits again and
        // the silent server sees a second connection.
        client.beginOperation();
        QCOMPARE(client.get(url, ProxyData(), kUser, kPassword).cause, FailureCause::TimedOut);
        QTRY_COMPARE(silent.connections(), 2);
    }
};

// The class with Q_OBJECT is declared in this .cpp file, so the code that moc generates for it has
// to be included below the class.
QM_TEST_MAIN(TestHttpClient)
#include "tst_httpclient.moc"
