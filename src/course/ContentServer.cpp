#include "course/ContentServer.h"

#include "common/TextRules.h"
#include "course/Twofish.h"
#include "common/Log.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcContent, "quillmere.content")

namespace {

const QString kDev = QStringLiteral("/dev");
const QString kTest = QStringLiteral("/test=");
const QString kPreprod = QStringLiteral("/preprod");
constexpr int kMaxTestBase = 255;

// A complete address split around its user information ("scheme://user:password@host...").
struct AddressParts {
    bool hasUserInfo = false;
    QString withoutUserInfo;
    QString user, password;
    QString masked; // the address with its password, if any, replaced by "****"
};

AddressParts splitUserInfo(const QString &address)
{
    AddressParts p;
    p.withoutUserInfo = p.masked = address;
    const qsizetype schemeEnd = address.indexOf(QStringLiteral("://"));
    if (schemeEnd <= 0)
        return p;
    const qsizetype authStart = schemeEnd + 3;
    qsizetype authEnd = address.size();
    for (const QChar stop : {u'/', u'?', u'#'}) {
        const qsizetype at = address.indexOf(stop, authStart);
        if (at >= 0 && at < authEnd)
            authEnd = at;
    }
    const qsizetype atSign = address.lastIndexOf(u'@', authEnd - 1);
    if (atSign < authStart)
        return p;
    const QString userInfo = address.mid(authStart, atSign - authStart);
    const qsizetype colon = userInfo.indexOf(u':');
    p.hasUserInfo = true;
    p.user = QUrl::fromPercentEncoding(userInfo.left(colon < 0 ? userInfo.size() : colon).toUtf8());
    p.password = colon < 0 ? QString() : QUrl::fromPercentEncoding(userInfo.mid(colon + 1).toUtf8());
    p.withoutUserInfo = address.left(authStart) + address.mid(atSign + 1);
    p.masked = colon < 0 ? address
                         : address.left(authStart) + userInfo.left(colon) + QStringLiteral(":****") +
                               address.mid(atSign);
    return p;
}

} // namespace

ContentServer::ContentServer(Logger &log, const ProxyData &proxy, const DeploymentSettings &deployment,
                             MessageSink showMessage, Fetch fetch)
    : log_(log),
      proxy_(proxy),
      showMessage_(std::move(showMessage)),
      fetch_(std::move(fetch)),
      user_(deployment.User),
      password_(deployment.Password),
      host_(deployment.Host),
      domain_(deployment.Domain),
      key_(qm::keyFromHex(deployment.Key)),
      preprodBase_(deployment.PreprodBase),
      devBase_(deployment.DevBase.isEmpty() ? QStringLiteral("http://localhost/elearning") : deployment.DevBase)
{
}

QString ContentServer::makeurl(const QStringList &args)
{
    log_.LogEvent(QStringLiteral("Paramétrage des URL"), QString());
    QString base;
    devMode_ = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        log_.LogEvent(QStringLiteral("Parametre"),
                      QString::number(i + 1) + QStringLiteral(": ") + splitUserInfo(arg).masked);
        if (arg.startsWith(kDev)) {
            base = devBase_;
            devMode_ = true;
        }
        if (arg.startsWith(kTest)) {
            base = arg.mid(kTest.size(), kMaxTestBase);
            if (base.size() == kMaxTestBase && base.back().isHighSurrogate())
                base.chop(1);
        }
        if (arg.startsWith(kPreprod))
            base = preprodBase_;
    }
    // A base that carries a user name and password would put them in every log line
    // and browser address: keep them aside for that origin instead.
    baseOrigin_ = QUrl();
    baseCredentials_ = Credentials();
    const AddressParts parts = splitUserInfo(base);
    if (parts.hasUserInfo && isCompleteAddress(base)) {
        base = parts.withoutUserInfo;
        baseOrigin_ = QUrl(base);
        baseCredentials_ = Credentials{parts.user, parts.password};
    }
    rootBase_ = base;
    return base;
}

QString ContentServer::DecipherSetting(const QString &hex) const
{
    return qm::DecipherSetting(hex, key_);
}

QString ContentServer::serverName() const
{
    // The enciphered values never change: decipher them once, not at every request.
    if (!serverName_)
        serverName_ = DecipherSetting(host_) + u'.' + DecipherSetting(domain_);
    return *serverName_;
}

bool ContentServer::isCompleteAddress(const QString &path)
{
    return path.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) ||
           path.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

QString ContentServer::MakeServerUrl(const QString &path) const
{
    if (devMode_ || isCompleteAddress(path))
        return path;
    return QStringLiteral("https://") + serverName() + u'/' + path;
}

QUrl ContentServer::serverOrigin() const
{
    if (!serverOrigin_)
        serverOrigin_ = makeServerOrigin();
    return *serverOrigin_;
}

