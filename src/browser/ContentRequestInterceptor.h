#pragma once
// Requests of the three browsers, before they leave: a page of a main frame
// and the viewer's own fetches ahead (link prefetch) from the content server's
// own origin get its credentials with the first request (no try without them,
// answered 401, then again). No other host ever gets them, although the engine
// keeps a header set here on every redirect, to any host:
// - BrowserPage asks a main frame's redirect to another origin afresh, before
//   it is followed;
// - the engine follows a fetch ahead's redirect before this hook sees it, so
//   only the viewer's own fetches ahead get the credentials: they carry
//   fetchAheadMark() and are made in CORS mode, where a redirect to another
//   origin stops at a preflight that carries nothing. A page's own fetch ahead
//   of the content server goes without them (a hint, which may be answered 401),
//   and one toward another origin is dropped.
// Every other request (pictures, frames, scripts) gets the credentials from the
// engine's own authentication after a 401, which keeps them to their origin.
#include <QWebEngineUrlRequestInterceptor>
#include <functional>

class ContentRequestInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    // Fills user and password for url's origin and says yes, or says no.
    using Credentials = std::function<bool(const QUrl &url, QString &user, QString &password)>;
    explicit ContentRequestInterceptor(Credentials credentials, QObject *parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    // The fragment that marks the viewer's own fetches ahead: random for each
    // run, so that a page does not know it in advance.
    static const QString &fetchAheadMark();

    // "Basic " + base64 of "user:password".
    static QByteArray basicAuthorization(const QString &user, const QString &password);

private:
    Credentials credentials_;
};
