/*
 * Runs the Python test servers as child processes and lets a test steer and observe them through
 * files and a small HTTP request. FixtureServer, ConnectProxy and NetworkFault each own one
 * FixtureProcess, which launches a script, polls a file for the port it listens on and reads its
 * counters back from another. The content server uses TLS unless started with --plain, with
 * certificates made on first use and shared by the whole process. Ports, URLs and control requests
 * mean something only after a successful start, since the port is 0 before it and after a stop.
 */
#include "FixtureServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <mutex>

namespace {

constexpr int kStartTimeoutMs = 15000;
constexpr int kStopTimeoutMs = 5000;
constexpr int kControlTimeoutMs = 5000;
// The child gets the name of this variable as an argument and the password itself through its
// environment, so the password stays out of the command line.
const char *const kPasswordVariable = "QM_FIXTURE_PASSWORD";

QString fixturesDir() { return QStringLiteral(QM_FIXTURES_DIR); }

QByteArray readFile(const QString &path)
{
    // A missing file and an empty one look the same to the caller, which suits polling for files
    // that a child has yet to write.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString tail(const QByteArray &text, int lines = 15)
{
    // Trailing blank lines go first so that they don't use up the quota. With 40 lines left and
    // the default of 15, the result starts at index 25; with 4 lines, qMax keeps the start at 0
    // instead of -11.
    QStringList all = QString::fromUtf8(text).split(QLatin1Char('\n'));
    while (!all.isEmpty() && all.last().trimmed().isEmpty())
        all.removeLast();
    return all.mid(qMax(0, int(all.size()) - lines)).join(QLatin1Char('\n'));
}

// The folder lives as long as this object, so the paths handed out stay good until the process
// ends. An empty error means that the script succeeded.
struct Certificates {
    QTemporaryDir dir;
    QString error;
};

Certificates &certificates()
{
    // Concurrent first callers wait until the one run of the script is over. A failure is kept as
    // well: later calls return the same error and don't try again.
    static Certificates certs;
    static std::once_flag once;
    std::call_once(once, [] {
        if (!certs.dir.isValid()) {
            certs.error = QStringLiteral("cannot create a temporary folder for the test certificates");
            return;
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("sh"), {QDir(fixturesDir()).filePath(QStringLiteral("make_certs.sh")), certs.dir.path()});
        // False also when sh could not be started; errorString() tells the two cases apart. The
        // wait after kill() reaps the child before p goes out of scope.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished(kStopTimeoutMs);
            certs.error = QStringLiteral("make_certs.sh did not finish: ") + p.errorString();
        } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            certs.error = QStringLiteral("make_certs.sh failed: ") + QString::fromUtf8(p.readAll());
        }
    });
    return certs;
}

QString certificateFile(const char *name)
{
    // The first call for any certificate makes the whole set. After a failure the path is a null
    // string, so callers can test isEmpty().
    Certificates &c = certificates();
    return c.error.isEmpty() ? QDir(c.dir.path()).filePath(QString::fromLatin1(name)) : QString();
}

} // namespace

namespace qmfixture {
QString caFile() { return certificateFile("ca.pem"); }
QString serverCertFile() { return certificateFile("server.pem"); }
QString serverKeyFile() { return certificateFile("server.key"); }
QString expiredCertFile() { return certificateFile("expired.pem"); }
QString expiredKeyFile() { return certificateFile("expired.key"); }
QString contentOnlyCertFile() { return certificateFile("content.pem"); }
QString contentOnlyKeyFile() { return certificateFile("content.key"); }
QString elsewhereCertFile() { return certificateFile("elsewhere.pem"); }
QString elsewhereKeyFile() { return certificateFile("elsewhere.key"); }
QString strangerCertFile() { return certificateFile("stranger.pem"); }
QString strangerKeyFile() { return certificateFile("stranger.key"); }
QString certificateError() { return certificates().error; }

bool trustCaForBrowsers(const QString &home, QString *why)
{
    // Writes to why only on failure, so the caller must pass a valid pointer and read it only when
    // the result is false.
    const QString db = QDir(home).filePath(QStringLiteral(".pki/nssdb"));
    if (!QDir().mkpath(db) || caFile().isEmpty()) {
        *why = QStringLiteral("no NSS folder or no test CA: ") + certificateError();
        return false;
    }
    const QString certutil = QStandardPaths::findExecutable(QStringLiteral("certutil"));
    if (certutil.isEmpty()) {
        *why = QStringLiteral("certutil is missing (libnss3-tools, scripts/bootstrap)");
        return false;
    }
    // The prefix selects NSS's SQLite database format.
    const QString where = QStringLiteral("sql:") + db;
    // The order matters: -N creates the database with an empty password, and -A then adds the CA
    // to it. "C,," trusts it to issue TLS server certificates and leaves the e-mail and code
    // signing fields empty.
    const QList<QStringList> steps{
        {QStringLiteral("-d"), where, QStringLiteral("-N"), QStringLiteral("--empty-password")},
        {QStringLiteral("-d"), where, QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("C,,"), QStringLiteral("-n"),
         QStringLiteral("quillmere-test-ca"), QStringLiteral("-i"), caFile()}};
    for (const QStringList &args : steps) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(certutil, args);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            *why = QStringLiteral("certutil %1: %2").arg(args.join(u' '), QString::fromUtf8(p.readAll()));
            return false;
        }
    }
    return true;
}
} // namespace qmfixture

