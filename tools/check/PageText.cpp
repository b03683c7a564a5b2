/*
 * Takes the words a reader would see out of an HTML or SVG page. pageText decodes the bytes, then
 * goes through the text once from left to right: references are decoded, tags are dropped or
 * become a space, hidden elements are skipped, and pictures give their alternative text. The
 * helpers share one convention: they take an index into the text and give back the index where
 * reading goes on, which is past the start even for broken markup, so the loop comes to an end.
 */
#include "PageText.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <iterator>

namespace qmcheck {

namespace {

// HTML's Latin-1 entities, U+00A0 to U+00FF in order: the accented letters of French pages.
const char *const kLatin1Entities[] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
// A name's place in the table gives its character: "eacute" is at index 73, and 0xA0 + 73 is 0xE9,
// é. A name left out would shift all those after it, which this count catches.
static_assert(std::size(kLatin1Entities) == 96, "one name for each of U+00A0..U+00FF");

const QHash<QString, char32_t> &entities()
{
    // Built at the first call and kept. The names are case-sensitive, as "Eacute" and "eacute" are
    // different letters, so they must not be folded before the lookup.
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> t{
            {"amp", U'&'},       {"lt", U'<'},        {"gt", U'>'},        {"quot", U'"'},      {"apos", U'\''},
            {"OElig", 0x152},    {"oelig", 0x153},    {"Scaron", 0x160},   {"scaron", 0x161},   {"Yuml", 0x178},
            {"ensp", 0x2002},    {"emsp", 0x2003},    {"thinsp", 0x2009},  {"zwnj", 0x200C},    {"zwj", 0x200D},
            {"ndash", 0x2013},   {"mdash", 0x2014},   {"lsquo", 0x2018},   {"rsquo", 0x2019},   {"sbquo", 0x201A},
            {"ldquo", 0x201C},   {"rdquo", 0x201D},   {"bdquo", 0x201E},   {"dagger", 0x2020},  {"bull", 0x2022},
            {"hellip", 0x2026},  {"permil", 0x2030},  {"prime", 0x2032},   {"lsaquo", 0x2039},  {"rsaquo", 0x203A},
            {"euro", 0x20AC},    {"trade", 0x2122},   {"larr", 0x2190},    {"rarr", 0x2192},    {"minus", 0x2212},
        };
        for (int i = 0; i < int(std::size(kLatin1Entities)); ++i)
            t.insert(QString::fromLatin1(kLatin1Entities[i]), char32_t(0xA0 + i));
        return t;
    }();
    return table;
}

// Elements whose content is never shown as text.
const QSet<QString> kHiddenContent{"script", "style", "title", "template", "noscript"};
// Elements inside a line of text: their tags do not part words ("<b>S</b>écurité").
const QSet<QString> kInline{"a",    "abbr", "b",    "bdi",  "bdo",    "big",    "cite", "code", "data", "del",
                            "dfn",  "em",   "font", "i",    "ins",    "kbd",    "mark", "q",    "s",    "samp",
                            "small", "span", "strike", "strong", "sub", "sup", "time", "tt",   "u",    "var",
                            "wbr",  "tspan", "label"};
// Elements whose alternative text stands for a picture.
const QSet<QString> kPictures{"img", "area", "input"};

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':' || c == u'.';
}

void appendCodePoint(QString &out, char32_t cp)
{
    // Zero, surrogates and numbers past the end of Unicode are not characters a page can refer to;
    // the replacement character takes their place, so the output stays valid.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    out += QString::fromUcs4(&cp, 1);
}

