#include "course/Twofish.h"

#include "common/Gcrypt.h"

#include "common/DeploymentSettings.h"

#include <gcrypt.h>
#include <mutex>

namespace qm {

namespace {

constexpr int kBlock = 16;

QByteArray runCipher(const QByteArray &key16, const QByteArray &block16, bool encipher)
{
    if (key16.size() != kBlock || block16.size() != kBlock || !gcryptReady())
        return QByteArray();
    gcry_cipher_hd_t handle = nullptr;
    // Fails in FIPS mode (Twofish is not an approved cipher): reported as an empty result.
    gcry_error_t err = gcry_cipher_open(&handle, GCRY_CIPHER_TWOFISH128, GCRY_CIPHER_MODE_ECB, 0);
    if (!err)
        err = gcry_cipher_setkey(handle, key16.constData(), kBlock);
    QByteArray out(kBlock, '\0');
    if (!err) {
        err = encipher ? gcry_cipher_encrypt(handle, out.data(), kBlock, block16.constData(), kBlock)
                       : gcry_cipher_decrypt(handle, out.data(), kBlock, block16.constData(), kBlock);
    }
    if (handle)
        gcry_cipher_close(handle);
    return err ? QByteArray() : out;
}

} // namespace

QByteArray keyFromHex(const QString &hex)
{
    if (!isCipherHex(hex))
        return QByteArray();
    return QByteArray::fromHex(hex.toLatin1());
}

QString toUpperHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex()).toUpper();
}

QByteArray twofishEncipherBlock(const QByteArray &key16, const QByteArray &block16)
{
    return runCipher(key16, block16, true);
}

QByteArray twofishDecipherBlock(const QByteArray &key16, const QByteArray &block16)
{
    return runCipher(key16, block16, false);
}

QString DecipherSetting(const QString &hex, const QByteArray &key16)
{
    if (!isCipherHex(hex))
        return QString();
    QByteArray clear = twofishDecipherBlock(key16, QByteArray::fromHex(hex.toLatin1()));
    clear.replace('\0', QByteArray());
    return QString::fromUtf8(clear);
}

QString EncipherSetting(const QString &text, const QByteArray &key16, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return QString();
    };
    if (key16.size() != kBlock)
        return fail(QStringLiteral("la clé doit faire 16 octets (32 chiffres hexadécimaux)"));
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return fail(QStringLiteral("valeur vide"));
    if (bytes.contains('\0'))
        return fail(QStringLiteral("valeur contenant un caractère nul"));
    if (bytes.size() > kBlock)
        return fail(QStringLiteral("valeur trop longue : %1 octets en UTF-8, 16 au plus").arg(bytes.size()));
    // Deciphering reads the bytes as UTF-8 text, which takes a leading U+FEFF for a
    // byte-order mark and drops it: such a value would not come back as typed.
    if (text.startsWith(QChar(0xFEFF)))
        return fail(QStringLiteral("valeur commençant par le caractère U+FEFF (marque d'ordre des octets), "
                                   "qui serait perdu au déchiffrement"));
    QByteArray block = bytes;
    block.append(QByteArray(kBlock - bytes.size(), '\0'));
    const QByteArray out = twofishEncipherBlock(key16, block);
    if (out.isEmpty())
        return fail(QStringLiteral("chiffrement Twofish indisponible (libgcrypt)"));
    // Whatever else could change on the way back (a character UTF-8 cannot hold):
    // only a value that deciphers to itself is given out.
    if (DecipherSetting(toUpperHex(out), key16) != text)
        return fail(QStringLiteral("valeur qui ne se déchiffrerait pas à l'identique"));
    if (error)
        error->clear();
    return toUpperHex(out);
}

} // namespace qm
