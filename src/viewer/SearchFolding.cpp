#include "viewer/SearchFolding.h"

#include <array>
#include <string>
#include <vector>

namespace searchfolding {

namespace {
// The folding of a piece of text, by the book: compatibility decomposition
// (NFKD), marks dropped, apostrophes made spaces, ligatures spelled out, case
// folded. Slow (a normalisation and two strings made a call).
QString foldByTheBook(const QString &text)
{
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

// The book's folding of a text is that of each of its characters, one after
// the other (the decomposition works character by character, and the only
// characters it reorders are marks, which are dropped): so each character is
// folded on its own, from a table made once for the blocks that French text
// is written in, by the book for any other.
class CharFolding {
public:
    static const CharFolding &instance()
    {
        static const CharFolding table; // made once, thread-safe
        return table;
    }
    // The folded form of the character at text[at], which is not ASCII; at
    // moves past it (two units for a surrogate pair). spare holds a form made
    // by the book.
    QStringView of(QStringView text, qsizetype &at, QString &spare) const
    {
        const char16_t u = text[at].unicode();
        for (const Block &b : blocks_) {
            if (u >= b.from && u < b.to) {
                ++at;
                return b.folded[u - b.from];
            }
        }
        const qsizetype units =
            QChar::isHighSurrogate(u) && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2 : 1;
        spare = foldByTheBook(text.mid(at, units).toString());
        at += units;
        return spare;
    }

private:
    struct Block {
        char16_t from;
        char16_t to;
        std::vector<QString> folded;
    };
    // Latin-1, the Latin extensions, the combining accents, the typographic
    // punctuation (apostrophes, dashes, spaces).
    std::array<Block, 3> blocks_{{{0x80, 0x250, {}}, {0x300, 0x370, {}}, {0x2000, 0x2070, {}}}};

    CharFolding()
    {
        for (Block &b : blocks_)
            for (char16_t u = b.from; u < b.to; ++u)
                b.folded.push_back(foldByTheBook(QString(QChar(u))));
    }
};

inline bool isAsciiLetterOrDigit(char16_t u)
{
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

inline char16_t asciiLower(char16_t u)
{
    return u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
}

// Hands each character of text's folding to onChar, in order.
template <typename OnChar>
void forEachFoldedChar(QStringView text, OnChar &&onChar)
{
    const CharFolding &table = CharFolding::instance();
    QString spare;
    for (qsizetype at = 0; at < text.size();) {
        const char16_t u = text[at].unicode();
        if (u < 0x80) {
            onChar(QChar(u == u'\'' ? u' ' : asciiLower(u)));
            ++at;
            continue;
        }
        for (const QChar c : table.of(text, at, spare))
            onChar(c);
    }
}

void appendUtf8(std::string &out, char16_t u) // u: not a surrogate
{
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}
} // namespace

QString fold(const QString &text)
{
    QString out;
    out.reserve(text.size());
    forEachFoldedChar(text, [&out](QChar c) { out += c; });
    return out;
}

void forEachFoldedWord(QStringView text, const std::function<void(std::string_view)> &onWord)
{
    std::string word;
    forEachFoldedChar(text, [&](QChar c) {
        const char16_t u = c.unicode();
        if (u < 0x80 ? isAsciiLetterOrDigit(u) : c.isLetterOrNumber()) {
            appendUtf8(word, u);
        } else if (!word.empty()) {
            onWord(word);
            word.clear(); // keeps its room
        }
    });
    if (!word.empty())
        onWord(word);
}

QStringList foldedWords(const QString &text)
{
    QStringList words;
    forEachFoldedWord(text, [&words](std::string_view w) { words << QString::fromUtf8(w.data(), qsizetype(w.size())); });
    return words;
}

} // namespace searchfolding
