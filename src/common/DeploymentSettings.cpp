/*
 * Finds the settings file, reads it into a DeploymentSettings and words the French notice for when
 * none could be read. locate picks one path and load reads only that one; load does not throw for
 * a missing or unreadable file but marks the result, and missingNotice turns that mark into text.
 * Once the file is open, a Reader fetches the values from the parsed INI text, and those that fail
 * its checks add a line to problems and fall back to empty or a default.
 */
#include "common/DeploymentSettings.h"

#include "common/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

bool isCipherHex(const QString &value)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return hex.match(value).hasMatch();
}

namespace {
const QString kSystemFile = QStringLiteral("/etc/quillmere/quillmere.conf");
const QString kExampleName = QStringLiteral("quillmere.conf.example");

// The program's own folder; before the application object exists (the command
// line's --help), from the kernel's link to the running executable.
QString programDir()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Resolves the link to the real executable; the result is empty when that fails, and callers
    // must allow for it.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
}

QString besideProgram()
{
    const QString dir = programDir();
    return dir.isEmpty() ? QString() : QDir(dir).filePath(QStringLiteral("quillmere.conf"));
}
} // namespace

QString DeploymentSettings::locate()
{
    const QString fromEnv = qEnvironmentVariable("QUILLMERE_CONFIG");
    // Returned without checking that the file exists, so a wrong path in the variable is reported
    // as not found instead of falling through to the other places. An empty variable counts as
    // unset.
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString beside = besideProgram();
    if (!beside.isEmpty() && QFileInfo::exists(beside))
        return beside;
    return kSystemFile;
}

QString DeploymentSettings::exampleFile()
{
    // An installed program finds it under its own prefix (bin/../share/doc/quillmere).
    if (!programDir().isEmpty()) {
        // For a program in /opt/q/bin this gives /opt/q/bin/../share/doc/quillmere/, which
        // cleanPath shortens to /opt/q/share/doc/quillmere/ once the file is known to exist.
        const QString underPrefix =
            QDir(programDir()).filePath(QStringLiteral("../share/doc/quillmere/") + kExampleName);
        if (QFileInfo::exists(underPrefix))
            return QDir::cleanPath(underPrefix);
    }
    return QStringLiteral("/usr/share/doc/quillmere/") + kExampleName;
}

QString DeploymentSettings::missingNotice() const
{
    if (!unreadable.isEmpty())
        return QStringLiteral("Les paramètres de déploiement ne peuvent pas être lus :\n%1\n\n"
                              "Vérifiez les droits de lecture de ce fichier. Un exemple commenté se trouve dans "
                              "%2.\n\nQuillmere continue sans ces paramètres : sans serveur de contenu, la liste des cours reste vide.")
            .arg(unreadable, exampleFile());
    if (!notFound)
        return QString();
    return QStringLiteral("Aucun paramètre de déploiement n'a été trouvé.\n\nEmplacements consultés :\n%1\n\n"
                          "Un exemple commenté se trouve dans %2.\n\n"
                          "Quillmere continue sans ces paramètres : sans serveur de contenu, la liste des cours reste vide.")
        .arg(places(QStringLiteral(" (fichier absent)")), exampleFile());
}

QString DeploymentSettings::places(const QString &afterVariable)
{
    const QString fromEnv = qEnvironmentVariable("QUILLMERE_CONFIG");
    const QString beside = besideProgram();
    // The three values go in through one arg call, so a percent sign followed by a digit inside a
    // path is not taken for a placeholder.
    return QStringLiteral("- la variable QUILLMERE_CONFIG : %1\n"
                          "- à côté du programme : %2\n"
                          "- %3")
        .arg(fromEnv.isEmpty() ? QStringLiteral("non définie") : fromEnv + afterVariable,
             beside.isEmpty() ? QStringLiteral("quillmere.conf") : beside, kSystemFile);
}

namespace {

// Typed access to one parsed file. It holds references only, so both objects must outlive it, and
// sourcePath must be set beforehand because problem puts it in front of each message.
struct Reader {
    const IniFile &ini;
    DeploymentSettings &out;

