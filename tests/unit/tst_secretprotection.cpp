/*
 * Checks that a secret is turned into "qmp1:" text and back with a key file in the user's data
 * folder, and that a damaged key or text gives a status and no secret. Each test that touches
 * files first creates a DataHome, which points XDG_DATA_HOME and HOME into a temporary folder, so
 * the real key is left alone. The usual path is protect(), which creates the key when missing,
 * then damage to the key file or the text, then unprotect(). The last test forks several processes
 * that race to create the one key.
 */
#include "QmTest.h"

#include "settings/SecretProtection.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

Q_DECLARE_METATYPE(SecretStatus)

namespace {

// A fresh user data folder for the duration of one test.
class DataHome {
public:
    // The old values are saved in the initializer list, before the body replaces them. Neither
    // data nor home is created here: tests rely on their absence to see what the code under test
    // creates.
    DataHome()
        : oldXdg_(qgetenv("XDG_DATA_HOME")), hadXdg_(qEnvironmentVariableIsSet("XDG_DATA_HOME")),
          oldHome_(qgetenv("HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(path() + "/data"));
        qputenv("HOME", QFile::encodeName(path() + "/home"));
    }
    ~DataHome()
    {
        // An unset variable and an empty one differ, so the flag decides between restoring and
        // unsetting.
        if (hadXdg_)
            qputenv("XDG_DATA_HOME", oldXdg_);
        else
            qunsetenv("XDG_DATA_HOME");
        qputenv("HOME", oldHome_);
    }
    QString path() const { return dir_.path(); }
    QString keyFile() const { return path() + "/data/quillmere/secret.key"; }
    QString keyFolder() const { return path() + "/data/quillmere"; }

private:
    // Members are destroyed after the destructor's body, so the environment is restored before
    // this folder is deleted.
    QTemporaryDir dir_;
    QByteArray oldXdg_;
    bool hadXdg_;
    QByteArray oldHome_;
};

// lstat() reports on a link itself instead of its target. 0 stands for failure, and so never
// equals the 0600 or 0700 the tests expect.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Replaces a file with exact bytes and mode. Call it as a statement of its own: a failing QVERIFY
// here returns from this helper only, and the calling test goes on.
void writeBytes(const QString &path, const QByteArray &bytes, mode_t mode)
{
    QFile::remove(path);
    // O_EXCL makes sure the file is a new one, not something left by a failed remove.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, mode);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
    // open() filters the mode through the umask, so it is set again explicitly.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Flips the lowest bit of one decoded byte, counted from the end: 0 is the last byte. mid(5) drops
// the five characters of "qmp1:". Working on decoded bytes keeps the base64 well formed, so the
// damage reaches decryption.
QString flipBit(const QString &protectedText, int byteFromEnd)
{
    QByteArray raw = QByteArray::fromBase64(protectedText.mid(5).toLatin1());
    raw[raw.size() - 1 - byteFromEnd] = char(raw.at(raw.size() - 1 - byteFromEnd) ^ 0x01);
    return QStringLiteral("qmp1:") + QString::fromLatin1(raw.toBase64());
}

// One way to spoil the key file or the protected text; failures() applies it between protect() and
// unprotect().
enum class Damage { None, DeleteKey, KeyMode0644, KeySymlink, KeyTooLong, KeyTooShort, KeyIsFolder, KeyOtherOwner,
                    OtherKey, FlipCiphertext, FlipTag, FlipNonce, BadBase64, TooShort, PlainText };

} // namespace

Q_DECLARE_METATYPE(Damage)

class TestSecretProtection : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("ascii with colon") << "s3cr:et";
        QTest::newRow("accents") << "mötdepässe€";
        QTest::newRow("empty") << "";
        QTest::newRow("long") << QString(300, u'x');
    }
    void roundTrip()
    {
        QFETCH(QString, plain);
        DataHome home;
        const SecretProtection sp;
        QCOMPARE(sp.keyPath(), home.keyFile());

        const SecretResult p = sp.protect(plain);
        QVERIFY2(p.ok(), qPrintable(p.detail));
        QVERIFY(p.text.startsWith("qmp1:"));
        QVERIFY(SecretProtection::isProtected(p.text));
        // An empty string is contained in any string, so this check would fail for the empty row.
        if (!plain.isEmpty())
            QVERIFY(!p.text.contains(plain));
        const SecretResult u = sp.unprotect(p.text);
        QVERIFY2(u.ok(), qPrintable(u.detail));
        QCOMPARE(u.text, plain);

        // A random nonce each time: same value, different text, both readable.
        const SecretResult again = sp.protect(plain);
        QVERIFY(again.text != p.text);
        QCOMPARE(sp.unprotect(again.text).text, plain);

        // The key, its folder and the data folder above it were all missing at the start, so these
        // modes are the ones protect() chose.
        QCOMPARE(modeOf(home.keyFile()), mode_t(0600));
        QCOMPARE(modeOf(home.keyFolder()), mode_t(0700));
        QCOMPARE(modeOf(home.path() + "/data"), mode_t(0700));
        QCOMPARE(QFileInfo(home.keyFile()).size(), 32);
        // Hidden entries are listed too, so a temporary file left behind by the key's creation
        // would show.
        QCOMPARE(QDir(home.keyFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"secret.key"});
    }