// One fixture script as a child process with its own scratch folder; output
// goes to a file there, so a chatty server never blocks on a full pipe.
class FixtureProcess {
public:
    ~FixtureProcess() { stop(); }

    QString file(const QString &name) const { return QDir(work_.path()).filePath(name); }

    bool start(const QString &script, QStringList args, const QString &password)
    {
        // With the port at 0, isRunning() stays false until the new child has reported its own.
        port_ = 0;
        error_.clear();
        if (!work_.isValid())
            return fail(QStringLiteral("cannot create a temporary folder"));
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (python.isEmpty())
            return fail(QStringLiteral("python3 not found in PATH"));
        // A port file left by an earlier run in this folder would otherwise be taken at once for
        // the new child's port.
        QFile::remove(file(QStringLiteral("port")));
        args.prepend(QDir(fixturesDir()).filePath(script));
        if (!args.contains(QStringLiteral("--port"))) // a chosen port, else the kernel's
            args << QStringLiteral("--port") << QStringLiteral("0");
        args << QStringLiteral("--port-file") << file(QStringLiteral("port")) << QStringLiteral("--stats-file") << file(QStringLiteral("stats.json"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Null means no password at all, while an empty string is a password and is passed on.
        // Callers with a user name turn null into an empty string for this reason.
        if (!password.isNull()) {
            env.insert(QString::fromLatin1(kPasswordVariable), password);
            args << QStringLiteral("--password-env") << QString::fromLatin1(kPasswordVariable);
        }
        process_.setProcessEnvironment(env);
        // Both streams open the same file separately. Append mode makes each write land at the
        // end, so neither overwrites the other, and output from earlier runs is kept too.
        process_.setStandardOutputFile(file(QStringLiteral("output.log")), QIODevice::Append);
        process_.setStandardErrorFile(file(QStringLiteral("output.log")), QIODevice::Append);
        process_.start(python, args);
        if (!process_.waitForStarted(kStartTimeoutMs))
            return fail(QStringLiteral("cannot start %1: %2").arg(script, process_.errorString()));

        const QDeadlineTimer deadline(kStartTimeoutMs);
        while (!deadline.hasExpired()) {
            // A script that fails early, say on a bad argument, is reported at once with its exit
            // code and last output instead of after the full 15 seconds.
            if (process_.state() == QProcess::NotRunning)
                return fail(QStringLiteral("%1 exited (code %2):\n%3")
                                .arg(script)
                                .arg(process_.exitCode())
                                .arg(tail(readFile(file(QStringLiteral("output.log"))))));
            bool ok = false;
            // An absent or still empty file fails the conversion and the loop goes on; so does 0
            // or a number above 65535.
            const uint port = readFile(file(QStringLiteral("port"))).trimmed().toUInt(&ok);
            if (ok && port > 0 && port <= 65535) {
                port_ = quint16(port);
                return true;
            }
            // Serves as the pause between polls, and also lets QProcess notice the child's exit
            // without an event loop.
            process_.waitForFinished(50);
        }
        // The child is stopped before the log is read, so the message includes what it wrote while
        // shutting down.
        stop();
        return fail(QStringLiteral("%1 did not report its port within %2 ms:\n%3")
                        .arg(script)
                        .arg(kStartTimeoutMs)
                        .arg(tail(readFile(file(QStringLiteral("output.log"))))));
    }

    void stop()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate(); // SIGTERM: the scripts stop within a fraction of a second
            // A child that ignores the request is killed after 5 seconds, so a stop can block for
            // up to 10 seconds in the worst case.
            if (!process_.waitForFinished(kStopTimeoutMs)) {
                process_.kill();
                process_.waitForFinished(kStopTimeoutMs);
            }
        }
        // Reset even when the child had already exited by itself, so no old port is handed out.
        port_ = 0;
    }

    // Needs both conditions: during start() the process already runs but has no known port yet.
    bool isRunning() const { return process_.state() == QProcess::Running && port_ != 0; }
    quint16 port() const { return port_; }
    QString error() const { return error_; }

