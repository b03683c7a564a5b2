/*
 * Turns a page's raw HTML into one line of searchable words. The bytes are decoded to text, unseen
 * elements are cut, alt texts are lifted out of their tags, the remaining tags become spaces, and
 * character references are decoded last. The order matters, since the earlier steps need the
 * markup still in place.
 */
#include "viewer/PageText.h"

#include <QRegularExpression>
#include <QStringConverter>
#include <QStringDecoder>

namespace pagetext {

namespace {
QString decoded(const QByteArray &html)
{
    static const QRegularExpression charset(QStringLiteral(R"(<meta[^>]+charset=["']?([\w-]+))"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Latin-1 gives one character a byte, so the pattern can run before the encoding is known.
    const QString head = QString::fromLatin1(html.left(2048));
    if (const auto m = charset.match(head); m.hasMatch()) {
        QStringDecoder decoder(m.captured(1).toLatin1().constData());
        // An unknown charset name gives an invalid decoder; the page then goes on to the UTF-8
        // attempt.
        if (decoder.isValid())
            return decoder.decode(html);
    }
    // Stateless makes a sequence cut off at the end count as an error. decode() is lazy, so
    // hasError() means something only once the result is stored in a QString.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(html);
    if (!utf8.hasError())
        return text;
    QStringDecoder latin(QStringConverter::Latin1);
    return latin.decode(html);
}

QString entitiesDecoded(const QString &text)
{
    static const QRegularExpression reference(QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,8});"));
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QStringLiteral(" ")},
        {QStringLiteral("eacute"), QStringLiteral("é")}, {QStringLiteral("egrave"), QStringLiteral("è")},
        {QStringLiteral("ecirc"), QStringLiteral("ê")}, {QStringLiteral("agrave"), QStringLiteral("à")},
        {QStringLiteral("acirc"), QStringLiteral("â")}, {QStringLiteral("ccedil"), QStringLiteral("ç")},
        {QStringLiteral("ocirc"), QStringLiteral("ô")}, {QStringLiteral("ucirc"), QStringLiteral("û")},
        {QStringLiteral("ugrave"), QStringLiteral("ù")}, {QStringLiteral("icirc"), QStringLiteral("î")},
        {QStringLiteral("iuml"), QStringLiteral("ï")},  {QStringLiteral("euml"), QStringLiteral("ë")},
        {QStringLiteral("oelig"), QStringLiteral("œ")}, {QStringLiteral("Eacute"), QStringLiteral("É")},
        {QStringLiteral("rsquo"), QStringLiteral("’")}, {QStringLiteral("laquo"), QStringLiteral("«")},
        {QStringLiteral("raquo"), QStringLiteral("»")},
    };
    QString out;
    qsizetype at = 0;
    // One pass, so replaced text is not decoded again: &amp;lt; gives &lt; and stops there.
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(text).mid(at, m.capturedStart() - at);
        const QString name = m.captured(1);
        // A reference that is unknown or names no valid character stays as written.
        QString replacement = m.captured(0);
        if (name.startsWith(u'#')) {
            bool ok = false;
            const bool hex = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X');
            const uint code = (hex ? name.mid(2) : name.mid(1)).toUInt(&ok, hex ? 16 : 10);
            // Zero, surrogates and values over 0x10FFFF are refused: &#xD800; stays as it is,
            // while &#233; and &#xE9; both give é.
            if (ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) {
                const char32_t character = code;
                replacement = QString::fromUcs4(&character, 1);
            }
        } else if (const auto known = named.constFind(name); known != named.constEnd()) {
            replacement = known.value();
        }
        out += replacement;
        at = m.capturedEnd();
    }
    out += QStringView(text).mid(at);
    return out;
}
} // namespace

QString wordsOf(const QByteArray &html)
{
    QString text = decoded(html);
    static const QRegularExpression hidden(
        QStringLiteral(R"(<!--.*?-->|<(script|style|noscript|template)\b[^>]*>.*?</\1\s*>|<head\b[^>]*>.*?</head\s*>)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // Goes first, so that alt texts inside scripts or comments are not taken for the page's own.
    text.remove(hidden);
    // A picture's alt text stands where the picture is.
    static const QRegularExpression picture(QStringLiteral(R"re(<img\b[^>]*?\balt\s*=\s*("([^"]*)"|'([^']*)')[^>]*>)re"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Only one of groups 2 and 3 matches, by the quote used; the other inserts nothing.
    text.replace(picture, QStringLiteral(" \\2\\3 "));
    static const QRegularExpression tag(QStringLiteral(R"(<[^>]*>)"));
    text.replace(tag, QStringLiteral(" "));
    // Decoded after the tags are gone: a written &lt;b&gt; is text the reader sees, and would
    // otherwise be cut as a tag.
    return entitiesDecoded(text).simplified();
}

} // namespace pagetext
