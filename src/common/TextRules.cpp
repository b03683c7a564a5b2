#include "common/TextRules.h"

#include "common/Errors.h"

#include <QStringDecoder>

namespace qm {

QString utf8Text(const QByteArray &bytes)
{
    // Stateless: an incomplete character at the end becomes U+FFFD instead of
    // being held back for more bytes that never come.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return decoder.decode(bytes);
}

QString fileText(const QByteArray &bytes)
{
    return utf8Text(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
}

QString asciiUpper(const QString &s)
{
    QString out = s;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'z')
            c = QChar(char16_t(u - (u'a' - u'A')));
    }
    return out;
}

bool asciiEqualsIgnoreCase(const QString &a, const QString &b)
{
    return a.size() == b.size() && asciiUpper(a) == asciiUpper(b);
}

QString valuePart(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    return eq < 0 ? line : line.mid(eq + 1);
}

QString titlePart(const QString &value)
{
    const qsizetype semi = value.indexOf(u';');
    return semi < 0 ? value : value.left(semi);
}

QString targetPart(const QString &value)
{
    const qsizetype semi = value.indexOf(u';');
    return semi < 0 ? value : value.mid(semi + 1);
}

QString fileNamePart(const QString &address)
{
    qsizetype cut = -1;
    for (qsizetype i = address.size() - 1; i >= 0; --i) {
        const QChar c = address.at(i);
        if (c == u'/' || c == u'\\' || c == u':') {
            cut = i;
            break;
        }
    }
    return address.mid(cut + 1);
}

QString extensionPart(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

bool tryStrToInt(const QString &text, int &out)
{
    qsizetype i = 0;
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    if (i >= text.size())
        return false;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < u'0' || u > u'9')
            return false;
        value = value * 10 + (u - u'0');
        if (value > qint64(2147483648LL))
            return false;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL || value < -2147483648LL)
        return false;
    out = int(value);
    return true;
}

int strToInt(const QString &text)
{
    int v = 0;
    if (!tryStrToInt(text, v))
        throw EConvertError(QStringLiteral("\"%1\" is an invalid integer").arg(text));
    return v;
}

} // namespace qm