    QJsonObject stats() const
    {
        // A missing or unreadable file gives an empty object, so a caller sees absent counters
        // rather than an error.
        return QJsonDocument::fromJson(readFile(file(QStringLiteral("stats.json")))).object();
    }

private:
    // Returns false so that start() can record the reason and leave in one statement.
    bool fail(const QString &why)
    {
        error_ = why;
        return false;
    }

    // Declared before process_ and therefore destroyed after it: the folder with the child's files
    // outlives the process object.
    QTemporaryDir work_;
    QProcess process_;
    quint16 port_ = 0;
    QString error_;
};

// --- FixtureServer ------------------------------------------------------------------

FixtureServer::FixtureServer() : process_(std::make_unique<FixtureProcess>()) {}

// Defined here because the unique_ptr can only delete FixtureProcess where that type is complete,
// and the header merely declares it.
FixtureServer::~FixtureServer() { stop(); }

bool FixtureServer::start(const QString &rootDir, const QString &user, const QString &password,
                          const QJsonObject &rules, const QStringList &extraArgs)
{
    // The object can be started again: the old child must be gone before its files are replaced
    // and its QProcess is reused.
    stop();
    controlError_.clear();
    // Remembered because baseUrl() and control() must use the same protocol as the server.
    plain_ = extraArgs.contains(QStringLiteral("--plain"));
    QStringList args{QStringLiteral("--root"), rootDir, QStringLiteral("--request-log"),
                     process_->file(QStringLiteral("requests.log"))};
    if (!plain_) {
        if (!qmfixture::certificateError().isEmpty()) {
            controlError_ = qmfixture::certificateError();
            return false;
        }
        args << QStringLiteral("--cert") << qmfixture::serverCertFile() << QStringLiteral("--key")
             << qmfixture::serverKeyFile();
    }
    if (!user.isEmpty())
        args << QStringLiteral("--user") << user;
    if (!rules.isEmpty()) {
        QFile f(process_->file(QStringLiteral("rules.json")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(QJsonDocument(rules).toJson()) < 0) {
            controlError_ = QStringLiteral("cannot write the rules file ") + f.fileName();
            return false;
        }
        // Closing flushes the rules to disk before the child opens the file.
        f.close();
        args << QStringLiteral("--rules") << f.fileName();
    }
    // Keeps requestLog() to the requests of this run.
    QFile::remove(process_->file(QStringLiteral("requests.log")));
    // Added last, so that a --cert and --key pair given by the caller follows the default pair it
    // is meant to replace.
    args << extraArgs;
    return process_->start(QStringLiteral("content_server.py"), args,
                           user.isEmpty() ? QString() : (password.isNull() ? QStringLiteral("") : password));
}

void FixtureServer::stop() { process_->stop(); }

bool FixtureServer::isRunning() const { return process_->isRunning(); }

QString FixtureServer::errorString() const
{
    // A certificate, rules file or control error comes before the process error. It lasts until
    // the next start() or control request clears it.
    return controlError_.isEmpty() ? process_->error() : controlError_;
}

quint16 FixtureServer::port() const { return process_->port(); }

QString FixtureServer::baseUrl(const QString &host) const
{
    return QStringLiteral("%1://%2:%3").arg(plain_ ? QStringLiteral("http") : QStringLiteral("https"), host).arg(port());
}

QString FixtureServer::url(const QString &path, const QString &host) const { return baseUrl(host) + path; }

QJsonObject FixtureServer::stats() const { return process_->stats(); }

int FixtureServer::pathCount(const QString &path) const
{
    // A path never requested and unreadable counters both give 0.
    return stats().value(QStringLiteral("paths")).toObject().value(path).toInt();
}

QJsonObject FixtureServer::resetStats()
{
    return QJsonDocument::fromJson(control("GET", QStringLiteral("/__stats/reset"))).object();
}

bool FixtureServer::setRule(const QString &path, const QJsonObject &rule)
{
    QJsonObject change;
    // JSON null stands for removal, so an empty rule for "/a" sends {"/a": null}.
    change.insert(path, rule.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(rule));
    const QByteArray answer = control("POST", QStringLiteral("/__rules"), QJsonDocument(change).toJson());
    const QJsonObject rules = QJsonDocument::fromJson(answer).object();
    // Success is judged by the rules in the server's answer. A removal also needs a non-empty
    // answer, since a failed request yields no rules and would otherwise look like a path that is
    // gone.
    return rule.isEmpty() ? !answer.isEmpty() && !rules.contains(path) : rules.value(path).toObject() == rule;
}

QStringList FixtureServer::requestLog() const
{
    return QString::fromUtf8(readFile(process_->file(QStringLiteral("requests.log")))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// One request on a connection of its own (so it never counts as reuse), with
// blocking socket calls: no event loop needed.
QByteArray FixtureServer::control(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body)
{
    controlError_.clear();
    std::unique_ptr<QTcpSocket> socket;
    if (plain_) {
        socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), port());
        if (!socket->waitForConnected(kControlTimeoutMs)) {
            controlError_ = QStringLiteral("control connection failed: ") + socket->errorString();
            return QByteArray();
        }
    } else {
        auto ssl = std::make_unique<QSslSocket>();
        QSslConfiguration config = ssl->sslConfiguration();
        // Only the test CA counts for this connection, and the certificate must be valid and name
        // 127.0.0.1. A server presenting an expired one, or one for another host, can't be reached
        // here, while stats() and requestLog() still work because they read files.
        config.setCaCertificates(QSslCertificate::fromPath(qmfixture::caFile()));
        ssl->setSslConfiguration(config);
        ssl->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port());
        if (!ssl->waitForEncrypted(kControlTimeoutMs)) {
            controlError_ = QStringLiteral("control connection failed: ") + ssl->errorString();
            return QByteArray();
        }
        socket = std::move(ssl);
    }
    // "Connection: close" makes the server end the connection after its answer, which is how the
    // loop below knows that the answer is complete.
    QByteArray request = method + ' ' + pathAndQuery.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket->write(request);
    QByteArray answer;
    const QDeadlineTimer deadline(kControlTimeoutMs);
    while (!deadline.hasExpired()) {
        // Waits for no more than what is left of the 5 seconds, and at least 1 ms. An answer may
        // arrive in several pieces, so they are added up.
        socket->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        answer += socket->readAll();
        if (socket->state() == QAbstractSocket::UnconnectedState)
            break;
    }
    // Collects bytes that arrived together with the close.
    answer += socket->readAll();
    // The blank line ends the headers and is 4 bytes long: in "HTTP/1.1 200 OK\r\n\r\n{}" it is
    // found at 15 and the body starts at 19. The body is returned as received, so the server must
    // not send it chunked.
    const qsizetype split = answer.indexOf("\r\n\r\n");
    if (!answer.startsWith("HTTP/1.1 200 ") || split < 0) {
        controlError_ = QStringLiteral("control request %1 failed: %2")
                            .arg(pathAndQuery, QString::fromUtf8(answer.left(200)));
        return QByteArray();
    }
    return answer.mid(split + 4);
}