    QString text(const char *section, const char *key, const QString &def = QString())
    {
        return ini.readString(QLatin1String(section), QLatin1String(key), def);
    }
    void problem(const char *section, const char *key, const QString &why)
    {
        out.problems << QStringLiteral("%1 : [%2] %3 %4").arg(out.sourcePath, QLatin1String(section),
                                                              QLatin1String(key), why);
    }
    // An empty or absent value is accepted without a message; a malformed one is reported and
    // dropped. Valid digits come back in upper case, so "ab" and "AB" in the file give the same
    // value.
    QString cipher(const char *section, const char *key)
    {
        const QString v = text(section, key);
        if (v.isEmpty() || isCipherHex(v))
            return v.toUpper();
        problem(section, key, QStringLiteral("doit contenir exactement 32 chiffres hexadécimaux ; valeur ignorée"));
        return QString();
    }
    // The bounds are inclusive, and an absent or empty value gives def without a message. With a
    // range of 1 to 3600 and a default of 8, "3600" is kept, while "0", "3601" and "8s" are
    // reported and give 8.
    int number(const char *section, const char *key, int def, int min, int max)
    {
        const QString v = text(section, key);
        if (v.isEmpty())
            return def;
        bool ok = false;
        const int n = v.toInt(&ok);
        if (ok && n >= min && n <= max)
            return n;
        problem(section, key,
                QStringLiteral("doit être un nombre entier de %1 à %2 ; valeur par défaut %3 utilisée")
                    .arg(min)
                    .arg(max)
                    .arg(def));
        return def;
    }
    // Case and surrounding spaces do not matter. Empty and "auto" give Auto silently; other
    // unknown words give Auto with a message.
    RenderPathSetting renderPath(const char *section, const char *key)
    {
        const QString v = text(section, key).trimmed().toLower();
        if (v == QLatin1String("software"))
            return RenderPathSetting::Software;
        if (v == QLatin1String("gpu"))
            return RenderPathSetting::Gpu;
        if (!v.isEmpty() && v != QLatin1String("auto"))
            problem(section, key, QStringLiteral("doit valoir auto, software ou gpu ; auto utilisé"));
        return RenderPathSetting::Auto;
    }
};

} // namespace

DeploymentSettings DeploymentSettings::load(const QString &path)
{
    DeploymentSettings s;
    QFile f(path);
    const QFileInfo info(path);
    // Absence is told apart from a file that exists but cannot be read, since missingNotice has a
    // different text for each. Both early returns leave the member defaults in place.
    if (path.isEmpty() || !info.exists()) {
        s.notFound = true;
        return s;
    }
    if (info.isDir() || !f.open(QIODevice::ReadOnly)) {
        s.unreadable = info.absoluteFilePath() + QStringLiteral(" (") +
                       (info.isDir()           ? QStringLiteral("c'est un dossier")
                        : !info.isReadable() ? QStringLiteral("lecture non autorisée")
                                             : f.errorString()) + u')';
        return s;
    }
    // Set only after the file was opened, so an empty sourcePath means that nothing was read.
    s.sourcePath = QFileInfo(path).absoluteFilePath();
    const IniFile ini = IniFile::fromText(f.readAll());
    Reader r{ini, s};
    s.User = r.cipher("Server", "User");
    s.Password = r.cipher("Server", "Password");
    s.Host = r.cipher("Server", "Host");
    s.Domain = r.cipher("Server", "Domain");
    s.Key = r.cipher("Server", "Key");
    s.PreprodBase = r.text("Server", "PreprodBase");
    s.DevBase = r.text("Server", "DevBase", s.DevBase);
    // readString gives its default only when the key is absent; a line "DevBase=" yields an empty
    // string, which is replaced here.
    if (s.DevBase.isEmpty())
        s.DevBase = QStringLiteral("http://localhost/elearning");
    s.CaFile = r.text("Server", "CaFile");
    // A relative path is taken from the settings file's folder, not the working directory:
    // "ca.pem" in /etc/quillmere/quillmere.conf means /etc/quillmere/ca.pem.
    if (!s.CaFile.isEmpty() && QFileInfo(s.CaFile).isRelative())
        s.CaFile = QFileInfo(path).absoluteDir().filePath(s.CaFile);
    if (!s.CaFile.isEmpty() && !QFileInfo(s.CaFile).isReadable()) {
        // The message needs the path, so it is built before the value is cleared.
        r.problem("Server", "CaFile", QStringLiteral("fichier illisible : %1 ; ignoré").arg(s.CaFile));
        s.CaFile.clear();
    }
    s.VersionListUrl = r.text("Update", "VersionListUrl");
    s.DownloadSite = r.text("Update", "DownloadSite");
    s.CertificationSiteUrl = r.text("Links", "CertificationSiteUrl");
    s.PublisherAddress = r.text("Links", "PublisherAddress");
    // These defaults repeat the member initialisers in the struct, which apply when no file is
    // read; change both together.
    s.CourseLoadDelayMs = r.number("Timing", "CourseLoadDelayMs", 5000, 0, 3600000);
    s.HttpConnectTimeoutS = r.number("Timing", "HttpConnectTimeoutS", 8, 1, 3600);
    s.HttpTimeoutS = r.number("Timing", "HttpTimeoutS", 60, 1, 86400);
    s.RenderPath = r.renderPath("Display", "RenderPath");
    return s;
}
