// Content-server access as the main window uses it.
#include "course/ContentServer.h"
#include "course/HttpClient.h"
#include "shell/ServerWaitDisplay.h"
#include "shell/Dialogs.h"
#include "shell/StatusLine.h"
#include "browser/TCefApplication.h"
#include "shell/TForm1.h"

#include <QUrl>

// Builds the client first because the ContentServer is given it at construction. Both observers
// reach through this when they run, so statusLine_ must exist before this call, and serverWait_
// must live as long as the client can report a wait.
void TForm1::createContentServer()
{
    httpClient_ = std::make_shared<HttpClient>(ContentServer::httpOptions(settings_));
    serverWait_ = std::make_unique<ServerWaitDisplay>(*statusLine_);
    httpClient_->setWaitObserver([this](const QString &server, int seconds) { serverWait_->waiting(server, seconds); });
    // The step's text stays on screen while the request holds the main thread.
    httpClient_->setRequestObserver([this] { statusLine_->paint(); });
    server_ = std::make_unique<ContentServer>(
        logger_, ProxyData_, settings_, [](const QString &text) { dialogs().showMessage(text); }, httpClient_);
}

// The null checks make this a no-op before createContentServer() has run.
void TForm1::beginServerOperation()
{
    if (httpClient_)
        httpClient_->beginOperation();
    if (server_)
        server_->beginOperation();
}

// With no browser engine this does nothing; with one, server_ is used unchecked, so
// createContentServer() must come first.
void TForm1::configureBrowserTrust()
{
    if (!GlobalCEFApp)
        return;
    // The provider keeps this raw pointer and uses it at each request for credentials, so the
    // ContentServer must outlive those calls.
    ContentServer *server = server_.get();
    GlobalCEFApp->setCredentialsProvider([server](const QUrl &url, QString &user, QString &password) {
        const ContentServer::Credentials c = server->credentialsFor(url);
        // Returning false leaves user and password as the engine passed them.
        if (c.isEmpty())
            return false;
        user = c.user;
        password = c.password;
        return true;
    });
    // RootBase contributes the host it has at this moment, which makeurl() may have set. An
    // address without a scheme, such as "example.org/x", parses as a path and adds an empty host.
    QStringList hosts{server_->serverOrigin().host()};
    for (const QString &address : {settings_.VersionListUrl, settings_.DownloadSite, RootBase})
        hosts << QUrl(address).host();
    // What a deployment loses when the engine cannot trust its authority itself: said once.
    connect(GlobalCEFApp, &TCefApplication::authorityNotInEngine, this, [this](const QString &) {
        LogEvent(QString(), QStringLiteral("les diapositives ne sont pas préchargées : autorité de CaFile inconnue du navigateur"));
    });
    // Comes after the connect, so that a signal emitted during this call is already heard.
    GlobalCEFApp->setExtraAuthorities(settings_.CaFile, hosts, server_->serverOrigin());
}

// Needs server_. All three bases receive the same address, so they are equal after each call.
void TForm1::makeurl()
{
    const QString base = server_->makeurl(args_);
    DevMode = server_->DevMode();
    RootBase = base;
    CatalogueBase = base;
    CoursBase = base;
}

QString TForm1::DecipherSetting(const QString &hex) const
{
    return server_->DecipherSetting(hex);
}

QString TForm1::MakeServerUrl(const QString &path) const
{
    return server_->MakeServerUrl(path);
}

bool TForm1::httpgettext2(const QString &path, QStringList &lines, bool silent)
{
    return server_->httpgettext2(path, lines, silent);
}

bool TForm1::RemoteFileExists(const QString &path)
{
    return server_->RemoteFileExists(path);
}

bool TForm1::ReadRemoteTextFile(const QString &path, QStringList &lines)
{
    return server_->ReadRemoteTextFile(path, lines);
}
