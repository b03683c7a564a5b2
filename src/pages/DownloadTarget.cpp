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

int utf8Bytes(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The longest start of text that takes at most maxBytes in UTF-8, never cutting a
// surrogate pair; one walk over the text.
QString shortenToBytes(const QString &text, int maxBytes)
{
    qsizetype end = 0;
    int bytes = 0;
    while (end < text.size()) {
        qsizetype next = end + 1;
        char32_t c = text.at(end).unicode();
        if (text.at(end).isHighSurrogate() && next < text.size() && text.at(next).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(end), text.at(next));
            ++next;
        }
        bytes += utf8Bytes(c);
        if (bytes > maxBytes)
            break;
        end = next;
    }
    return text.left(end);
}

bool isBlankOrDot(QChar c)
{
    return c == u'.' || c.isSpace();
}

// No leading dots or spaces in any mix (". .bashrc" would otherwise become a
// hidden file), no trailing spaces.
QString trimDotsAndSpaces(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && isBlankOrDot(text.at(start)))
        ++start;
    return text.mid(start).trimmed();
}

// One application of the rule; safeDownloadFileName repeats it until nothing changes.
QString safeNameStep(const QString &suggestedName)
{
    QString name = suggestedName;
    const qsizetype cut = qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (cut >= 0)
        name = name.mid(cut + 1);
    QString clean;
    clean.reserve(name.size());
    for (const QChar c : std::as_const(name))
        if (c.category() != QChar::Other_Control)
            clean.append(c);
    clean = trimDotsAndSpaces(clean);
    if (shortenToBytes(clean, MaxNameBytes).size() < clean.size()) {
        QString base, ext;
        splitExtension(clean, base, ext);
        if (shortenToBytes(ext, MaxNameBytes / 2).size() < ext.size())
            ext.clear();
        clean = trimDotsAndSpaces(shortenToBytes(base, MaxNameBytes - int(ext.toUtf8().size())) + ext);
    }
    return clean;
}

} // namespace

QString safeDownloadFileName(const QString &suggestedName)
{
    QString name = safeNameStep(suggestedName);
    // Each step only removes characters, so this ends; in practice after one more step.
    for (QString next = safeNameStep(name); next != name; next = safeNameStep(name))
        name = next;
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return DefaultDownloadName;
    return name;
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