QUrl ContentServer::makeServerOrigin() const
{
    const QUrl url(QStringLiteral("https://") + serverName() + u'/', QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    QUrl origin;
    origin.setScheme(QStringLiteral("https"));
    origin.setHost(url.host());
    origin.setPort(url.port(443));
    return origin;
}

ContentServer::Credentials ContentServer::serverCredentials() const
{
    if (!serverCredentials_)
        serverCredentials_ = Credentials{DecipherSetting(user_), DecipherSetting(password_)};
    return *serverCredentials_;
}

bool ContentServer::sameOrigin(const QUrl &a, const QUrl &b)
{
    if (!a.isValid() || !b.isValid() || a.host().isEmpty())
        return false;
    const QString scheme = a.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    return scheme == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort) == b.port(defaultPort);
}

ContentServer::Credentials ContentServer::credentialsFor(const QUrl &url) const
{
    // A base's own user name and password served it in every mode, as they did inside its address.
    if (!baseCredentials_.isEmpty() && sameOrigin(url, baseOrigin_))
        return baseCredentials_;
    if (!devMode_ && sameOrigin(url, serverOrigin()))
        return serverCredentials();
    return Credentials();
}

QStringList ContentServer::bodyLines(const QByteArray &body)
{
    QString text = qm::fileText(body);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

qsizetype ContentServer::bodyLineCount(const QByteArray &body)
{
    // The file's mark is no text: a body of the mark alone has no line.
    const QByteArrayView text = body.startsWith("\xEF\xBB\xBF") ? QByteArrayView(body).sliced(3) : QByteArrayView(body);
    const qsizetype ends = text.count('\n');
    return text.isEmpty() || text.endsWith('\n') ? ends : ends + 1;
}

bool ContentServer::httpgettext2(const QString &path, QStringList &lines, bool silent)
{
    QByteArray body;
    if (!httpgetbody(path, body, silent))
        return false;
    lines = bodyLines(body);
    return true;
}

bool ContentServer::httpgetbody(const QString &path, QByteArray &body, bool silent)
{
    if (!silent)
        log_.LogEvent(QStringLiteral("Charge fichier ") + path, QStringLiteral("httpgettext2 url=") + path);
    // The browser address rule, which never holds credentials.
    const QString url = MakeServerUrl(path);
    // Without the server's name (no deployment settings) the address would be
    // "https://./...": nothing to ask.
    if (!devMode_ && !isCompleteAddress(path) && (host_.isEmpty() || domain_.isEmpty()))
        return false;
    // Credentials only for the origin they belong to, never in development mode.
    const Credentials credentials = credentialsFor(QUrl(url));
    // Once read, the file answers again as it was, the existence check's read
    // included: the read that follows the check makes no second round trip.
    const HttpResult *kept = readMemo_.find(url);
    const HttpResult result = kept ? *kept : fetch_(url, proxy_, credentials.user, credentials.password);
    if (!kept)
        readMemo_.keep(url, result);
    // Checked before the body becomes text: lines cost many times their bytes.
    if (result.bodyTooLarge || result.body.size() > MaxTextFileBytes || bodyLineCount(result.body) > MaxTextFileLines) {
        log_.LogEvent(QString(), QStringLiteral("Fichier trop volumineux, non lu : %1 (plus de %2 octets ou de %3 lignes)")
                                     .arg(path)
                                     .arg(MaxTextFileBytes)
                                     .arg(MaxTextFileLines));
        noteFailedGet(path, result, FailureCause::TooLarge, false); // the line above says why
        return false;
    }
    if (!result.ok) {
        qCDebug(lcContent) << "GET failed:" << url << result.status << result.reason << result.error;
        noteFailedGet(path, result, result.cause, true);
        return false;
    }
    body = result.body;
    return true;
}

bool ContentServer::RemoteFileExists(const QString &path)
{
    log_.LogEvent(QStringLiteral("Verifie si fichier existe"), path);
    QStringList lines;
    if (!httpgettext2(path, lines, true))
        return false;
    for (const QString &line : lines)
        if (line.contains(QStringLiteral("Not Found")))
            return false;
    return true;
}

bool ContentServer::ReadRemoteTextFile(const QString &path, QStringList &lines)
{
    log_.LogEvent(QStringLiteral("Lit fichier texte"), path);
    if (!RemoteFileExists(path))
        return false;
    const bool ok = httpgettext2(path, lines, false);
    if (!ok && showMessage_)
        showMessage_(QStringLiteral("Erreur Https"));
    return ok;
}

void ContentServer::noteFailedGet(const QString &path, const HttpResult &result, FailureCause cause, bool logIt)
{
    FailedRead failure;
    failure.what = isCompleteAddress(path) ? QUrl(path).toDisplayString(QUrl::RemoveUserInfo) : path;
    // A request path given by the caller may not say why (tests): the answer was wrong.
    failure.cause = cause == FailureCause::None ? FailureCause::Malformed : cause;
    failure.detail = result.detail.isEmpty() && result.status != 0
                         ? QStringLiteral("HTTP %1 %2").arg(result.status).arg(result.reason).trimmed()
                         : result.detail;
    lastFailedRead_ = failure;
    if (logIt)
        logFailedRead(log_, failure);
}
