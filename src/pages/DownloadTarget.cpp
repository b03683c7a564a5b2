#include "pages/DownloadTarget.h"

namespace qm {

namespace {

constexpr int MaxNameBytes = 200; // leaves room for " (n)" and the engine's temporary suffix

// Splits "name.ext" into "name" and ".ext"; a name without a dot has no extension.
void splitExtension(const QString &fileName, QString &base, QString &ext)
{
    const int dot = fileName.lastIndexOf(u'.');
    if (dot <= 0) {
        base = fileName;
        ext.clear();
        return;
    }
    base = fileName.left(dot);
    ext = fileName.mid(dot);
}

QString shortenToBytes(QString text, int maxBytes)
{
    while (!text.isEmpty() && text.toUtf8().size() > maxBytes) {
        text.chop(1);
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

} // namespace

QString safeDownloadFileName(const QString &suggestedName)
{
    QString name = suggestedName;
    const int cut = qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (cut >= 0)
        name = name.mid(cut + 1);
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : std::as_const(name))
        if (c.category() != QChar::Other_Control)
            clean.append(c);
    clean = clean.trimmed();
    int lead = 0;
    while (lead < clean.size() && clean.at(lead) == u'.')
        ++lead;
    clean = clean.mid(lead).trimmed();
    if (clean.toUtf8().size() > MaxNameBytes) {
        QString base, ext;
        splitExtension(clean, base, ext);
        if (ext.toUtf8().size() > MaxNameBytes / 2)
            ext.clear();
        clean = shortenToBytes(base, MaxNameBytes - int(ext.toUtf8().size())).trimmed() + ext;
    }
    return clean.isEmpty() ? DefaultDownloadName : clean;
}

QString joinDownloadPath(const QString &folder, const QString &fileName)
{
    if (folder.isEmpty())
        return fileName;
    if (folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder + fileName;
    return folder + u'/' + fileName;
}

QString uniqueDownloadPath(const QString &folder, const QString &fileName,
                           const std::function<bool(const QString &path)> &taken)
{
    QString path = joinDownloadPath(folder, fileName);
    if (!taken(path))
        return path;
    QString base, ext;
    splitExtension(fileName, base, ext);
    for (int n = 1;; ++n) {
        path = joinDownloadPath(folder, QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(ext));
        if (!taken(path))
            return path;
    }
}

} // namespace qm