    void keyPath_followsXdgRules_data()
    {
        QTest::addColumn<QString>("xdg");
        QTest::addColumn<QString>("expectedBelowTemp");
        QTest::newRow("absolute XDG_DATA_HOME") << "@/xdg" << "/xdg/quillmere/secret.key";
        QTest::newRow("relative XDG_DATA_HOME ignored") << "rel/xdg" << "/home/.local/share/quillmere/secret.key";
        QTest::newRow("empty XDG_DATA_HOME") << "" << "/home/.local/share/quillmere/secret.key";
    }
    void keyPath_followsXdgRules()
    {
        QFETCH(QString, xdg);
        QFETCH(QString, expectedBelowTemp);
        DataHome home;
        // This overrides the value DataHome has just set; its destructor still restores the one
        // saved before. "@" becomes the temporary folder, so "@/xdg" turns absolute while
        // "rel/xdg" stays relative.
        qputenv("XDG_DATA_HOME", QFile::encodeName(xdg.replace("@", home.path())));
        QCOMPARE(SecretProtection::defaultKeyPath(), home.path() + expectedBelowTemp);
    }

    void readingNeverCreatesTheKey()
    {
        DataHome home;
        QString text;
        {
            // The inner object saved the outer one's variables, so leaving this block points the
            // environment back to home. The text is then valid but its key is gone with the other
            // folder.
            DataHome elsewhere;
            text = SecretProtection().protect("pw").text;
        }
        const SecretResult u = SecretProtection().unprotect(text);
        QCOMPARE(u.status, SecretStatus::NoKey);
        QVERIFY(u.text.isEmpty());
        // Not even the parent folder may appear: a key made while reading could never open the
        // existing text.
        QVERIFY(!QFileInfo::exists(home.path() + "/data"));
    }

