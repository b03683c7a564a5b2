// A read from the content server that fails: against real peers, each cause
// is named once in the log, after the read's usual lines, and never with a password.
#include "QmTest.h"

#include "EventLoopWait.h"
#include "FixtureAccounts.h"
#include "FixtureServer.h"
#include "FormHarness.h"
#include "WorkDir.h"
#include "common/DeploymentSettings.h"
#include "course/Twofish.h"
#include "course/ContentServer.h"
#include "common/Log.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

// Test data columns keep their values in a QVariant, so the types used in addColumn and QFETCH
// have to be known to the metatype system.
Q_DECLARE_METATYPE(FailureCause)
Q_DECLARE_METATYPE(DeploymentSettings)

namespace {

using namespace fixtureaccounts;
const QString kTinyProxyPassword = QStringLiteral("pr0xy-Pw");

// Asks the system for a free port by listening on port 0, then gives the port up when the probe is
// destroyed. Nothing reserves the number afterwards, so it should be used soon. The result is 0
// when the probe cannot listen.
quint16 closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort(); // closed when probe goes
}

// Settings for https://HOST.DOMAIN with the given account; short time-outs.
DeploymentSettings settingsFor(const QString &host, const QString &domain, const QString &password,
                               const QString &caFile)
{
    // Port 0 is a filler: the address made from it is replaced below, and the port comes in
    // through the domain instead.
    DeploymentSettings s = FormHarness::contentSettings(0, caFile, kUser, password);
    // Host and domain are held enciphered in the settings, so the new values must be enciphered
    // with the key of these same settings.
    const QByteArray key = qm::keyFromHex(s.Key);
    // The reader joins the two with a dot: "content" and "localhost:4433" give
    // content.localhost:4433. A domain without a port leads to the HTTPS default, 443.
    s.Host = qm::EncipherSetting(host, key);
    s.Domain = qm::EncipherSetting(domain, key);
    // Two seconds keep the failing rows quick and still lie well below the five-second delay of
    // /stall.txt.
    s.HttpConnectTimeoutS = 2;
    s.HttpTimeoutS = 2;
    return s;
}

// Debian's tinyproxy on 127.0.0.1 with basic authentication, in the foreground.
class TinyProxy {
public:
    // Asks the proxy to end and gives it five seconds before killing it. The last wait collects a
    // killed process; after a normal end it returns at once.
    ~TinyProxy()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000))
                process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // Writes a configuration, launches the proxy and returns true once its port takes connections.
    // A proxy that is not installed or rejects its configuration shows up as false after ten
    // seconds.
    bool start(const QString &user, const QString &password)
    {
        port_ = closedPort();
        QFile conf(dir_.filePath(QStringLiteral("tinyproxy.conf")));
        if (!dir_.isValid() || !conf.open(QIODevice::WriteOnly))
            return false;
        conf.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nMaxClients 10\nBasicAuth %2 %3\n")
                       .arg(port_)
                       .arg(user, password)
                       .toUtf8());
        // Closing writes the buffered text to disk, which must happen before the proxy reads the
        // file.
        conf.close();
        // Both output channels go to one file in the temporary directory, since nothing here reads
        // them from a pipe.
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(dir_.filePath(QStringLiteral("tinyproxy.log")));
        // With -d the proxy stays a direct child of this process. If it went into the background,
        // terminate() in the destructor would not reach it.
        process_.start(QStringLiteral("tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), conf.fileName()});
        // Starting the process says nothing about its port being open, so connections are tried,
        // up to 200 ms at a time, until one succeeds.
        return qmtest::waitUntil([this] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port_);
            return probe.waitForConnected(200);
        }, 10000);
    }
    quint16 port() const { return port_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

} // namespace

class TestFailedRead : public QObject {
    Q_OBJECT

    QTemporaryDir site_;
    // The servers are declared after site_, so they are destroyed before the directory they serve
    // is removed.
    FixtureServer server_;
    // Serves the same files with the same account; only its certificate is different.
    FixtureServer expired_;
    ConnectProxy proxy_;
    TinyProxy tinyproxy_;

private slots:
    void initTestCase()
    {
        QVERIFY(site_.isValid());
        QFile ok(site_.filePath(QStringLiteral("ok.txt")));
        QVERIFY(ok.open(QIODevice::WriteOnly));
        ok.write("[Cours]\n1=Anatomie\n");
        ok.close();
        QJsonObject rules;
        rules.insert("/500.txt", QJsonObject{{"status", 500}, {"body", "oops\n"}});
        // The answer comes after five seconds, when the client has given up at two.
        rules.insert("/stall.txt", QJsonObject{{"delay", 5}, {"body", "late\n"}});
        // One byte repeated 5 x 1024 x 1024 times gives a body of 5242880 bytes, which the reader
        // must refuse.
        rules.insert("/huge.txt", QJsonObject{{"body", "y"}, {"repeat", 5 * 1024 * 1024}});
        if (!server_.start(site_.path(), kUser, kPassword, rules))
            QFAIL(qPrintable(server_.errorString()));
        if (!expired_.start(site_.path(), kUser, kPassword, QJsonObject(),
                            {QStringLiteral("--cert"), qmfixture::expiredCertFile(), QStringLiteral("--key"),
                             qmfixture::expiredKeyFile()}))
            QFAIL(qPrintable(expired_.errorString()));
        if (!proxy_.start(kProxyUser, kProxyPassword))
            QFAIL(qPrintable(proxy_.errorString()));
        // tinyproxy's configuration takes no ":" in a password.
        QVERIFY2(tinyproxy_.start(kProxyUser, kTinyProxyPassword), "tinyproxy did not start");
    }

