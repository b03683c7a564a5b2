#include "course/HttpClient.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <QElapsedTimer>
#include <QHash>

#include <mutex>
#include <string>

namespace {

constexpr const char *kSystemBundleFallback = "/etc/ssl/certs/ca-certificates.crt";

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one transfer collects through libcurl's callbacks.
struct Transfer {
    int status = 0;
    std::string reason;
    QByteArray body;
    qint64 maxBody = 0;
    bool bodyTooLarge = false;
    // Header lines arrive in blocks, one per answer, each ended by an empty line.
    bool atBlockStart = true;
    bool finalAnswerDone = false; // a non-interim block has ended: trailers may follow
};

// "HTTP/x.y", a space, three digits, a space, then the reason phrase (possibly empty).
bool parseStatusLine(const std::string &line, int &status, std::string &reason)
{
    auto digit = [&line](size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
    if (line.compare(0, 5, "HTTP/") != 0 || !digit(5) || line.size() < 8 || line[6] != '.' || !digit(7))
        return false;
    if (line.size() < 13 || line[8] != ' ' || !digit(9) || !digit(10) || !digit(11) || line[12] != ' ')
        return false;
    status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    reason = line.substr(13);
    return true;
}

size_t onHeader(char *data, size_t size, size_t count, void *userData)
{
    auto *t = static_cast<Transfer *>(userData);
    const size_t n = size * count;
    // Lines after the final answer's header block are trailers: none of them is a status.
    if (t->finalAnswerDone)
        return n;
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (t->atBlockStart) {
        // Only the first line of a block is a status line; interim answers (103, 100)
        // come first, so the last block's status line is the answer.
        t->atBlockStart = false;
        t->status = 0;
        t->reason.clear();
        if (!parseStatusLine(line, t->status, t->reason)) {
            t->status = 0;
            t->reason.clear();
            t->finalAnswerDone = true; // not an answer we understand: nothing later may make it one
        }
        return n;
    }
    if (line.empty()) {
        t->atBlockStart = true;
        if (t->status >= 200)
            t->finalAnswerDone = true;
    }
    return n;
}

size_t onBody(char *data, size_t size, size_t count, void *userData)
{
    auto *t = static_cast<Transfer *>(userData);
    const size_t n = size * count;
    // MAXFILESIZE only sees a Content-Length; a chunked body must be stopped here.
    if (t->body.size() + qint64(n) > t->maxBody) {
        t->bodyTooLarge = true;
        return 0;
    }
    t->body.append(data, qsizetype(n));
    return n;
}

QByteArray readWholeFile(const QString &path, bool *ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    return *ok ? f.readAll() : QByteArray();
}

// The proxy field must name a host and nothing else: a scheme, a port or user
// information written into it would silently change where and how we connect.
QByteArray proxyHostForCurl(const QString &host)
{
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.\\-_]*[A-Za-z0-9])?$"));
    QString h = host.trimmed();
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    QHostAddress address;
    if (address.setAddress(h)) {
        if (address.protocol() == QAbstractSocket::IPv6Protocol)
            return "[" + h.toLatin1() + "]";
        return h.toLatin1();
    }
    if (hostName.match(h).hasMatch())
        return h.toLatin1();
    return QByteArray();
}

QString urlForMessages(const QString &url)
{
    const QUrl u(url);
    if (!u.isValid())
        return QStringLiteral("(invalid address)");
    return u.toDisplayString(QUrl::RemoveUserInfo);
}

// Where the request went, as far as the log may say (no user information).
TransferOutcome outcomeBase(const QString &url, const ProxyData &proxy)
{
    const QUrl u(url);
    TransferOutcome o;
    o.host = u.host();
    o.port = u.port(u.scheme() == QLatin1String("http") ? 80 : 443);
    if (proxy.inUse()) {
        const QByteArray bare = proxyHostForCurl(proxy.Host);
        o.proxyHost = bare.isEmpty() ? QStringLiteral("(adresse incorrecte)") : QString::fromLatin1(bare);
        o.proxyPort = proxy.Port;
    }
    return o;
}

QString failureDetailBefore(const TransferOutcome &o, const QString &why)
{
    TransferOutcome local = o;
    local.curlCode = kNoTransfer;
    local.curlText = why;
    return failureDetail(local);
}

