#include "browser/TCefApplication.h"

#include "browser/ContentRequestInterceptor.h"
#include "browser/EngineAuthority.h"
#include "browser/TChromium.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QVariantList>
#include <QJsonValue>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <unistd.h>

TCefApplication *GlobalCEFApp = nullptr;

namespace {
const QString globalsScriptName = QStringLiteral("quillmere-globals");

QString jsString(const QString &s)
{
    // A JSON string is a valid JavaScript string literal.
    const QByteArray json = QJsonDocument::fromVariant(QVariantList{s}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}
} // namespace

TCefApplication::TCefApplication() = default;

TCefApplication::~TCefApplication()
{
    delete profile_;
}

void TCefApplication::prepareProcessEnvironment()
{
    // Chromium refuses to run as root with its sandbox on and ends the process.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "qt.webenginecontext.info=false");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu-shader-disk-cache"))
        flags += " --disable-gpu-shader-disk-cache";
    // Below four processors the engine paints a page's tiles in one thread. A
    // picture slide fitted to the view is smoothly scaled in every tile, about
    // 12 ms of that thread on a slide turn: two threads share it.
    const int processors = QThread::idealThreadCount();
    if (!flags.contains("--num-raster-threads") && processors >= 2 && processors < 4)
        flags += " --num-raster-threads=2";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool TCefApplication::StartMainProcess()
{
    if (profile_)
        return true;
    // Before the engine opens its certificate store, which it does once per process.
    if (!CaFile.isEmpty())
        engineauthority::openPrivateStore(&engineTrustProblem_);
    profile_ = new QWebEngineProfile(this); // no storage name: off the record, memory only
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    const QString encoding = DefaultEncoding.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0
                                 ? QStringLiteral("UTF-8")
                                 : DefaultEncoding;
    profile_->settings()->setDefaultTextEncoding(encoding);
    profile_->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, FlashEnabled);
    profile_->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    // No page's icon is ever shown: asking the server for it is a round trip for nothing.
    profile_->settings()->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    profile_->setUrlRequestInterceptor(new ContentRequestInterceptor(
        [this](const QUrl &url, QString &user, QString &password) { return credentialsFor(url, user, password); },
        profile_));
    if (DeleteCache || DeleteCookies)
        clearSessionData();
    installGlobalsScript();
    connect(profile_, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest *d) {
        for (TChromium *b : std::as_const(browsers_)) {
            if (b->ownsPage(d->page())) {
                b->handleDownload(d);
                return;
            }
        }
        d->cancel();
    });
    return true;
}

void TCefApplication::clearSessionData()
{
    if (DeleteCache)
        profile_->clearHttpCache();
    if (DeleteCookies)
        profile_->cookieStore()->deleteAllCookies();
}

void TCefApplication::installGlobalsScript()
{
    if (!profile_)
        return;
    QWebEngineScriptCollection *scripts = profile_->scripts();
    for (const QWebEngineScript &old : scripts->find(globalsScriptName))
        scripts->remove(old);
    QWebEngineScript script;
    script.setName(globalsScriptName);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    // Plain assignments give ordinary data properties: writable, enumerable, deletable.
    script.setSourceCode(QStringLiteral("window.Coursename = %1;\nwindow.Browser = \"Quillmere\";\n")
                             .arg(jsString(courseName_)));
    scripts->insert(script);
}

void TCefApplication::setCourseName(const QString &name)
{
    if (name == courseName_)
        return;
    courseName_ = name;
    installGlobalsScript();
}

bool TCefApplication::credentialsFor(const QUrl &challengeUrl, QString &user, QString &password) const
{
    return credentials_ && credentials_(challengeUrl, user, password);
}

void TCefApplication::setExtraAuthorities(const QString &caFile, const QStringList &hosts, const QUrl &server)
{
    extraCas_ = caFile.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(caFile, QSsl::Pem);
    extraCasMerged_ = false;
    trustedHosts_.clear();
    for (const QString &h : hosts)
        if (!h.isEmpty())
            trustedHosts_ << h.toLower();
    engineTrusted_ = false;
    if (caFile.isEmpty()) {
        engineTrustProblem_.clear();
    } else if (!engineauthority::storeOpen()) {
        if (engineTrustProblem_.isEmpty())
            engineTrustProblem_ = QStringLiteral("magasin privé non préparé");
        reportNotInEngine(engineTrustProblem_);
    } else if (server.isValid()) {
        bindWhenServerFits(caFile, server);
    } else {
        engineTrusted_ = engineauthority::trust(caFile, trustedHosts_, &engineTrustProblem_);
        if (!engineTrusted_)
            reportNotInEngine(engineTrustProblem_);
    }
}

