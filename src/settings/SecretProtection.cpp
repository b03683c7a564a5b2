/*
 * Encrypts a text with AES-256-GCM under a 32-byte key kept in a file of the user's, and decrypts
 * it again. protect() reads the key, creating it when absent, and returns Mark followed by the
 * base64 of nonce, ciphertext and tag; unprotect() takes that apart and hands back text without
 * Mark unchanged. Both get the key through readKey(), which checks the file before using its
 * bytes, and both set up the cipher through Gcm. Failures come back as a status with a French
 * detail.
 */
#include "settings/SecretProtection.h"

#include "common/Gcrypt.h"
#include "common/TextRules.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gcrypt.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int KeySize = 32;
constexpr int NonceSize = 12;
constexpr int TagSize = 16;
// Authenticated with each value but not stored in it. Changing this text makes values already
// saved fail their tag check.
constexpr char Aad[] = "quillmere/proxy-password/v1";

// Key bytes that are wiped when they go out of scope.
struct KeyBytes {
    unsigned char b[KeySize] = {};
    ~KeyBytes() { explicit_bzero(b, sizeof b); }
};

void wipe(QByteArray &bytes)
{
    // The non-const data() detaches a shared array, so the bytes are wiped only where this array
    // is their sole holder.
    if (!bytes.isEmpty())
        explicit_bzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

QString sysError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

SecretResult failure(SecretStatus status, const QString &detail)
{
    SecretResult r;
    r.status = status;
    r.detail = detail;
    return r;
}

QString unsafeKeyText(const QString &path)
{
    return QStringLiteral("clé de protection refusée (%1) : elle doit être un fichier ordinaire de 32 octets, "
                          "à l'utilisateur, sans droits pour les autres")
        .arg(path);
}

// Fills key only from a regular file owned by the effective user, with no group or other
// permission and exactly KeySize bytes: mode 0600 passes, 0640 does not. The checks use fstat() on
// the open descriptor, so they concern the very file that is read, even if the path is replaced
// meanwhile.
SecretStatus readKey(const QString &path, KeyBytes &key, QString &detail)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: a FIFO planted at the key's place must not hang the program.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) {
            detail = QStringLiteral("clé de protection absente (%1)").arg(path);
            return SecretStatus::NoKey;
        }
        // O_NOFOLLOW makes open() fail with ELOOP when the last path component is a symbolic link.
        if (err == ELOOP) {
            detail = unsafeKeyText(path);
            return SecretStatus::KeyUnsafe;
        }
        detail = QStringLiteral("clé de protection illisible (%1) : %2").arg(path, sysError(err));
        return SecretStatus::IoError;
    }
    struct stat st {};
    SecretStatus status = SecretStatus::Ok;
    if (::fstat(fd, &st) != 0) {
        detail = QStringLiteral("clé de protection illisible (%1) : %2").arg(path, sysError(errno));
        status = SecretStatus::IoError;
    } else if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 || st.st_size != KeySize) {
        detail = unsafeKeyText(path);
        status = SecretStatus::KeyUnsafe;
    } else {
        size_t got = 0;
        // read() may return fewer bytes than asked or be interrupted by a signal, hence the loop;
        // end of file or a real error leaves got short.
        while (got < sizeof key.b) {
            const ssize_t n = ::read(fd, key.b + got, sizeof key.b - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        // One more read must meet the end of the file: its size may have changed since fstat().
        unsigned char extra = 0;
        if (got != sizeof key.b || ::read(fd, &extra, 1) != 0) {
            detail = unsafeKeyText(path);
            status = SecretStatus::KeyUnsafe;
        }
    }
    ::close(fd);
    return status;
}

// Creates the missing folders of path with mode 0700; existing ones are left as they are.
bool makeFolders(const QString &path, QString &detail)
{
    // The split drops the leading slash and the loop puts one before each part, so path must be
    // absolute: "/a/b" tries "/a", then "/a/b".
    const QStringList parts = QDir::cleanPath(path).split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += u'/' + part;
        if (::mkdir(QFile::encodeName(current).constData(), 0700) != 0 && errno != EEXIST) {
            detail = QStringLiteral("dossier de la clé de protection impossible à créer (%1) : %2")
                         .arg(current, sysError(errno));
            return false;
        }
    }
    return true;
}

