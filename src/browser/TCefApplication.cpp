#include "browser/TCefApplication.h"

#include "browser/ContentRequestInterceptor.h"
#include "browser/EngineAuthority.h"
#include "browser/TChromium.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QVariantList>
#include <QJsonValue>
#include <QSslConfiguration>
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

void TCefApplication::setExtraAuthorities(const QString &caFile, const QStringList &hosts)
{
    extraCas_ = caFile.isEmpty() ? QList<QSslCertificate>() : QSslCertificate::fromPath(caFile, QSsl::Pem);
    extraCasMerged_ = false;
    trustedHosts_.clear();
    for (const QString &h : hosts)
        if (!h.isEmpty())
            trustedHosts_ << h.toLower();
    engineTrusted_ = false;
    if (caFile.isEmpty())
        engineTrustProblem_.clear();
    else if (!engineauthority::storeOpen())
        engineTrustProblem_ = engineTrustProblem_.isEmpty() ? QStringLiteral("magasin privé non préparé") : engineTrustProblem_;
    else
        engineTrusted_ = engineauthority::trust(caFile, trustedHosts_, &engineTrustProblem_);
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
    if (trusted && engineTrusted_ && !overrideReported_) {
        // The engine's own trust is bound to the hosts: a certificate naming other hosts too
        // breaks the bound, and the certificate is accepted as before, without the cache.
        overrideReported_ = true;
        emit authorityAcceptedByOverride(host, QStringLiteral("le certificat du serveur nomme d'autres hôtes"));
    }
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