    void failures_data()
    {
        QTest::addColumn<Damage>("damage");
        QTest::addColumn<SecretStatus>("status");
        QTest::newRow("plain value of an earlier version") << Damage::PlainText << SecretStatus::NotProtected;
        QTest::newRow("malformed base64") << Damage::BadBase64 << SecretStatus::Malformed;
        QTest::newRow("shorter than nonce and tag") << Damage::TooShort << SecretStatus::Malformed;
        QTest::newRow("key missing") << Damage::DeleteKey << SecretStatus::NoKey;
        QTest::newRow("key mode 0644") << Damage::KeyMode0644 << SecretStatus::KeyUnsafe;
        QTest::newRow("key is a symlink") << Damage::KeySymlink << SecretStatus::KeyUnsafe;
        QTest::newRow("key 33 bytes") << Damage::KeyTooLong << SecretStatus::KeyUnsafe;
        QTest::newRow("key 31 bytes") << Damage::KeyTooShort << SecretStatus::KeyUnsafe;
        QTest::newRow("key is a folder") << Damage::KeyIsFolder << SecretStatus::KeyUnsafe;
        QTest::newRow("key owned by another user") << Damage::KeyOtherOwner << SecretStatus::KeyUnsafe;
        QTest::newRow("key replaced") << Damage::OtherKey << SecretStatus::WrongKeyOrTampered;
        QTest::newRow("ciphertext bit flipped") << Damage::FlipCiphertext << SecretStatus::WrongKeyOrTampered;
        QTest::newRow("tag bit flipped") << Damage::FlipTag << SecretStatus::WrongKeyOrTampered;
        QTest::newRow("nonce bit flipped") << Damage::FlipNonce << SecretStatus::WrongKeyOrTampered;
    }
    void failures()
    {
        // The object and a good key come first, so that each row differs from the working case by
        // one damage.
        QFETCH(Damage, damage);
        QFETCH(SecretStatus, status);
        DataHome home;
        const SecretProtection sp;
        const QString secret = QStringLiteral("hunter2-secret");
        const SecretResult p = sp.protect(secret);
        QVERIFY(p.ok());
        QString text = p.text;
        const QString key = home.keyFile();
        switch (damage) {
        case Damage::None: break;
        case Damage::PlainText: text = secret; break;
        case Damage::BadBase64: text = "qmp1:AAAA$$$AAAA"; break;
        // 27 decoded bytes are too few for nonce and tag together, while the base64 itself is
        // valid: 27 bytes give 36 characters without padding.
        case Damage::TooShort: text = "qmp1:" + QString::fromLatin1(QByteArray(27, 'a').toBase64()); break;
        case Damage::DeleteKey: QVERIFY(QFile::remove(key)); break;
        case Damage::KeyMode0644: QVERIFY(::chmod(QFile::encodeName(key).constData(), 0644) == 0); break;
        case Damage::KeySymlink:
            // The link leads to the untouched key, with the right size and mode, so being a link
            // is the only ground for refusal.
            QVERIFY(QFile::rename(key, key + ".real"));
            QVERIFY(QFile::link(key + ".real", key));
            break;
        // The arguments are evaluated before the call, so the old key is read before writeBytes()
        // removes it.
        case Damage::KeyTooLong: writeBytes(key, readBytes(key) + 'x', 0600); break;
        case Damage::KeyTooShort: writeBytes(key, readBytes(key).left(31), 0600); break;
        case Damage::KeyIsFolder:
            QVERIFY(QFile::remove(key));
            QVERIFY(QDir().mkdir(key));
            // The folder gives no access to group or others, so those bits cannot be what causes
            // the refusal.
            QVERIFY(::chmod(QFile::encodeName(key).constData(), 0700) == 0);
            break;
        case Damage::KeyOtherOwner:
            // Giving a file away needs root, so an ordinary run skips this row.
            if (::geteuid() != 0)
                QSKIP("needs root to give the key to another user");
            QVERIFY(::chown(QFile::encodeName(key).constData(), 65534, 65534) == 0);
            break;
        // This key has the right size, mode and owner; it passes the file checks and fails only at
        // decryption.
        case Damage::OtherKey: writeBytes(key, QByteArray(32, '\x5a'), 0600); break;
        // Offset 16 from the end is the last ciphertext byte, just before a 16-byte tag; offset 0
        // in the next case is the tag's last byte.
        case Damage::FlipCiphertext: text = flipBit(text, 16); break;
        case Damage::FlipTag: text = flipBit(text, 0); break;
        case Damage::FlipNonce: {
            QByteArray raw = QByteArray::fromBase64(text.mid(5).toLatin1());
            // The nonce stands first in the decoded bytes, so its first byte is changed here.
            raw[0] = char(raw.at(0) ^ 0x80);
            text = "qmp1:" + QString::fromLatin1(raw.toBase64());
            break;
        }
        }
        const SecretResult u = sp.unprotect(text);
        QCOMPARE(u.status, status);
        // Text without the prefix is handed back as it is, with a status that lets the caller see
        // it was stored in plain.
        if (status == SecretStatus::NotProtected) {
            QCOMPARE(u.text, secret);
        } else {
            QVERIFY(u.text.isEmpty());
            QVERIFY(!u.detail.isEmpty());
            // The detail may end up in a log or a message, so it must not carry the secret.
            QVERIFY(!u.detail.contains(secret));
        }
    }

