#pragma once
// The browser run time: one per process. It holds the run-time settings, the
// shared off-the-record profile of the three browsers (no cache or cookie
// survives the process), the page globals window.Browser and
// window.Coursename, and the answers to the content server's authentication
// and certificate questions.
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <functional>

class QWebEngineProfile;
class TChromium;

class TCefApplication : public QObject {
    Q_OBJECT
public:
    // Settings given before StartMainProcess.
    bool DeleteCache = true;
    bool DeleteCookies = true;
    bool FlashEnabled = true; // accepted for compatibility; the engine has no plug-in to run
    QString DefaultEncoding = QStringLiteral("UTF8");
    bool EnableMediaStream = true;
    bool OsmodalLoop = false; // kept for the window; nothing in the engine needs it
    // The deployment's own authority (PEM, CaFile): with it, StartMainProcess
    // prepares the engine's own store so that the engine can trust it itself.
    QString CaFile;

    TCefApplication();
    ~TCefApplication() override;

    // Sets what Chromium needs from the environment; call before the
    // application object exists.
    static void prepareProcessEnvironment();

    // Initialises the run time in this process. Qt WebEngine runs its helper
    // processes from its own executable, so this process is always the main one.
    bool StartMainProcess();
    bool initialized() const { return profile_ != nullptr; }

    QWebEngineProfile *profile() const { return profile_; }

    // The course name pages see in window.Coursename (new pages and frames).
    void setCourseName(const QString &name);
    QString courseName() const { return courseName_; }

    // Answers the browsers' authentication challenges: given the challenging
    // address, fills the user name and password and says yes, or says no (the
    // challenge is then cancelled). Only the content server's exact origin is answered.
    using CredentialsProvider = std::function<bool(const QUrl &url, QString &user, QString &password)>;
    void setCredentialsProvider(CredentialsProvider provider) { credentials_ = std::move(provider); }
    bool credentialsFor(const QUrl &challengeUrl, QString &user, QString &password) const;

    // Extra certificate authorities (PEM) trusted for the given hosts only:
    // by the engine itself where it can (its cache and fetches ahead then
    // work), and by accepting the engine's certificate error otherwise.
    // With the server's address, the engine's own trust waits for its certificate (read on
    // a connection of its own): it is bound only when the certificate names these hosts alone.
    void setExtraAuthorities(const QString &caFile, const QStringList &hosts, const QUrl &server = QUrl());
    bool trustsChain(const QList<QSslCertificate> &chain, const QString &host) const;
    // True when the engine trusts the extra authorities itself; otherwise why not.
    bool engineTrustsAuthorities() const { return engineTrusted_; }
    QString engineTrustProblem() const { return engineTrustProblem_; }

signals:
    // The engine does not trust the extra authorities itself (once a run): their
    // certificates are accepted by override, and the engine keeps nothing of them.
    void authorityNotInEngine(const QString &reason) const;

public:

    // Browsers register themselves so that profile-wide events (downloads) reach them.
    void registerBrowser(TChromium *browser);
    void unregisterBrowser(TChromium *browser);
    const QList<TChromium *> &browsers() const { return browsers_; }

private:
    void installGlobalsScript();
    void clearSessionData();

    QWebEngineProfile *profile_ = nullptr;
    QString courseName_;
    CredentialsProvider credentials_;
    QList<QSslCertificate> extraCas_;
    mutable bool extraCasMerged_ = false;
    QStringList trustedHosts_;
    void bindWhenServerFits(const QString &caFile, const QUrl &server);
    void reportNotInEngine(const QString &reason) const;

    bool engineTrusted_ = false;
    QString engineTrustProblem_;
    mutable bool costReported_ = false;
    QList<TChromium *> browsers_;
};

extern TCefApplication *GlobalCEFApp;

// Creates GlobalCEFApp with the program's settings.
void SetupGlobalCEFApp();
// Frees GlobalCEFApp, shutting the run time down.
void DestroyGlobalCEFApp();
