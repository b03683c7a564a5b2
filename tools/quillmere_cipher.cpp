// quillmere-cipher: makes the Twofish key and the enciphered [Server] values of
// a deployment settings file, and checks such a file.
//
// Values are read one per line from standard input so that passwords never
// appear in the process list or the shell history.
#include "CipherInput.h"
#include "common/DeploymentSettings.h"
#include "common/IniFile.h"
#include "course/Twofish.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QUrl>

#include <gcrypt.h>

namespace {

// These become the process's exit status through main. BadValues covers a refused value, empty
// input, libgcrypt not being ready and problems found by check; Usage also covers a key or
// settings file that cannot be opened, and a malformed key file.
enum Exit { Ok = 0, BadValues = 1, Usage = 2 };

// The stream is created at the first call and shared by all commands, so their output stays in one
// buffer and in order.
QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

// This buffer is separate from that of out(), so messages sent to the two streams can reach a
// terminal in another order than the calls were made.
QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

const char *const kUsage =
    "Usage :\n"
    "  quillmere-cipher genkey                 affiche une nouvelle clé (32 chiffres hexadécimaux)\n"
    "  quillmere-cipher encipher FICHIER_CLE   chiffre les valeurs lues sur l'entrée standard, une par ligne\n"
    "  quillmere-cipher decipher FICHIER_CLE   déchiffre les valeurs lues sur l'entrée standard, une par ligne\n"
    "  quillmere-cipher check CONFIGURATION    vérifie la section [Server] d'un fichier de configuration\n"
    "Le fichier de clé contient une ligne de 32 chiffres hexadécimaux. Une valeur claire fait au plus\n"
    "16 octets en UTF-8.\n";

// Returning the status lets a caller end with "return usage(...)". Without a problem, only the
// help text is printed.
int usage(const QString &problem = QString())
{
    if (!problem.isEmpty())
        err() << "quillmere-cipher : " << problem << "\n";
    err() << kUsage;
    return Usage;
}

// The key file: one line of 32 hex digits (surrounding blanks and a final line end allowed).
bool readKeyFile(const QString &path, QByteArray &key)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        err() << "quillmere-cipher : impossible de lire le fichier de clé " << path << " : " << f.errorString()
              << "\n";
        return false;
    }
    // The read is capped at 4096 bytes, so naming a huge file by mistake costs little. Trimming
    // removes the line end that genkey prints after the key.
    const QString text = QString::fromUtf8(f.read(4096)).trimmed();
    key = qm::keyFromHex(text);
    if (key.isEmpty()) {
        err() << "quillmere-cipher : le fichier de clé " << path
              << " doit contenir une seule ligne de 32 chiffres hexadécimaux\n";
        return false;
    }
    return true;
}

// Standard input as lines (see CipherInput.h).
QStringList readInputLines()
{
    // A standard input that cannot be opened gives the same empty list as one without values, and
    // convertLines reports both alike.
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return {};
    return qmtool::cipherInputLines(in.readAll());
}

// Converts one value under a key; sets why when the value is refused.
using Convert = QString (*)(const QByteArray &key, const QString &value, QString &why);

// The result counts as good only if why is still empty afterwards, since convertLines looks at
// nothing else.
QString encipherValue(const QByteArray &key, const QString &value, QString &why)
{
    return qm::EncipherSetting(value, key, &why);
}

QString decipherValue(const QByteArray &key, const QString &value, QString &why)
{
    // Blanks around a pasted value are dropped before its form is tested, so a malformed value and
    // one that deciphers to nothing get different messages.
    const QString hex = value.trimmed();
    if (!isCipherHex(hex)) {
        why = QStringLiteral("ne contient pas exactement 32 chiffres hexadécimaux");
        return QString();
    }
    const QString clear = qm::DecipherSetting(hex, key);
    if (clear.isEmpty())
        why = QStringLiteral("se déchiffre en une valeur vide");
    return clear;
}

