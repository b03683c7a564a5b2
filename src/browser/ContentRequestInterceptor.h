#pragma once
// Requests of the three browsers, before they leave: the content server's own
// origin gets its credentials with the first request (no try without them,
// answered 401, then again), and a fetch ahead says so in the header servers
// know it by. No other host ever gets the credentials.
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
