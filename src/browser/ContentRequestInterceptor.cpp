#include "browser/ContentRequestInterceptor.h"

#include <QRandomGenerator>

ContentRequestInterceptor::ContentRequestInterceptor(Credentials credentials, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent), credentials_(std::move(credentials))
{
}

const QString &ContentRequestInterceptor::fetchAheadMark()
{
    static const QString mark =
        QStringLiteral("qm-ahead-") + QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
    return mark;
}

QByteArray ContentRequestInterceptor::basicAuthorization(const QString &user, const QString &password)
{
    return "Basic " + (user + u':' + password).toUtf8().toBase64();
}

void ContentRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    // The engine keeps a header set here on every redirect that follows, to any host.
    const auto type = info.resourceType();
    const bool page = type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    const bool ahead = type == QWebEngineUrlRequestInfo::ResourceTypePrefetch;
    if (!page && !ahead)
        return; // the engine's own authentication, which keeps the credentials to their origin
    QString user, password;
    const bool content = credentials_ && credentials_(info.requestUrl(), user, password);
    if (!content) {
        if (ahead)
            info.block(true); // a fetch ahead off the content server: only a hint, dropped
        return;
    }
    if (page || info.requestUrl().fragment() == fetchAheadMark())
        info.setHttpHeader("Authorization", basicAuthorization(user, password));
}
