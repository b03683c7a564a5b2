#include "viewer/FetchAheadLink.h"

#include "browser/ContentRequestInterceptor.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace fetchahead {

QString linkFunction()
{
    const QString mark = QString::fromUtf8(
        QJsonDocument(QJsonArray{ContentRequestInterceptor::fetchAheadMark()}).toJson(QJsonDocument::Compact));
    // The fragment is not sent, and the engine's cache keys ignore it: the
    // navigation that follows finds the answer.
    return QStringLiteral("function ahead(u) {"
                          " var at = document.head || document.documentElement; if (!at) return;"
                          " var a; try { a = new URL(u, location.href); } catch (e) { return; }"
                          " a.hash = %1[0];"
                          " var l = document.createElement('link'); l.rel = 'prefetch'; l.crossOrigin = 'anonymous';"
                          " l.href = a.href; at.appendChild(l);"
                          "}\n")
        .arg(mark);
}

} // namespace fetchahead
