#include "viewer/SearchFolding.h"

namespace searchfolding {

QString fold(const QString &text)
{
    // Most words are plain ASCII: nothing to decompose.
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80 || c == u'\'') {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLower();
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        switch (c.category()) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            continue;
        default:
            break;
        }
        const char16_t u = c.unicode();
        if (u == u'\'' || u == u'\u2019' || u == u'\u02BC' || u == u'\u2018')
            out += u' ';
        else if (u == u'œ' || u == u'Œ')
            out += QLatin1String("oe");
        else if (u == u'æ' || u == u'Æ')
            out += QLatin1String("ae");
        else if (u == u'ß')
            out += QLatin1String("ss");
        else
            out += c;
    }
    return out.toCaseFolded();
}

QStringList foldedWords(const QString &text)
{
    QStringList words;
    QString word;
    for (const QChar c : fold(text)) {
        if (c.isLetterOrNumber()) {
            word += c;
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

} // namespace searchfolding
