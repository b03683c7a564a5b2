/*
 * Chooses the process's working folder at start-up and moves there when the rule asks for it.
 * enter gathers the facts (switch, current folder, write access), wantsPerUserFolder judges them,
 * and only then is anything created or changed on disk. Relative paths resolve against the result,
 * so enter has to run before such files are opened.
 */
#include "shell/WorkingFolder.h"

#include "shell/EarlierFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace workingfolder {

namespace {
QString canonical(const QString &path) {
    // Links are resolved, so a home folder reached through a symbolic link still compares equal.
    // The result is empty for a path that does not exist, hence the fallback to the cleaned text.
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(path) : c;
}
} // namespace

QString perUserFolder() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/quillmere"));
}

bool wantsPerUserFolder(bool switchGiven, const QString &current, const QString &home, bool currentWritable) {
    if (switchGiven || !currentWritable)
        return true;
    return !home.isEmpty() && canonical(current) == canonical(home);
}

QString enter(QStringList &args, QStringList *adopted) {
    const bool switchGiven = args.removeAll(PerUserSwitch) > 0;
    const QString current = QDir::currentPath();
    // access() rather than the permission bits: it answers for this user, ACLs and read-only mounts included.
    const bool writable = ::access(QFile::encodeName(current).constData(), W_OK | X_OK) == 0;
    if (!wantsPerUserFolder(switchGiven, current, QDir::homePath(), writable))
        return current;
    const QString folder = perUserFolder();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            return current;
        // Only a folder created just now gets these permissions; an existing one keeps its own.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (!QDir::setCurrent(folder))
        return current;
    // Runs after the move, because currentPath() is by now the per-user folder that receives the
    // files.
    const QStringList taken = earlierfiles::adopt(QDir::homePath(), QDir::currentPath());
    if (adopted)
        *adopted = taken;
    return QDir::currentPath();
}

} // namespace workingfolder