// Read before the browsers' first connection to the server in the program's
// start: a verdict cached by the engine before the bound would stay an error.
// The certificate is not verified here: its names only decide whether to bind.
void TCefApplication::bindWhenServerFits(const QString &caFile, const QUrl &server)
{
    auto *probe = new QSslSocket(this);
    QSslConfiguration config = probe->sslConfiguration();
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    probe->setSslConfiguration(config);
    const QStringList hosts = trustedHosts_;
    connect(probe, &QSslSocket::encrypted, this, [this, probe, caFile, hosts] {
        const QStringList outside = engineauthority::namesOutside(probe->peerCertificate(), hosts);
        probe->setProperty("done", true);
        probe->abort();
        probe->deleteLater();
        if (!outside.isEmpty()) {
            engineTrustProblem_ = QStringLiteral("le certificat du serveur nomme aussi ") + outside.join(QStringLiteral(", "));
            reportNotInEngine(engineTrustProblem_);
            return;
        }
        engineTrusted_ = engineauthority::trust(caFile, hosts, &engineTrustProblem_);
        if (!engineTrusted_)
            reportNotInEngine(engineTrustProblem_);
    });
    connect(probe, &QAbstractSocket::errorOccurred, this, [this, probe](QAbstractSocket::SocketError) {
        if (probe->property("done").toBool())
            return;
        probe->setProperty("done", true);
        engineTrustProblem_ = QStringLiteral("certificat du serveur illisible : ") + probe->errorString();
        probe->deleteLater();
        reportNotInEngine(engineTrustProblem_);
    });
    QTimer::singleShot(30000, probe, [this, probe] { // a silent server
        probe->setProperty("done", true);
        probe->abort();
        probe->deleteLater();
        reportNotInEngine(QStringLiteral("le serveur n'a pas montré son certificat"));
    });
    // Names under "localhost" are the loopback's, as the engine and libcurl read them; the system's resolver does not.
    const QString host = server.host();
    const bool loopback = host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"));
    probe->connectToHostEncrypted(loopback ? QStringLiteral("127.0.0.1") : host, quint16(server.port(443)), host);
}

void TCefApplication::reportNotInEngine(const QString &reason) const
{
    if (costReported_)
        return;
    costReported_ = true;
    emit authorityNotInEngine(reason);
}

bool TCefApplication::trustsChain(const QList<QSslCertificate> &chain, const QString &host) const
{
    if (chain.isEmpty() || extraCas_.isEmpty() || !trustedHosts_.contains(host.toLower()))
        return false;
    if (!extraCasMerged_) {
        // Chains are verified against the system's authorities plus the deployment's own.
        // Loading the system's store is slow: done at the first question, not at start.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> cas = config.caCertificates();
        for (const QSslCertificate &ca : extraCas_)
            if (!cas.contains(ca))
                cas << ca;
        config.setCaCertificates(cas);
        QSslConfiguration::setDefaultConfiguration(config);
        extraCasMerged_ = true;
    }
    const bool trusted = QSslCertificate::verify(chain, host).isEmpty();
    if (trusted) // the engine asked before its own trust was in place, and keeps that verdict
        reportNotInEngine(QStringLiteral("accepté avant la liaison de l'autorité"));
    return trusted;
}

void TCefApplication::registerBrowser(TChromium *browser)
{
    if (!browsers_.contains(browser))
        browsers_ << browser;
}

void TCefApplication::unregisterBrowser(TChromium *browser)
{
    browsers_.removeAll(browser);
}

void SetupGlobalCEFApp()
{
    GlobalCEFApp = new TCefApplication();
    GlobalCEFApp->DeleteCache = true;
    GlobalCEFApp->DeleteCookies = true;
    GlobalCEFApp->FlashEnabled = true;
    GlobalCEFApp->DefaultEncoding = QStringLiteral("UTF8");
    GlobalCEFApp->EnableMediaStream = true;
}

void DestroyGlobalCEFApp()
{
    delete GlobalCEFApp;
    GlobalCEFApp = nullptr;
    engineauthority::removeStoreFolder();
}