// Reads "&...;" at s[i] (s[i] is "&") into out; returns the index after it. An
// unknown or unfinished reference stays as it is written.
qsizetype readReference(const QString &s, qsizetype i, QString &out)
{
    const qsizetype semicolon = s.indexOf(u';', i + 1);
    // A semicolon more than 32 characters away belongs to the text, not to this "&". Then just the
    // "&" is consumed, and the caller reads what follows as ordinary text.
    if (semicolon < 0 || semicolon - i > 32) {
        out += u'&';
        return i + 1;
    }
    const QString body = s.mid(i + 1, semicolon - i - 1);
    if (body.startsWith(u'#')) {
        // "&#233;" and "&#xE9;" both give é. ok stays false for no digits, stray letters or a
        // number too big for uint, and the "&" is then kept as written.
        bool ok = false;
        const bool hex = body.size() > 1 && (body.at(1) == u'x' || body.at(1) == u'X');
        const uint cp = hex ? body.mid(2).toUInt(&ok, 16) : body.mid(1).toUInt(&ok, 10);
        if (ok) {
            appendCodePoint(out, cp);
            return semicolon + 1;
        }
    } else if (const auto it = entities().constFind(body); it != entities().constEnd()) {
        appendCodePoint(out, it.value());
        return semicolon + 1;
    }
    out += u'&';
    return i + 1;
}

QString decodeReferences(const QString &s)
{
    // Goes over the text once and does not read its own output again: "&amp;lt;" becomes "&lt;"
    // and not "<".
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        if (s.at(i) == u'&') {
            i = readReference(s, i, out);
        } else {
            out += s.at(i);
            ++i;
        }
    }
    return out;
}

struct Tag {
    QString name; // lower case
    bool end = false;
    QHash<QString, QString> attributes; // names in lower case, values decoded
    qsizetype next = 0;                 // index after the tag's ">"
};

// Reads a tag at s[i] ("<" followed by a letter, or "</" and a letter).
Tag readTag(const QString &s, qsizetype i)
{
    Tag tag;
    i += 1;
    // The caller has made sure that a letter follows, so s.at(i) is in range and the name is not
    // empty.
    if (s.at(i) == u'/') {
        tag.end = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < s.size() && isNameChar(s.at(i)))
        ++i;
    tag.name = s.mid(nameStart, i - nameStart).toLower();
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c == u'>') {
            ++i;
            break;
        }
        // A slash counts as a space between attributes, so "<br/>" gives the name br and no
        // attribute.
        if (c.isSpace() || c == u'/') {
            ++i;
            continue;
        }
        const qsizetype attrStart = i;
        while (i < s.size() && !s.at(i).isSpace() && s.at(i) != u'=' && s.at(i) != u'>' && s.at(i) != u'/')
            ++i;
        const QString attr = s.mid(attrStart, i - attrStart).toLower();
        // Nothing was consumed, so without a step forward the loop would stay on this character
        // for good.
        if (i == attrStart) { // a lone "=" or quote: step over it
            ++i;
            continue;
        }
        // Allows spaces around the "=", as in alt = "x". When no "=" follows, the attribute keeps
        // an empty value and the next word starts another one.
        while (i < s.size() && s.at(i).isSpace())
            ++i;
        QString value;
        if (i < s.size() && s.at(i) == u'=') {
            ++i;
            while (i < s.size() && s.at(i).isSpace())
                ++i;
            if (i < s.size() && (s.at(i) == u'"' || s.at(i) == u'\'')) {
                const QChar quote = s.at(i);
                // A quote that is not closed takes the rest of the text as its value, and the tag
                // ends with the text.
                const qsizetype close = s.indexOf(quote, i + 1);
                const qsizetype end = close < 0 ? s.size() : close;
                value = s.mid(i + 1, end - i - 1);
                i = close < 0 ? s.size() : close + 1;
            } else {
                const qsizetype valueStart = i;
                // A slash does not end an unquoted value, so href=a/b.htm is kept whole.
                while (i < s.size() && !s.at(i).isSpace() && s.at(i) != u'>')
                    ++i;
                value = s.mid(valueStart, i - valueStart);
            }
        }
        // The first of two attributes with the same name wins, as in browsers.
        if (!tag.attributes.contains(attr))
            tag.attributes.insert(attr, decodeReferences(value));
    }
    tag.next = i;
    return tag;
}

