/*
 * Moves a preference file, and then a log, from one folder into another without overwriting
 * anything. adopt() drives it: the preference file must be a small regular file of this user's
 * with nothing but known keys in it, and the log is considered only once that file has moved. Each
 * move tries a no-replace rename first, then falls back on a copy when the folders lie on
 * different file systems, or on a hard link where that rename is not supported.
 */
#include "shell/EarlierFiles.h"

#include "common/AtomicFile.h"
#include "common/Log.h"
#include "common/PreferenceKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace earlierfiles {

namespace {

const QString &PrefsName = prefkeys::FileName;
const QString &LogName = LogFileName;
constexpr qint64 LargestTaken = 1024 * 1024; // far above any file the program writes

bool knownKey(const QString &section, const QString &key)
{
    // Names compare with ASCII letters folded, as the preference file's reader does.
    auto in = [&key](const QStringList &keys) { return keys.contains(key, Qt::CaseInsensitive); };
    if (section.compare(prefkeys::General, Qt::CaseInsensitive) == 0)
        return in(prefkeys::GeneralKeys);
    if (section.compare(prefkeys::Proxy, Qt::CaseInsensitive) == 0)
        return in(prefkeys::ProxyKeys);
    // Any other section name is taken for a course, so there only the keys tell whether the line
    // belongs.
    return in(prefkeys::CourseKeys);
}

QString errnoText(const char *step)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromLocal8Bit(std::strerror(errno)));
}

// A regular file of this user's, small enough to be one of the program's.
bool isOwnSmallFile(const QString &path)
{
    const QFileInfo info(path);
    // isFile() follows links, so a link to a regular file would pass without the separate link
    // test.
    return !info.isSymLink() && info.isFile() && info.ownerId() == ::getuid() && info.size() <= LargestTaken;
}

QByteArray readOwnFile(const QString &path)
{
    QFile f(path);
    // A refused or unreadable file gives empty bytes, which looksLikePreferences() turns down, so
    // the caller needs no separate error path.
    return isOwnSmallFile(path) && f.open(QIODevice::ReadOnly) ? f.read(LargestTaken) : QByteArray();
}

// A rename that refuses an existing target (same contract as ::rename).
int renameNoReplace(const char *from, const char *to)
{
    // The kernel tests the target and renames in one step, so a file created there in the meantime
    // is kept; an exists() test beforehand could not ensure that.
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

bool renameNoReplace(const QString &from, const QString &to)
{
    return renameNoReplace(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// from lies on another file system: a whole copy written beside to, renamed into place without replacing.
bool copyAcross(const QString &from, const QString &to, QString *error)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("copy: ") + source.errorString();
        return false;
    }
    QString failure;
    if (!qm::writeFileAtomically(to, source.readAll(), &failure,
                                 [](const char *a, const char *b) { return renameNoReplace(a, b); })) {
        if (error)
            *error = QStringLiteral("copy: ") + failure;
        return false;
    }
    // The copy is already in place, so an original that cannot be removed still counts as success:
    // callers must judge by the result, not by whether error was filled.
    if (!QFile::remove(from) && error)
        *error = QStringLiteral("the original stays: ") + source.errorString();
    return true;
}

} // namespace

bool looksLikePreferences(const QByteArray &text)
{
    QByteArray body = text;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    QString section;
    bool general = false;
    for (const QString &raw : QString::fromUtf8(body).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const int equals = line.indexOf(u'=');
        // One foreign line refuses the whole file: a line before the first section, one without
        // "=" (equals is -1), one with nothing before it (equals is 0), or an unknown key.
        if (section.isEmpty() || equals <= 0 || !knownKey(section, line.left(equals).trimmed()))
            return false;
        if (section.compare(prefkeys::General, Qt::CaseInsensitive) == 0
            && line.left(equals).trimmed().compare(prefkeys::ActiveCours, Qt::CaseInsensitive) == 0)
            general = true;
    }
    // Known keys alone do not suffice, the active course must be named in the general section. An
    // empty text fails no line test but is refused here.
    return general;
}

bool moveWithoutReplacing(const QString &from, const QString &to, QString *error)
{
    if (renameNoReplace(from, to))
        return true;
    // A rename cannot cross file systems; the kernel answers EXDEV, and the content has to be
    // copied instead.
    if (errno == EXDEV)
        return copyAcross(from, to, error);
    if (errno == EINVAL && !QFileInfo::exists(to)) {
        // A file system without the no-replace rename: a link refuses an existing target too.
        if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
            ::unlink(QFile::encodeName(from).constData());
            return true;
        }
    }
    if (error)
        *error = errnoText("rename");
    return false;
}

QStringList adopt(const QString &home, const QString &folder)
{
    QStringList moved;
    const QDir from(home), into(folder);
    // A preference file already in the folder means there is nothing to adopt, not even a log. An
    // empty home is refused because QDir would read it as the current directory.
    if (home.isEmpty() || QFileInfo::exists(into.filePath(PrefsName)) || from == into)
        return moved;
    // The content is checked before the move, so a file of the same name from another program
    // stays where it is.
    if (!looksLikePreferences(readOwnFile(from.filePath(PrefsName)))
        || !moveWithoutReplacing(from.filePath(PrefsName), into.filePath(PrefsName)))
        return moved;
    moved << PrefsName;
    // The log is optional: when a test or its move fails, it stays in home and the list returned
    // names the preference file alone.
    if (!QFileInfo::exists(into.filePath(LogName)) && isOwnSmallFile(from.filePath(LogName))
        && Logger::isLogFile(from.filePath(LogName))
        && moveWithoutReplacing(from.filePath(LogName), into.filePath(LogName)))
        moved << LogName;
    return moved;
}

QString adoptedText(const QString &home, const QStringList &names)
{
    return QStringLiteral("Fichiers d'une version précédente repris de %1 : %2").arg(home, names.join(QStringLiteral(", ")));
}

} // namespace earlierfiles