// Writes a new random key beside its final place, then links it there. link()
// never replaces an existing file, so when several programs race, one key
// wins and every program then reads that one.
SecretStatus createKey(const QString &path, QString &detail)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!makeFolders(folder, detail))
        return SecretStatus::IoError;

    // mkostemp() overwrites the XXXXXX in place, so tmp then holds the real name for link() and
    // unlink(). The file lies in the key's own folder because a hard link cannot cross file
    // systems.
    QByteArray tmp = QFile::encodeName(folder + QStringLiteral("/.secret.key.XXXXXX"));
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        detail = QStringLiteral("clé de protection impossible à créer (%1) : %2").arg(path, sysError(errno));
        return SecretStatus::IoError;
    }
    KeyBytes fresh;
    gcry_randomize(fresh.b, sizeof fresh.b, GCRY_VERY_STRONG_RANDOM);
    // Holds the first error; the steps after it are skipped, except closing the descriptor and
    // removing the temporary name.
    int err = 0;
    if (::fchmod(fd, 0600) != 0)
        err = errno;
    size_t done = 0;
    while (!err && done < sizeof fresh.b) {
        const ssize_t n = ::write(fd, fresh.b + done, sizeof fresh.b - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno;
        else
            done += size_t(n);
    }
    // The bytes reach the disk before the final name exists, so that name does not point to a
    // half-written key.
    if (!err && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    if (!err && ::link(tmp.constData(), QFile::encodeName(path).constData()) != 0 && errno != EEXIST)
        err = errno;
    ::unlink(tmp.constData());
    if (err) {
        detail = QStringLiteral("clé de protection impossible à créer (%1) : %2").arg(path, sysError(err));
        return SecretStatus::IoError;
    }
    // Syncing the folder makes the new name itself last through a crash. It is a best effort: the
    // key is already usable, so a failure here is not reported.
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return SecretStatus::Ok;
}

// Owns one libgcrypt cipher handle and closes it on every way out. Copying is disabled because two
// owners would close the same handle twice.
class Gcm {
public:
    Gcm() = default;
    ~Gcm()
    {
        if (h_)
            gcry_cipher_close(h_);
    }
    Gcm(const Gcm &) = delete;
    Gcm &operator=(const Gcm &) = delete;

    // Call once per object, since a second call would overwrite h_ without closing it. The order
    // is fixed by GCM: key, nonce, then the authenticated text, all before any data is processed.
    gcry_error_t start(const KeyBytes &key, const unsigned char *nonce)
    {
        gcry_error_t e = gcry_cipher_open(&h_, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_GCM, 0);
        if (!e)
            e = gcry_cipher_setkey(h_, key.b, KeySize);
        if (!e)
            e = gcry_cipher_setiv(h_, nonce, NonceSize);
        // The -1 leaves out the terminating zero.
        if (!e)
            e = gcry_cipher_authenticate(h_, Aad, sizeof Aad - 1);
        return e;
    }
    gcry_cipher_hd_t handle() const { return h_; }

private:
    gcry_cipher_hd_t h_ = nullptr;
};

QString cryptoText(gcry_error_t e)
{
    return QStringLiteral("chiffrement indisponible : %1").arg(QString::fromUtf8(gcry_strerror(e)));
}

} // namespace

SecretProtection::SecretProtection(const QString &keyPath) : keyPath_(keyPath) {}

QString SecretProtection::defaultKeyPath()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative path in the variable is ignored, as the key's place would otherwise depend on the
    // working folder. HOME gets the same test, then the account database is asked. With
    // HOME=/home/u the folder is /home/u/.local/share/quillmere.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        QString home = qEnvironmentVariable("HOME");
        if (home.isEmpty() || !QDir::isAbsolutePath(home)) {
            struct passwd pw {};
            struct passwd *found = nullptr;
            std::vector<char> buf(16384);
            if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found)
                home = QFile::decodeName(found->pw_dir);
        }
        base = home + QStringLiteral("/.local/share");
    }
    return base + QStringLiteral("/quillmere/secret.key");
}

QString SecretProtection::keyPath() const
{
    return keyPath_.isEmpty() ? defaultKeyPath() : keyPath_;
}

bool SecretProtection::isProtected(const QString &text)
{
    return text.startsWith(QLatin1String(Mark));
}

