#pragma once
// Small text rules shared by every reader of the program's files.
#include <QByteArray>
#include <QString>

namespace qm {

// UTF-8 bytes as text, every U+FEFF kept as the character it is (QString::fromUtf8
// silently drops one at the start).
QString utf8Text(const QByteArray &bytes);
// A file's bytes as text: a byte-order mark at the very start is the file's mark
// and is dropped; any other U+FEFF, a second one at the start included, is a character.
QString fileText(const QByteArray &bytes);

// Upper-cases the ASCII letters a..z only, whatever the locale.
QString asciiUpper(const QString &s);
// Compares two names with ASCII letters folded, other characters exactly.
bool asciiEqualsIgnoreCase(const QString &a, const QString &b);

// Line files: the value is the text after the first "=", or the whole line.
QString valuePart(const QString &line);
// The title is the value's text before its first ";", or the whole value.
QString titlePart(const QString &value);
// The target is the value's text after its first ";", or the whole value.
QString targetPart(const QString &value);
// The text after the last "/", "\" or ":" of an address (the whole address when it has none).
QString fileNamePart(const QString &address);
// The extension of a name: from its last "." (dot included) to the end; empty without a dot.
QString extensionPart(const QString &name);

// A decimal 32-bit integer as the run-time library reads it: optional spaces before,
// an optional sign, digits only. Anything else raises EConvertError
// ("\"<text>\" is an invalid integer").
int strToInt(const QString &text);
// Same rule; returns false instead of raising.
bool tryStrToInt(const QString &text, int &out);

} // namespace qm