// Runs convert on every input line; prints the results only when every line succeeded.
int convertLines(const QStringList &args, Convert convert)
{
    // The arguments and the key file are checked before standard input is read, so a mistake there
    // shows up before any value is typed.
    if (args.size() != 1)
        return usage(QStringLiteral("un fichier de clé est attendu"));
    QByteArray key;
    if (!readKeyFile(args.first(), key))
        return Usage;
    const QStringList lines = readInputLines();
    if (lines.isEmpty()) {
        err() << "quillmere-cipher : aucune valeur sur l'entrée standard\n";
        return BadValues;
    }
    QStringList results;
    bool failed = false;
    for (int i = 0; i < lines.size(); ++i) {
        // Declared inside the loop so that each line starts without a reason; otherwise one
        // refused line would make all later ones look refused.
        QString why;
        const QString result = convert(key, lines.at(i), why);
        if (!why.isEmpty()) {
            err() << "quillmere-cipher : ligne " << i + 1 << " : " << why << "\n";
            // The loop goes on after a refusal, so one run reports every bad line.
            failed = true;
        }
        results << result;
    }
    // With three lines of which the second is refused, "ligne 2" goes to standard error, nothing
    // goes to standard output and the status is 1. A redirected output therefore never holds a
    // partial list.
    if (failed)
        return BadValues;
    for (const QString &r : results)
        out() << r << "\n";
    return Ok;
}

// Tests one UTF-16 unit at a time, so a character stored as a surrogate pair counts as not
// printable. Empty text passes; Checker::value refuses it beforehand.
bool isPrintable(const QString &text)
{
    // Bytes that are not UTF-8 come back as U+FFFD: a wrong key, most likely.
    for (const QChar c : text)
        if (!c.isPrint() || c == QChar::ReplacementCharacter)
            return false;
    return true;
}

int genkey(const QStringList &args)
{
    if (!args.isEmpty())
        return usage(QStringLiteral("genkey ne prend pas d'argument"));
    // libgcrypt has to be initialised before random bytes are asked of it.
    if (!qm::gcryptReady()) {
        err() << "quillmere-cipher : libgcrypt indisponible\n";
        return BadValues;
    }
    // 16 bytes print as 32 hexadecimal digits, the form readKeyFile expects. The zeros only
    // reserve the space and are overwritten next.
    QByteArray key(16, '\0');
    gcry_randomize(key.data(), key.size(), GCRY_VERY_STRONG_RANDOM);
    out() << qm::toUpperHex(key) << "\n";
    return Ok;
}

// One [Server] check: what the deployment file holds for a key and what it deciphers to.
struct Checker {
    // Held by reference, so the IniFile must outlive the Checker; in check both are locals and the
    // file is declared first.
    const IniFile &ini;
    // Stays empty when Key is missing or malformed, which value() takes as "cannot decipher".
    QByteArray key;
    // Decides the exit status of check, so whatever prints an ERREUR line must also add to it.
    int problems = 0;

    void problem(const QString &name, const QString &text)
    {
        err() << "ERREUR " << name << " : " << text << "\n";
        ++problems;
    }

    // The clear value, or a null string when there is a problem (already reported).
    QString value(const char *name, bool secret)
    {
        const QString n = QLatin1String(name);
        // The tests run from the stored text to the clear one and stop at the first failure, so a
        // value yields at most one problem here.
        if (!ini.hasKey(QStringLiteral("Server"), n)) {
            problem(n, QStringLiteral("absente de la section [Server]"));
            return QString();
        }
        const QString stored = ini.readString(QStringLiteral("Server"), n, QString());
        if (!isCipherHex(stored)) {
            problem(n, QStringLiteral("ne contient pas exactement 32 chiffres hexadécimaux"));
            return QString();
        }
        // With Key missing and four well-formed values, this gives five problems: one for Key and
        // one for each value.
        if (key.isEmpty()) {
            problem(n, QStringLiteral("ne peut pas être déchiffrée : la clé (Key) manque ou est incorrecte"));
            return QString();
        }
        const QString clear = qm::DecipherSetting(stored, key);
        if (clear.isEmpty()) {
            problem(n, QStringLiteral("se déchiffre en une valeur vide"));
            return QString();
        }
        if (!isPrintable(clear)) {
            problem(n, QStringLiteral("se déchiffre en caractères non imprimables (mauvaise clé ?)"));
            return QString();
        }
        // A secret value passes the same tests as the others, but its text is never printed.
        out() << "OK     " << n << " : " << (secret ? QStringLiteral("déchiffrée (non affichée)") : clear) << "\n";
        return clear;
    }
};

