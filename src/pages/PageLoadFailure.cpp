/*
 * Turns a browser load error into a FailedRead, then into French HTML; the other two functions
 * only format the cause that pageLoadFailure() found.
 */
#include "pages/PageLoadFailure.h"

#include <QUrl>

FailedRead pageLoadFailure(int errorCode, const QString &errorText, const QString &failedUrl)
{
    FailedRead failure;
    failure.cause = classifyPageError(errorCode);
    if (!failure.failed())
        return failure;
    const QUrl url(failedUrl);
    failure.what = url.toDisplayString(QUrl::RemoveUserInfo);
    const int port = url.port(url.scheme() == QLatin1String("http") ? 80 : 443);
    failure.detail = QStringLiteral("%1:%2, erreur %3 : %4").arg(url.host()).arg(port).arg(errorCode).arg(errorText);
    return failure;
}

QString pageLoadFailureParagraph(const FailedRead &failure)
{
    const QString text = failureExplanation(QStringLiteral("La page n'a pas pu être chargée"), failure.cause);
    // Escaping comes first, otherwise the inserted <br> tags would show as text.
    return QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
}

QString pageLoadFailureHtml(const FailedRead &failure, const QString &bodyTag)
{
    return QStringLiteral("<html lang=\"fr\"><head><meta charset=\"utf-8\"><title>Page non chargée</title></head>")
           + bodyTag + pageLoadFailureParagraph(failure) + QStringLiteral("</body></html>");
}