QString withoutSecrets(QString text, const QStringList &secrets)
{
    for (const QString &s : secrets)
        if (!s.isEmpty())
            text.replace(s, QStringLiteral("***"));
    return text;
}

// The server a request waits on, as the learner is told: host, and the port when not the usual one.
QString serverShownFor(const QString &url)
{
    const QUrl u(url);
    const int usual = u.scheme() == QLatin1String("http") ? 80 : 443;
    return u.port(usual) == usual ? u.host() : QStringLiteral("%1:%2").arg(u.host()).arg(u.port());
}

// A time-out or a refused connection says the server is out of reach for now.
bool outOfReach(FailureCause cause)
{
    return cause == FailureCause::TimedOut || cause == FailureCause::ConnectionRefused;
}

// How often a waiting request wakes to count its seconds.
constexpr int kWaitTickMs = 200;

} // namespace

struct HttpClient::Impl {
    HttpOptions options;
    WaitObserver waitObserver;
    std::function<void()> requestObserver;
    // Servers found out of reach in this operation, by where the connection goes, with the failure.
    QHash<QString, HttpResult> unreachable;
    CURLSH *share = nullptr;
    std::mutex locks[CURL_LOCK_DATA_LAST];

    // System bundle followed by the extra authority, built when caFile changes.
    QString bundleFor;
    QByteArray caBundle;
    QString caError;

    static void lock(CURL *, curl_lock_data data, curl_lock_access, void *userPtr)
    {
        static_cast<Impl *>(userPtr)->locks[data].lock();
    }
    static void unlock(CURL *, curl_lock_data data, void *userPtr) { static_cast<Impl *>(userPtr)->locks[data].unlock(); }

    Impl()
    {
        initCurlOnce();
        share = curl_share_init();
        if (share) {
            curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Impl::lock);
            curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
            curl_share_setopt(share, CURLSHOPT_USERDATA, this);
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        }
    }
    ~Impl()
    {
        if (share)
            curl_share_cleanup(share);
    }

    void prepareCaBundle()
    {
        if (options.caFile.isEmpty()) {
            bundleFor.clear();
            caBundle.clear();
            caError.clear();
            return;
        }
        if (bundleFor == options.caFile && caError.isEmpty())
            return;
        bundleFor = options.caFile;
        caBundle.clear();
        caError.clear();

        char *systemPath = nullptr;
        if (CURL *probe = curl_easy_init()) {
            curl_easy_getinfo(probe, CURLINFO_CAINFO, &systemPath);
            const QString path = QString::fromLocal8Bit(systemPath ? systemPath : kSystemBundleFallback);
            curl_easy_cleanup(probe);
            bool ok = false;
            caBundle = readWholeFile(path, &ok); // missing system bundle: only the extra authority is trusted
        }
        bool ok = false;
        const QByteArray extra = readWholeFile(options.caFile, &ok);
        if (!ok || extra.isEmpty()) {
            caError = QStringLiteral("cannot read the CA file %1").arg(options.caFile);
            caBundle.clear();
            return;
        }
        caBundle += "\n" + extra + "\n";
    }

    HttpResult perform(const QString &url, const ProxyData &proxy, const QString &user, const QString &password,
                       qint64 maxBodyOverride);
    CURLcode transfer(CURL *h, const QString &server);
};

// The transfer, woken every kWaitTickMs so that a long wait can be told as it goes.
CURLcode HttpClient::Impl::transfer(CURL *h, const QString &server)
{
    CURLM *multi = curl_multi_init();
    if (!multi)
        return curl_easy_perform(h);
    curl_multi_add_handle(multi, h);
    QElapsedTimer clock;
    clock.start();
    int toldSeconds = 0;
    int running = 1;
    CURLcode rc = CURLE_OK;
    while (running) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            rc = CURLE_FAILED_INIT;
            break;
        }
        if (!running)
            break;
        curl_multi_poll(multi, nullptr, 0, kWaitTickMs, nullptr);
        const int seconds = int(clock.elapsed() / 1000);
        if (seconds >= 1 && seconds != toldSeconds && waitObserver) {
            toldSeconds = seconds;
            waitObserver(server, seconds);
        }
    }
    int left = 0;
    while (CURLMsg *msg = curl_multi_info_read(multi, &left))
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == h)
            rc = msg->data.result;
    curl_multi_remove_handle(multi, h);
    curl_multi_cleanup(multi);
    if (toldSeconds > 0 && waitObserver)
        waitObserver(server, 0);
    return rc;
}

