#pragma once
// Twofish-128, one block in ECB mode, over libgcrypt: how the content server's
// name and credentials are kept enciphered in the deployment settings.
#include <QByteArray>
#include <QString>

#include "common/Gcrypt.h"

namespace qm {

// Initialises libgcrypt once for the whole process (safe from any thread).
// False when the library cannot be used; every cipher call then fails.

// 32 hexadecimal digits (either case) to the 16 key bytes; empty when the text is not exactly that.
QByteArray keyFromHex(const QString &hex);
// Bytes to upper-case hexadecimal, two digits a byte.
QString toUpperHex(const QByteArray &bytes);

// One 16-byte block under a 16-byte key. Empty on any failure (wrong sizes, library refusing the cipher).
QByteArray twofishEncipherBlock(const QByteArray &key16, const QByteArray &block16);
QByteArray twofishDecipherBlock(const QByteArray &key16, const QByteArray &block16);

// A stored server value to clear text: the 32 hex digits are one block, deciphered
// under key16; every zero byte of the result is dropped wherever it stands and the
// rest read as UTF-8. A value that is not exactly 32 hex digits never reaches the
// cipher: the result is empty, as it is for a key that is not 16 bytes.
QString DecipherSetting(const QString &hex, const QByteArray &key16);

// The reverse, for the deployer's tool: the UTF-8 bytes of text, zero padded to
// 16, enciphered, as 32 upper-case hex digits. A text that is empty, holds a zero
// character, is longer than 16 bytes or begins with U+FEFF cannot come back
// unchanged and is refused (as is any text that would not decipher to itself):
// the result is empty and *error (when given) says why.
QString EncipherSetting(const QString &text, const QByteArray &key16, QString *error = nullptr);

} // namespace qm