    void protectRefusesAnUnsafeKeyAndLeavesItAlone()
    {
        DataHome home;
        const SecretProtection sp;
        QVERIFY(sp.protect("a").ok());
        QVERIFY(::chmod(QFile::encodeName(home.keyFile()).constData(), 0644) == 0);
        // Mode and bytes are compared after the refusal: protect() must neither repair the mode
        // nor replace the key, which would make older texts unreadable.
        const QByteArray before = readBytes(home.keyFile());
        const SecretResult p = sp.protect("b");
        QCOMPARE(p.status, SecretStatus::KeyUnsafe);
        QVERIFY(p.text.isEmpty());
        QCOMPARE(modeOf(home.keyFile()), mode_t(0644));
        QCOMPARE(readBytes(home.keyFile()), before);
    }

    void protectReportsAKeyThatCannotBeCreated()
    {
        DataHome home;
        QVERIFY(QDir().mkpath(home.path() + "/data"));
        // A plain file now holds the folder's name, so the key's folder cannot be made, even by
        // root.
        writeBytes(home.keyFolder(), "a file where the folder should be", 0600);
        // The detail names a random temporary folder: the secret holds what no path can.
        const QString secret = QStringLiteral("«mot de passe»");
        const SecretResult p = SecretProtection().protect(secret);
        QCOMPARE(p.status, SecretStatus::IoError);
        QVERIFY(p.text.isEmpty());
        QVERIFY2(!p.detail.contains(secret), qPrintable(p.detail));
    }

    void concurrentProtects_oneKeyAllValuesReadable()
    {
        DataHome home;
        constexpr int N = 8;
        // This pipe is the starting gate: nothing is ever written to it, and closing its write
        // ends releases the children together.
        int gate[2];
        QVERIFY(::pipe(gate) == 0);
        pid_t pids[N];
        int results[N];
        for (int i = 0; i < N; ++i) {
            int out[2];
            QVERIFY(::pipe(out) == 0);
            const pid_t pid = ::fork();
            QVERIFY(pid >= 0);
            if (pid == 0) {
                ::close(gate[1]);
                char c;
                // read() blocks until no process holds the write end. Each child inherits a copy,
                // which is why it closes gate[1] first; otherwise the children would keep one
                // another waiting forever.
                while (::read(gate[0], &c, 1) > 0) {
                }
                const SecretResult r = SecretProtection().protect(QStringLiteral("pw-%1").arg(i));
                // A failure is sent as text too, so the parent's unprotect() check fails and
                // prints the reason.
                const QByteArray bytes = r.ok() ? r.text.toLatin1() : QByteArray("FAILED ") + r.detail.toUtf8();
                // _exit() skips destructors. A normal return would run the child's copy of
                // DataHome and delete the folder the others are still using.
                if (::write(out[1], bytes.constData(), size_t(bytes.size())) < 0)
                    ::_exit(2);
                ::_exit(0);
            }
            ::close(out[1]);
            pids[i] = pid;
            results[i] = out[0];
        }
        ::close(gate[0]);
        ::close(gate[1]); // every child starts now
        QStringList texts;
        for (int i = 0; i < N; ++i) {
            QByteArray text;
            char buf[512];
            ssize_t n;
            // The loop ends at 0, when the write end is closed everywhere: the parent closed its
            // copy before the next fork, so later children do not hold it.
            while ((n = ::read(results[i], buf, sizeof buf)) > 0)
                text.append(buf, n);
            ::close(results[i]);
            int st = 0;
            ::waitpid(pids[i], &st, 0);
            QVERIFY(WIFEXITED(st) && WEXITSTATUS(st) == 0);
            texts << QString::fromUtf8(text);
        }
        const SecretProtection sp;
        for (int i = 0; i < N; ++i) {
            // One object reads the texts of the eight processes, which works only if they all
            // ended up with the same key.
            const SecretResult u = sp.unprotect(texts.at(i));
            QVERIFY2(u.ok(), qPrintable(texts.at(i) + " / " + u.detail));
            QCOMPARE(u.text, QStringLiteral("pw-%1").arg(i));
        }
        QCOMPARE(QDir(home.keyFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"secret.key"});
    }
};

QM_TEST_MAIN(TestSecretProtection)
#include "tst_secretprotection.moc"
