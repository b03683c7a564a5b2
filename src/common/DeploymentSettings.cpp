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

QString DeploymentSettings::locate()
{
    const QString fromEnv = qEnvironmentVariable("QUILLMERE_CONFIG");
    if (!fromEnv.isEmpty())
        return fromEnv;
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quillmere.conf"));
        if (QFileInfo::exists(beside))
            return beside;
    }
    return QStringLiteral("/etc/quillmere/quillmere.conf");
}

namespace {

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
    QString cipher(const char *section, const char *key)
    {
        const QString v = text(section, key);
        if (v.isEmpty() || isCipherHex(v))
            return v.toUpper();
        problem(section, key, QStringLiteral("doit contenir exactement 32 chiffres hexadécimaux ; valeur ignorée"));
        return QString();
    }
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
};

} // namespace

DeploymentSettings DeploymentSettings::load(const QString &path)
{
    DeploymentSettings s;
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return s;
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
    if (s.DevBase.isEmpty())
        s.DevBase = QStringLiteral("http://localhost/elearning");
    s.CaFile = r.text("Server", "CaFile");
    if (!s.CaFile.isEmpty() && QFileInfo(s.CaFile).isRelative())
        s.CaFile = QFileInfo(path).absoluteDir().filePath(s.CaFile);
    if (!s.CaFile.isEmpty() && !QFileInfo(s.CaFile).isReadable()) {
        r.problem("Server", "CaFile", QStringLiteral("fichier illisible : %1 ; ignoré").arg(s.CaFile));
        s.CaFile.clear();
    }
    s.VersionListUrl = r.text("Update", "VersionListUrl");
    s.DownloadSite = r.text("Update", "DownloadSite");
    s.CertificationSiteUrl = r.text("Links", "CertificationSiteUrl");
    s.PublisherAddress = r.text("Links", "PublisherAddress");
    s.CourseLoadDelayMs = r.number("Timing", "CourseLoadDelayMs", 5000, 0, 3600000);
    s.HttpConnectTimeoutS = r.number("Timing", "HttpConnectTimeoutS", 15, 1, 3600);
    s.HttpTimeoutS = r.number("Timing", "HttpTimeoutS", 60, 1, 86400);
    return s;
}
