#pragma once
// How quillmere-cipher cuts its standard input into values: UTF-8, LF or CRLF
// line ends, a final line end starting no further value. A byte-order mark at
// the very start is the input's mark; any other U+FEFF belongs to a value.
#include "common/TextRules.h"

#include <QByteArray>
#include <QStringList>

namespace qmtool {

inline QStringList cipherInputLines(const QByteArray &input)
{
    QString text = qm::fileText(input);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(u'\n');
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace qmtool