int check(const QStringList &args)
{
    if (args.size() != 1)
        return usage(QStringLiteral("un fichier de configuration est attendu"));
    const QString path = args.first();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        err() << "quillmere-cipher : impossible de lire " << path << " : " << f.errorString() << "\n";
        return Usage;
    }
    // The file is read twice: the raw entries let each [Server] value be judged by itself, while
    // DeploymentSettings supplies remarks on the rest.
    const IniFile ini = IniFile::fromText(f.readAll());
    const DeploymentSettings settings = DeploymentSettings::load(path);
    out() << "Fichier : " << QFileInfo(path).absoluteFilePath() << "\n";

    Checker c{ini, QByteArray()};
    const QString keyText = ini.readString(QStringLiteral("Server"), QStringLiteral("Key"), QString());
    // Key comes first because the value() calls below need c.key.
    if (!ini.hasKey(QStringLiteral("Server"), QStringLiteral("Key")))
        c.problem(QStringLiteral("Key"), QStringLiteral("absente de la section [Server]"));
    else if (!isCipherHex(keyText))
        c.problem(QStringLiteral("Key"), QStringLiteral("ne contient pas exactement 32 chiffres hexadécimaux"));
    else {
        c.key = qm::keyFromHex(keyText);
        out() << "OK     Key : 32 chiffres hexadécimaux\n";
    }
    c.value("User", false);
    c.value("Password", true);
    const QString host = c.value("Host", false);
    const QString domain = c.value("Domain", false);
    // value() returns a null string for a problem it has already reported, so a bad Host or Domain
    // does not cause a second error about the name.
    if (!host.isNull() && !domain.isNull()) {
        const QString name = host + u'.' + domain;
        const QUrl url(QStringLiteral("https://") + name + u'/', QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.path() != QLatin1String("/"))
            c.problem(QStringLiteral("Host.Domain"),
                      QStringLiteral("« %1 » n'est pas un nom de serveur valide").arg(name));
        else
            out() << "OK     serveur : https://" << name << "/\n";
    }
    // The file's other remarks (CaFile, time-outs...); the [Server] values are reported above.
    static const QStringList checked{"User", "Password", "Host", "Domain", "Key"};
    // A remark is skipped if it contains "[Server] ", one of these names and a space. The final
    // space stops "Host" from matching a longer name, and the test depends on how
    // DeploymentSettings words its remarks.
    for (const QString &p : settings.problems) {
        bool already = false;
        for (const QString &k : checked)
            already = already || p.contains(QStringLiteral("[Server] ") + k + u' ');
        if (!already) {
            err() << "ERREUR " << p << "\n";
            ++c.problems;
        }
    }
    if (c.problems > 0) {
        err() << c.problems << " problème(s) trouvé(s)\n";
        return BadValues;
    }
    out() << "Aucun problème trouvé\n";
    return Ok;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // A missing command is an error, with the help on standard error and status 2; asking for help
    // prints it on standard output with status 0.
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    int code = Usage;
    if (command == QLatin1String("-h") || command == QLatin1String("--help") || command == QLatin1String("help")) {
        out() << kUsage;
        code = Ok;
    } else if (command == QLatin1String("genkey")) {
        code = genkey(args);
    } else if (command == QLatin1String("encipher")) {
        code = convertLines(args, encipherValue);
    } else if (command == QLatin1String("decipher")) {
        code = convertLines(args, decipherValue);
    } else if (command == QLatin1String("check")) {
        code = check(args);
    } else {
        code = usage(QStringLiteral("commande inconnue : %1").arg(command));
    }
    // Writes out what the commands left in the two buffers, results before messages.
    out().flush();
    err().flush();
    return code;
}