SecretResult SecretProtection::protect(const QString &plain) const
{
    // Comes before the key is read, because createKey() already draws random bytes from libgcrypt.
    if (!qm::gcryptReady())
        return failure(SecretStatus::CryptoError, QStringLiteral("chiffrement indisponible"));
    const QString path = keyPath();
    KeyBytes key;
    QString detail;
    SecretStatus status = readKey(path, key, detail);
    // Only an absent key is created. One that is refused or unreadable is left alone, since a new
    // key could not open the values saved under it. The key is read back from the file because
    // another program's key may have won the race.
    if (status == SecretStatus::NoKey) {
        status = createKey(path, detail);
        if (status == SecretStatus::Ok)
            status = readKey(path, key, detail);
    }
    if (status != SecretStatus::Ok)
        return failure(status, detail);

    QByteArray pt = plain.toUtf8();
    // Layout: nonce, ciphertext, tag. GCM adds no padding, so "abc" takes 12 + 3 + 16 = 31 bytes,
    // or 44 base64 characters.
    QByteArray out(NonceSize + pt.size() + TagSize, '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(out.data());
    // A fresh nonce for each call: repeating one under the same key would break GCM. It also makes
    // the same password give a different text each time.
    gcry_create_nonce(nonce, NonceSize);
    Gcm gcm;
    gcry_error_t e = gcm.start(key, nonce);
    // An empty text skips encryption but still gets a tag, which covers Aad.
    if (!e && !pt.isEmpty())
        e = gcry_cipher_encrypt(gcm.handle(), out.data() + NonceSize, size_t(pt.size()), pt.constData(),
                                size_t(pt.size()));
    if (!e)
        e = gcry_cipher_gettag(gcm.handle(), out.data() + NonceSize + pt.size(), TagSize);
    wipe(pt);
    if (e)
        return failure(SecretStatus::CryptoError, cryptoText(e));
    SecretResult r;
    r.status = SecretStatus::Ok;
    r.text = QLatin1String(Mark) + QString::fromLatin1(out.toBase64());
    return r;
}

SecretResult SecretProtection::unprotect(const QString &text) const
{
    if (!isProtected(text)) {
        SecretResult r;
        r.status = SecretStatus::NotProtected;
        r.text = text;
        return r;
    }
    // Without the abort option, Qt would skip invalid characters and decode a damaged value to
    // other bytes.
    const auto decoded = QByteArray::fromBase64Encoding(text.mid(int(qstrlen(Mark))).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // 28 bytes is the smallest valid value, that of an empty text; the check also keeps n below
    // from going negative.
    if (!decoded || decoded.decoded.size() < NonceSize + TagSize)
        return failure(SecretStatus::Malformed, QStringLiteral("valeur protégée endommagée"));
    if (!qm::gcryptReady())
        return failure(SecretStatus::CryptoError, QStringLiteral("chiffrement indisponible"));
    const QString path = keyPath();
    KeyBytes key;
    QString detail;
    // An absent key is reported and not created here, since a new one could not decrypt this
    // value.
    const SecretStatus status = readKey(path, key, detail);
    if (status != SecretStatus::Ok)
        return failure(status, detail);

    const QByteArray &raw = decoded.decoded;
    const qsizetype n = raw.size() - NonceSize - TagSize;
    const auto *nonce = reinterpret_cast<const unsigned char *>(raw.constData());
    QByteArray pt(n, '\0');
    Gcm gcm;
    gcry_error_t e = gcm.start(key, nonce);
    if (!e && n > 0)
        e = gcry_cipher_decrypt(gcm.handle(), pt.data(), size_t(n), raw.constData() + NonceSize, size_t(n));
    // Until the tag matches, pt holds unverified bytes; on a mismatch they are wiped and not
    // returned.
    if (!e)
        e = gcry_cipher_checktag(gcm.handle(), raw.constData() + NonceSize + n, TagSize);
    if (e) {
        wipe(pt);
        // libgcrypt reports a tag mismatch with this code. GCM cannot tell a different key from
        // altered data, so both share one status.
        if (gcry_err_code(e) == GPG_ERR_CHECKSUM)
            return failure(SecretStatus::WrongKeyOrTampered,
                           QStringLiteral("valeur protégée sous une autre clé, ou modifiée"));
        return failure(SecretStatus::CryptoError, cryptoText(e));
    }
    SecretResult r;
    r.status = SecretStatus::Ok;
    r.text = qm::utf8Text(pt); // a password may begin with U+FEFF: keep it
    wipe(pt);
    return r;
}