    // Qt Test calls this after initTestCase, so the ports of the running servers can be written
    // into the expected lines. Each row names the settings, the proxy if there is one, the path,
    // the cause and the start of the log line.
    void failures_data()
    {
        QTest::addColumn<DeploymentSettings>("settings");
        QTest::addColumn<QString>("proxyPassword"); // empty: no proxy
        QTest::addColumn<int>("proxyPort");
        QTest::addColumn<QString>("path");
        QTest::addColumn<FailureCause>("cause");
        QTest::addColumn<QString>("line"); // the log's last line starts so
        using C = FailureCause;
        const QString ca = FixtureServer::caFile();
        // This is the domain part with its port, while the next value is the full server name as
        // the log shows it.
        const QString at = QStringLiteral("localhost:%1").arg(server_.port());
        const QString here = QStringLiteral("content.localhost:%1").arg(server_.port());
        const QString refused = QStringLiteral("localhost:%1").arg(closedPort());
        const DeploymentSettings good = settingsFor("content", at, kPassword, ca);
        const QString fail = QStringLiteral("Échec de la lecture de ");

        // Rows with a curl code stop just before curl's own words, because these differ between
        // versions of the library. Rows with an HTTP status can give the line up to its closing
        // bracket.
        QTest::newRow("closed port") << settingsFor("content", refused, kPassword, ca) << "" << 0 << "/ok.txt"
                                     << C::ConnectionRefused
                                     << fail + "/ok.txt : connexion refusée (content." + refused + ", code 7 : ";
        // The top-level name "invalid" is reserved and does not resolve. With no port in the
        // domain, the log shows 443.
        QTest::newRow("name not found") << settingsFor("content", "invalid", kPassword, ca) << "" << 0 << "/ok.txt"
                                        << C::NoNetwork
                                        << fail + "/ok.txt : réseau indisponible ou serveur introuvable (content.invalid:443, code 6 : ";
        QTest::newRow("401") << settingsFor("content", at, "wrong:Pw", ca) << "" << 0 << "/ok.txt" << C::AccountRefused
                             << fail + "/ok.txt : compte refusé (401) (" + here + ", HTTP 401 Unauthorized)";
        QTest::newRow("404") << good << "" << 0 << "/missing.txt" << C::NotFound
                             << fail + "/missing.txt : fichier introuvable (404) (" + here + ", HTTP 404 Not Found)";
        QTest::newRow("500") << good << "" << 0 << "/500.txt" << C::ServerError
                             << fail + "/500.txt : erreur du serveur (" + here + ", HTTP 500 Internal Server Error)";
        QTest::newRow("stall") << good << "" << 0 << "/stall.txt" << C::TimedOut
                               << fail + "/stall.txt : délai d'attente dépassé (" + here + ", code 28 : ";
        // A body that is too large has its own wording, without server or code, so the common
        // opening is not used here.
        QTest::newRow("huge body") << good << "" << 0 << "/huge.txt" << C::TooLarge
                                   << "Fichier trop volumineux, non lu : /huge.txt";
        // Without a CA file the client does not know the authority behind the fixture's
        // certificate. This row and the next two share curl's code 60, so the cause and the French
        // text must tell them apart.
        QTest::newRow("unknown authority") << settingsFor("content", at, kPassword, QString()) << "" << 0 << "/ok.txt"
                                           << C::CertificateUntrusted
                                           << fail + "/ok.txt : certificat du serveur non reconnu (" + here + ", code 60 : ";
        QTest::newRow("expired") << settingsFor("content", QStringLiteral("localhost:%1").arg(expired_.port()), kPassword, ca)
                                 << "" << 0 << "/ok.txt" << C::CertificateExpired
                                 << fail + QStringLiteral("/ok.txt : certificat du serveur expiré (content.localhost:%1, code 60 : ")
                                               .arg(expired_.port());
        // The name leads to the same local server, but the certificate was not issued for it.
        QTest::newRow("another name") << settingsFor("wronghost", at, kPassword, ca) << "" << 0 << "/ok.txt"
                                      << C::CertificateWrongName
                                      << fail + "/ok.txt : certificat établi pour un autre nom (wronghost." + at + ", code 60 : ";
        // For HTTPS the proxy answers the CONNECT request itself, so the refusal is the proxy's
        // and the content server's account plays no part.
        QTest::newRow("proxy 407") << good << "wrong:Pw" << int(proxy_.port()) << "/ok.txt" << C::ProxyRefused
                                   << fail + QStringLiteral("/ok.txt : proxy refusé (407) (%1 par le proxy 127.0.0.1:%2, CONNECT 407")
                                                 .arg(here).arg(proxy_.port());
        // tinyproxy answers a wrong account with 401.
        QTest::newRow("tinyproxy refusing") << good << "wrong-Pw" << int(tinyproxy_.port()) << "/ok.txt" << C::ProxyRefused
                                            << fail + QStringLiteral("/ok.txt : proxy refusé (407) (%1 par le proxy 127.0.0.1:%2, CONNECT 40")
                                                          .arg(here).arg(tinyproxy_.port());
    }
    void failures()
    {
        QFETCH(DeploymentSettings, settings);
        QFETCH(QString, proxyPassword);
        QFETCH(int, proxyPort);
        QFETCH(QString, path);
        QFETCH(FailureCause, cause);
        QFETCH(QString, line);

        WorkDir work;
        Logger log;
        log.LogStart();
        ProxyData proxy;
        // An empty password column leaves ProxyData as constructed, which means a direct
        // connection.
        if (!proxyPassword.isEmpty()) {
            proxy.Host = QStringLiteral("127.0.0.1");
            proxy.Port = quint16(proxyPort);
            proxy.UserName = kProxyUser;
            proxy.Password = proxyPassword;
        }
        QStringList messages;
        ContentServer server(log, proxy, settings, [&messages](const QString &m) { messages << m; });
        // The address has to be built before a read. The call also writes a log line, which is
        // skipped further down.
        server.makeurl({});

        // The list starts with a known entry to show that a failed read leaves the caller's data
        // as it was.
        QStringList lines{"old"};
        QVERIFY(!server.ReadRemoteTextFile(path, lines));
        QCOMPARE(lines, QStringList{"old"});
        // The read reports its failure through lastFailedRead and the log, without sending a
        // message to the user itself.
        QVERIFY(messages.isEmpty());
        QCOMPARE(server.lastFailedRead().cause, cause);

        QFile f(log.filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // The log ends its lines with CR LF. The first two lines come from LogStart and makeurl,
        // before the read.
        QStringList logged = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(2); // stamp, makeurl
        // The first 22 characters are what the log puts before its text; without them the lines
        // can be compared.
        for (QString &l : logged)
            l = l.mid(22);
        // The read's own lines, unchanged and in their order, then one line naming the cause.
        QCOMPARE(logged.size(), 3);
        QCOMPARE(logged.mid(0, 2), QStringList({"Lit fichier texte " + path, "Verifie si fichier existe " + path}));
        QVERIFY2(logged.at(2).startsWith(line), qPrintable(logged.at(2)));
        // The search covers the whole log, including the lines dropped above, for right and wrong
        // passwords alike.
        for (const QString &secret : {kPassword, QStringLiteral("wrong:Pw"), QStringLiteral("wrong-Pw"), kProxyPassword})
            QVERIFY2(!text.contains(secret), qPrintable(text));
    }

    // Once the cause is gone, the same server object reads the file.
    void readsOnceTheServerIsBack()
    {
        FixtureServer later;
        // The port is fixed before anything listens on it, because the settings must name the
        // address at which the server will appear later.
        const quint16 port = closedPort();
        WorkDir work;
        Logger log;
        log.LogStart();
        ProxyData proxy;
        const DeploymentSettings settings =
            settingsFor("content", QStringLiteral("localhost:%1").arg(port), kPassword, FixtureServer::caFile());
        // The test keeps a share of the client so that it can begin a new operation on the very
        // object the reader uses.
        auto client = std::make_shared<HttpClient>(ContentServer::httpOptions(settings));
        ContentServer server(log, proxy, settings, [](const QString &) {}, client);
        server.makeurl({});
        QStringList lines;
        QVERIFY(!server.ReadRemoteTextFile(QStringLiteral("/ok.txt"), lines));
        QCOMPARE(server.lastFailedRead().cause, FailureCause::ConnectionRefused);

        // The server takes the port that refused the first read, so the address in the reader
        // needs no change.
        if (!later.start(site_.path(), kUser, kPassword, QJsonObject(), {QStringLiteral("--port"), QString::number(port)}))
            QFAIL(qPrintable(later.errorString()));
        // Within the same operation the server stays out of reach, at once...
        QVERIFY(!server.ReadRemoteTextFile(QStringLiteral("/ok.txt"), lines));
        // The server is up by now, so the same cause can only be the remembered one from the first
        // read.
        QCOMPARE(server.lastFailedRead().cause, FailureCause::ConnectionRefused);
        // ...the next one (a retry) tries it again.
        client->beginOperation();
        // The retry takes both calls: the client is told that a new operation begins, and the
        // reader drops its recorded failure.
        server.forgetFailedRead();
        QVERIFY2(server.ReadRemoteTextFile(QStringLiteral("/ok.txt"), lines), qPrintable(server.lastFailedRead().detail));
        // The file "[Cours]\n1=Anatomie\n" gives two lines; its final line end does not add an
        // empty third.
        QCOMPARE(lines, QStringList({"[Cours]", "1=Anatomie"}));
        QVERIFY(!server.lastFailedRead().failed());
    }
};

QM_TEST_MAIN(TestFailedRead)
#include "tst_failedread.moc"
