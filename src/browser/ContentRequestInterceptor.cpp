#include "browser/ContentRequestInterceptor.h"

ContentRequestInterceptor::ContentRequestInterceptor(Credentials credentials, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent), credentials_(std::move(credentials))
{
}

QByteArray ContentRequestInterceptor::basicAuthorization(const QString &user, const QString &password)
{
    return "Basic " + (user + u':' + password).toUtf8().toBase64();
}

void ContentRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    QString user, password;
    if (credentials_ && credentials_(info.requestUrl(), user, password))
        info.setHttpHeader("Authorization", basicAuthorization(user, password));
}
