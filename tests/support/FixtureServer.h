#pragma once
// The local test servers of tests/fixtures, run as child processes on
// 127.0.0.1 with a kernel-chosen port: the HTTPS content server and a counting
// CONNECT proxy. No Qt Test dependency, so the benchmark can use them too.
//
//   FixtureServer server;
//   if (!server.start(root, "alice", "s3cr:et", rules)) QFAIL(qPrintable(server.errorString()));
//   client.get(server.url("/ok.txt"), ...);  server.stats()["tcp_connections"]
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace qmfixture {
// Test CA and server certificate for content.localhost, localhost,
// course.localhost and 127.0.0.1, made once per process. Empty when they could
// not be made; certificateError() then says why.
QString caFile();
QString serverCertFile();
QString serverKeyFile();
// The same names, by the same CA, expired in 2020: start a server with
// {"--cert", expiredCertFile(), "--key", expiredKeyFile()} as extra arguments.
QString expiredCertFile();
QString expiredKeyFile();
// For the authority bound to the content server's host: a certificate by the
// test CA naming content.localhost only; one by the test CA naming
// elsewhere.localhost only; one naming elsewhere.localhost by another CA.
QString contentOnlyCertFile();
QString contentOnlyKeyFile();
QString elsewhereCertFile();
QString elsewhereKeyFile();
QString strangerCertFile();
QString strangerKeyFile();
QString certificateError();
// Makes the browsers trust the test CA the way a publicly trusted certificate is
// trusted: an NSS database under home (home/.pki/nssdb) that holds it, as the
// engine reads at its first TLS connection. The engine keeps nothing in its HTTP
// cache from a connection whose certificate it accepted only through an
// override, so tests of caching need this. Set HOME to home before the engine
// starts. Needs certutil (libnss3-tools).
bool trustCaForBrowsers(const QString &home, QString *why);
} // namespace qmfixture

class FixtureProcess;

class FixtureServer {
public:
    FixtureServer();
    ~FixtureServer();
    FixtureServer(const FixtureServer &) = delete;
    FixtureServer &operator=(const FixtureServer &) = delete;

    // rules: per-path rules (see content_server.py); extraArgs: e.g. "--plain",
    // "--delay-ms", "20", "--port", "8443" (else a free port). Returns false with errorString() when the server
    // did not come up within a few seconds.
    bool start(const QString &rootDir, const QString &user = QString(), const QString &password = QString(),
               const QJsonObject &rules = QJsonObject(), const QStringList &extraArgs = QStringList());
    void stop();
    bool isRunning() const;
    QString errorString() const;

    quint16 port() const;
    bool isPlain() const { return plain_; }
    // "https://127.0.0.1:PORT", or with another host name ("content.localhost").
    QString baseUrl(const QString &host = QStringLiteral("127.0.0.1")) const;
    QString url(const QString &path, const QString &host = QStringLiteral("127.0.0.1")) const;
    static QString caFile() { return qmfixture::caFile(); }

    // Counters as last written by the server (tcp_connections, tls_handshakes,
    // tls_resumed, tls_failures, requests, auth_failures, paths{}).
    QJsonObject stats() const;
    int pathCount(const QString &path) const;
    // Zeroes the counters; returns the counts so far (empty on failure).
    QJsonObject resetStats();
    // Sets the rule of one path at run time; an empty rule removes it.
    bool setRule(const QString &path, const QJsonObject &rule);
    // "METHOD PATH STATUS" lines, oldest first.
    QStringList requestLog() const;

private:
    QByteArray control(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body = QByteArray());

    std::unique_ptr<FixtureProcess> process_;
    bool plain_ = false;
    QString controlError_;
};

class ConnectProxy {
public:
    ConnectProxy();
    ~ConnectProxy();
    ConnectProxy(const ConnectProxy &) = delete;
    ConnectProxy &operator=(const ConnectProxy &) = delete;

    // With a user, CONNECT needs basic proxy authentication.
    bool start(const QString &user = QString(), const QString &password = QString());
    void stop();
    bool isRunning() const;
    QString errorString() const;
    quint16 port() const;
    QString proxyUrl() const; // "http://127.0.0.1:PORT", for *_proxy variables
    // tcp_connections, tunnels, auth_failures, refused_targets, requests, targets[]
    QJsonObject stats() const;

private:
    std::unique_ptr<FixtureProcess> process_;
};

// The network as learners meet it, on loopback: a silent server (accepts
// connections, never answers) or a far relay (every byte delayed, each way,
// in front of another local port). Both count the connections they accepted.
class NetworkFault {
public:
    NetworkFault();
    ~NetworkFault();
    NetworkFault(const NetworkFault &) = delete;
    NetworkFault &operator=(const NetworkFault &) = delete;

    // port 0: a free one.
    bool startSilent(quint16 port = 0);
    bool startFarRelay(quint16 targetPort, int oneWayMs = 40, quint16 port = 0);
    void stop();
    bool isRunning() const;
    QString errorString() const;
    quint16 port() const;
    int connections() const;

private:
    bool start(const QString &script, const QStringList &args, quint16 port);
    std::unique_ptr<FixtureProcess> process_;
};
