#pragma once
// Requests of the three browsers, before they leave: a page of a main frame
// and a fetch ahead (link prefetch) from the content server's own origin get
// its credentials with the first request (no try without them, answered 401,
// then again). No other host ever gets them, although the engine keeps a header
// set here on every redirect, to any host: BrowserPage asks a main frame's
// redirect to another origin afresh, and a fetch ahead toward another origin is
// dropped (this catches a redirected one before it leaves; fetches ahead are
// only hints). Every other request (pictures, frames, scripts) gets the
// credentials from the engine's own authentication after a 401, which keeps
// them to their origin.
#include <QWebEngineUrlRequestInterceptor>
#include <functional>

class ContentRequestInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    // Fills user and password for url's origin and says yes, or says no.
    using Credentials = std::function<bool(const QUrl &url, QString &user, QString &password)>;
    explicit ContentRequestInterceptor(Credentials credentials, QObject *parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    // "Basic " + base64 of "user:password".
    static QByteArray basicAuthorization(const QString &user, const QString &password);

private:
    Credentials credentials_;
};
