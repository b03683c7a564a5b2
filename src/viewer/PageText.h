#pragma once
// The words a reader sees on a page slide, for the course search: the text
// of its body and its pictures' alt text; scripts, styles and markup left out,
// character references decoded, whitespace folded to single spaces. Decoded
// as the page's <meta> charset says, else as UTF-8 when it is valid UTF-8,
// else as Windows-1252.
#include <QByteArray>
#include <QString>

namespace pagetext {

QString wordsOf(const QByteArray &html);

} // namespace pagetext