// --- ConnectProxy ---------------------------------------------------------------------

ConnectProxy::ConnectProxy() : process_(std::make_unique<FixtureProcess>()) {}

ConnectProxy::~ConnectProxy() { stop(); }

bool ConnectProxy::start(const QString &user, const QString &password)
{
    // Ends an earlier child first, so the proxy can be restarted with another account.
    stop();
    QStringList args;
    if (!user.isEmpty())
        args << QStringLiteral("--user") << user;
    return process_->start(QStringLiteral("connect_proxy.py"), args,
                           user.isEmpty() ? QString() : (password.isNull() ? QStringLiteral("") : password));
}

void ConnectProxy::stop() { process_->stop(); }

bool ConnectProxy::isRunning() const { return process_->isRunning(); }

QString ConnectProxy::errorString() const { return process_->error(); }

quint16 ConnectProxy::port() const { return process_->port(); }

// Carries no user name or password, so a client must supply them separately.
QString ConnectProxy::proxyUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

QJsonObject ConnectProxy::stats() const { return process_->stats(); }

NetworkFault::NetworkFault() : process_(std::make_unique<FixtureProcess>()) {}

// Destroying the FixtureProcess stops the child.
NetworkFault::~NetworkFault() = default;

bool NetworkFault::start(const QString &script, const QStringList &args, quint16 port)
{
    // With port 0 no --port is added here, and FixtureProcess then asks the kernel for a free one.
    QStringList all = args;
    if (port != 0)
        all << QStringLiteral("--port") << QString::number(port);
    return process_->start(script, all, QString());
}

bool NetworkFault::startSilent(quint16 port) { return start(QStringLiteral("silent_server.py"), {}, port); }

bool NetworkFault::startFarRelay(quint16 targetPort, int oneWayMs, quint16 port)
{
    // The delay applies in each direction, so the default of 40 ms adds about 80 ms to a round
    // trip.
    return start(QStringLiteral("far_relay.py"),
                 {QStringLiteral("--target"), QString::number(targetPort), QStringLiteral("--one-way-ms"),
                  QString::number(oneWayMs)},
                 port);
}

void NetworkFault::stop() { process_->stop(); }

bool NetworkFault::isRunning() const { return process_->isRunning(); }

QString NetworkFault::errorString() const { return process_->error(); }

quint16 NetworkFault::port() const { return process_->port(); }

// -1 means that no counter could be read, as opposed to 0 for a server that nobody has connected
// to.
int NetworkFault::connections() const { return process_->stats().value(QStringLiteral("connections")).toInt(-1); }