HttpResult HttpClient::Impl::perform(const QString &url, const ProxyData &proxy, const QString &user,
                                     const QString &password, qint64 maxBodyOverride)
{
    HttpResult result;
    const QStringList secrets{password, proxy.Password, QUrl(url).password()};
    const QString where = QStringLiteral("GET %1: ").arg(urlForMessages(url));
    TransferOutcome outcome = outcomeBase(url, proxy);
    // Failures before any transfer: the local setup, said in the detail.
    auto failBefore = [&](FailureCause cause, const QString &why) {
        result.error = where + why;
        result.cause = cause;
        result.detail = withoutSecrets(failureDetailBefore(outcome, why), secrets);
        return result;
    };

    prepareCaBundle();
    if (!caError.isEmpty())
        return failBefore(FailureCause::CertificateUntrusted, caError);
    QByteArray proxyHost;
    if (proxy.inUse()) {
        proxyHost = proxyHostForCurl(proxy.Host);
        if (proxyHost.isEmpty())
            return failBefore(FailureCause::NoNetwork, QStringLiteral("the proxy host must be a bare host name or address"));
    }
    if (!share)
        return failBefore(FailureCause::NoNetwork, QStringLiteral("libcurl share initialisation failed"));
    CURL *h = curl_easy_init();
    if (!h)
        return failBefore(FailureCause::NoNetwork, QStringLiteral("libcurl initialisation failed"));

    const int connectS = options.connectTimeoutS > 0 ? options.connectTimeoutS : HttpOptions().connectTimeoutS;
    const int totalS = options.timeoutS > 0 ? options.timeoutS : HttpOptions().timeoutS;
    const qint64 maxBody = maxBodyOverride >= 0      ? maxBodyOverride
                           : options.maxBodyBytes >= 0 ? options.maxBodyBytes
                                                       : HttpOptions().maxBodyBytes;
    // Where the connection goes: the proxy when one is used, else the server.
    const QString reachKey = proxy.inUse() ? QStringLiteral("proxy %1:%2").arg(QString::fromLatin1(proxyHost)).arg(proxy.Port)
                                           : QStringLiteral("%1:%2").arg(outcome.host).arg(outcome.port);
    if (const auto known = unreachable.constFind(reachKey); known != unreachable.constEnd()) {
        curl_easy_cleanup(h);
        HttpResult again = known.value();
        again.error = withoutSecrets(where + QStringLiteral("out of reach earlier in this operation"), secrets);
        return again;
    }

    Transfer t;
    t.maxBody = maxBody;
    char errbuf[CURL_ERROR_SIZE] = {0};
    const QByteArray urlBytes = url.toUtf8();
    const QByteArray userBytes = user.toUtf8();
    const QByteArray passwordBytes = password.toUtf8();
    const QByteArray proxyUserBytes = proxy.UserName.toUtf8();
    const QByteArray proxyPasswordBytes = proxy.Password.toUtf8();

    curl_easy_setopt(h, CURLOPT_SHARE, share);
    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    // http only for the development server on the local machine.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https,http");
    // HTTP/2 has no reason phrase, and the reason phrase decides success.
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(connectS) * 1000L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(totalS) * 1000L);
    // A server that took the request and then says nothing is as silent as one that never connects.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(connectS));
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBody));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Quillmere/" QUILLMERE_VERSION);
    curl_slist *headers = nullptr;
    for (const QByteArray &header : options.headers)
        headers = curl_slist_append(headers, header.constData());
    if (headers)
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_blob blob{caBundle.data(), size_t(caBundle.size()), CURL_BLOB_COPY};
    if (!caBundle.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    if (!user.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(h, CURLOPT_USERNAME, userBytes.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, passwordBytes.constData());
    }
    // Both branches matter: without them the *_proxy and no_proxy variables
    // of the environment decide where the request goes.
    if (proxy.inUse()) {
        curl_easy_setopt(h, CURLOPT_PROXY, proxyHost.constData());
        curl_easy_setopt(h, CURLOPT_PROXYPORT, long(proxy.Port));
        curl_easy_setopt(h, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        curl_easy_setopt(h, CURLOPT_NOPROXY, "");
        if (!proxy.UserName.isEmpty()) {
            curl_easy_setopt(h, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
            curl_easy_setopt(h, CURLOPT_PROXYUSERNAME, proxyUserBytes.constData());
            curl_easy_setopt(h, CURLOPT_PROXYPASSWORD, proxyPasswordBytes.constData());
        }
    } else {
        curl_easy_setopt(h, CURLOPT_PROXY, "");
    }
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);

    const CURLcode rc = transfer(h, serverShownFor(url));
    long connectCode = 0;
    curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    long curlStatus = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &curlStatus);
    long verifyResult = 0;
    curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    long osErrno = 0;
    curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErrno);
    curl_easy_cleanup(h);
    curl_slist_free_all(headers);

    result.status = t.status;
    result.reason = QString::fromLatin1(t.reason.data(), qsizetype(t.reason.size()));
    result.body = t.body;
    result.bodyTooLarge = t.bodyTooLarge || rc == CURLE_FILESIZE_EXCEEDED;
    // libcurl's own reading of the status must agree with ours.
    result.ok = rc == CURLE_OK && t.status == 200 && curlStatus == 200 && t.reason == "OK";

    QString detail;
    if (result.bodyTooLarge) {
        detail = QStringLiteral("body larger than %1 bytes").arg(maxBody);
    } else if (connectCode == 407) {
        detail = QStringLiteral("proxy authentication failed (CONNECT answered 407)");
    } else if (rc != CURLE_OK) {
        detail = QStringLiteral("curl error %1 (%2)").arg(int(rc)).arg(QString::fromUtf8(curl_easy_strerror(rc)));
        if (errbuf[0])
            detail += QStringLiteral(": ") + QString::fromUtf8(errbuf).trimmed();
        if (connectCode != 0 && connectCode != 200)
            detail += QStringLiteral(", proxy CONNECT answered %1").arg(connectCode);
    } else if (!result.ok) {
        detail = QStringLiteral("server answered \"%1 %2\"").arg(t.status).arg(result.reason);
    }
    if (!detail.isEmpty())
        result.error = withoutSecrets(where + detail, secrets);
    if (!result.ok) {
        outcome.curlCode = int(rc);
        outcome.curlText = withoutSecrets(QString::fromUtf8(errbuf[0] ? errbuf : curl_easy_strerror(rc)).trimmed(), secrets);
        outcome.tlsVerifyResult = verifyResult;
        outcome.proxyConnectCode = connectCode;
        outcome.osErrno = int(osErrno);
        outcome.status = t.status;
        outcome.reason = result.reason;
        outcome.bodyTooLarge = result.bodyTooLarge;
        outcome.maxBodyBytes = maxBody;
        result.cause = classifyFailure(outcome);
        result.detail = withoutSecrets(failureDetail(outcome), secrets);
        if (outOfReach(result.cause)) {
            HttpResult remembered = result;
            remembered.body.clear();
            unreachable.insert(reachKey, remembered);
        }
    }
    return result;
}

HttpClient::HttpClient(const HttpOptions &options) : d(std::make_unique<Impl>()) { d->options = options; }

HttpClient::~HttpClient() = default;

void HttpClient::setOptions(const HttpOptions &options) { d->options = options; }

const HttpOptions &HttpClient::options() const { return d->options; }

void HttpClient::beginOperation() { d->unreachable.clear(); }

void HttpClient::setWaitObserver(WaitObserver observer) { d->waitObserver = std::move(observer); }

void HttpClient::setRequestObserver(std::function<void()> observer) { d->requestObserver = std::move(observer); }

HttpResult HttpClient::get(const QString &url, const ProxyData &proxy, const QString &user, const QString &password,
                           qint64 maxBodyBytes)
{
    if (d->requestObserver)
        d->requestObserver();
    try {
        return d->perform(url, proxy, user, password, maxBodyBytes);
    } catch (...) {
        // Out of memory or similar: a failed request, never an exception.
        HttpResult r;
        r.error = QStringLiteral("GET failed: unexpected internal error");
        r.cause = FailureCause::NoNetwork;
        r.detail = QStringLiteral("erreur interne");
        return r;
    }
}