// The index after "</name ...>" from i on (the end of the text when it never closes).
qsizetype skipRawText(const QString &s, qsizetype i, const QString &name)
{
    const QString close = QStringLiteral("</") + name;
    for (;;) {
        const qsizetype at = s.indexOf(close, i, Qt::CaseInsensitive);
        if (at < 0)
            return s.size();
        const qsizetype after = at + close.size();
        // The name has to end here: inside a script element, "</scripted>" does not close it, and
        // the search goes on after it.
        if (after >= s.size() || !isNameChar(s.at(after))) {
            const qsizetype gt = s.indexOf(u'>', after);
            return gt < 0 ? s.size() : gt + 1;
        }
        i = after;
    }
}

QString decodePage(const QByteArray &html)
{
    // Qt looks for a byte order mark or a charset declared in the page. When that gives no usable
    // decoder, the page is read as UTF-8.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(html);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(html);
}

} // namespace

// Spaces mark where words part and are not squeezed: "<p>S<b>é</b>cu</p><p>x" gives " Sécu  x",
// with no break at the inline tag and two spaces between the paragraphs.
QString pageText(const QByteArray &html)
{
    const QString s = decodePage(html);
    QString out;
    out.reserve(s.size() / 2);
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s.at(i);
        if (c == u'&') {
            i = readReference(s, i, out);
            continue;
        }
        // A "<" at the very end is kept as text, which also makes the look at the next character
        // below valid.
        if (c != u'<' || i + 1 >= s.size()) {
            out += c;
            ++i;
            continue;
        }
        const QChar next = s.at(i + 1);
        // Comments and CDATA are tested before the general "<!" case, which stops at the first ">"
        // and would let the rest of a comment holding one through as text.
        if (s.mid(i, 4) == QStringLiteral("<!--")) {
            const qsizetype end = s.indexOf(QStringLiteral("-->"), i + 4);
            i = end < 0 ? s.size() : end + 3;
            out += u' ';
            continue;
        }
        if (s.mid(i, 9) == QStringLiteral("<![CDATA[")) { // SVG's text may come wrapped so
            const qsizetype end = s.indexOf(QStringLiteral("]]>"), i + 9);
            // Copied without decoding, because references have no meaning inside CDATA: "&amp;"
            // stays as it is.
            out += s.mid(i + 9, (end < 0 ? s.size() : end) - i - 9);
            i = end < 0 ? s.size() : end + 3;
            continue;
        }
        if (next == u'!' || next == u'?') { // doctype, processing instruction
            const qsizetype end = s.indexOf(u'>', i);
            i = end < 0 ? s.size() : end + 1;
            continue;
        }
        const bool endTag = next == u'/' && i + 2 < s.size() && s.at(i + 2).isLetter();
        if (!next.isLetter() && !endTag) { // a "<" of the text itself
            out += c;
            ++i;
            continue;
        }
        const Tag tag = readTag(s, i);
        i = tag.next;
        // Applies to end tags too, so "a</td><td>b" does not run together as "ab".
        if (!kInline.contains(tag.name))
            out += u' ';
        // Left before the hidden elements are looked at, so that a stray "</script>" does not make
        // the text after it disappear.
        if (tag.end)
            continue;
        if (kHiddenContent.contains(tag.name)) {
            i = skipRawText(s, i, tag.name);
            continue;
        }
        if (kPictures.contains(tag.name)) {
            // An input counts as a picture only with type="image", compared without regard to
            // case; the alt of other inputs is ignored. A picture without alt adds just spaces.
            const bool picture = tag.name != QLatin1String("input")
                                 || tag.attributes.value(QStringLiteral("type")).toLower() == QLatin1String("image");
            if (picture)
                out += u' ' + tag.attributes.value(QStringLiteral("alt")) + u' ';
        }
    }
    return out;
}

} // namespace qmcheck
