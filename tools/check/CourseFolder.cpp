/*
 * Turns a path on the publisher's disk into a CourseFolder: settings file, slide range, a file for
 * each slide and the place of the slide-text file. The folder is given to the course code as
 * CoursBase, so the addresses it builds start with the folder, and localPath turns them back into
 * file paths. Control runs straight through openCourseFolder, and the first failure ends it with a
 * French message in *error. A slide without a file on disk is no failure; it is noted with its
 * reason.
 */
#include "CourseFolder.h"

#include "common/Errors.h"
#include "common/IniFile.h"
#include "common/TextRules.h"
#include "course/ContentServer.h"
#include "course/CourseSettings.h"
#include "course/CourseState.h"
#include "course/LineFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

namespace qmcheck {

namespace {

const QString kGeneral = QStringLiteral("General");
constexpr qint64 kMaxLineFileBytes = 4 * 1024 * 1024; // as the viewer's limit on the server

// On false, *error is written and bytes is left as it was, so error must point to a string. The
// size is looked at before readAll, to keep a huge file out of memory.
bool readSmallFile(const QString &path, QByteArray &bytes, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 illisible : %2").arg(path, f.errorString());
        return false;
    }
    if (f.size() > kMaxLineFileBytes) {
        *error = QStringLiteral("%1 trop volumineux (plus de %2 octets)").arg(path).arg(kMaxLineFileBytes);
        return false;
    }
    bytes = f.readAll();
    return true;
}

bool isCourseSettings(const QString &path)
{
    QByteArray bytes;
    QString ignored;
    // Used to sort out candidates, so a file that is too big or cannot be opened just does not
    // count, and its message is dropped.
    if (QFileInfo(path).size() > kMaxLineFileBytes || !readSmallFile(path, bytes, &ignored))
        return false;
    const IniFile ini = IniFile::fromText(bytes);
    // One of the two keys is enough, but a file that has neither is not recognised, even with
    // other course keys in [General].
    return ini.hasSection(kGeneral)
           && (ini.hasKey(kGeneral, QStringLiteral("MaxSlides")) || ini.hasKey(kGeneral, QStringLiteral("DiapName")));
}

// The settings file of a folder: the one file (.ini or .txt) with a General
// section that names slides.
QString findSettingsFile(const QDir &dir, QString *error)
{
    QStringList found;
    // Sorted by name, so the message about several files lists them in a fixed order and its
    // example is the first of them.
    const QStringList names = dir.entryList({QStringLiteral("*.ini"), QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    for (const QString &name : names)
        if (isCourseSettings(dir.filePath(name)))
            found << name;
    if (found.size() == 1)
        return dir.filePath(found.first());
    *error = found.isEmpty()
                 ? QStringLiteral("aucun fichier de paramètres de cours (section [General] avec MaxSlides) dans %1")
                       .arg(dir.path())
                 : QStringLiteral("plusieurs fichiers de paramètres dans %1 (%2) : nommez celui du cours, par exemple "
                                  "%3")
                       .arg(dir.path(), found.join(QStringLiteral(", ")), dir.filePath(found.first()));
    return QString();
}

// The file on disk an address stands for: relative addresses were made from the
// folder, so anything else (a complete address) is not on this disk. Empty then,
// and, with insideOnly, for a path leaving the folder.
QString localPath(const QString &folder, const QString &address, bool insideOnly)
{
    // The slash matters: without it, the folder /c/a would also accept /c/ab/page.htm.
    if (!address.startsWith(folder + u'/'))
        return QString();
    QString path = address;
    // Cut before the percent signs are decoded, so that an encoded "#" stays in the name:
    // "p%231.htm#top" becomes "p%231.htm", then "p#1.htm".
    const qsizetype cut = path.indexOf(QRegularExpression(QStringLiteral("[#?]")));
    if (cut >= 0)
        path.truncate(cut);
    // Cleaned after decoding, so that ".." written as "%2E%2E" is folded too and the test below
    // sees the path that would really be opened.
    path = QDir::cleanPath(QUrl::fromPercentEncoding(path.toUtf8()));
    if (insideOnly && !path.startsWith(folder + u'/'))
        return QString();
    return path;
}

} // namespace

// out is filled step by step, so after false it may be half filled and must not be used. Pass a
// fresh one: the two maps are added to and not emptied here.
bool openCourseFolder(const QString &path, CourseFolder &out, QString *error)
{
    const QFileInfo given(path);
    if (!given.exists()) {
        *error = QStringLiteral("%1 n'existe pas").arg(path);
        return false;
    }
    // A folder is searched for its settings file; a file named directly is taken as it is, and
    // needs only the [General] section tested below.
    if (given.isDir()) {
        out.folder = QDir::cleanPath(given.absoluteFilePath());
        out.settingsFile = findSettingsFile(QDir(out.folder), error);
        if (out.settingsFile.isEmpty())
            return false;
    } else {
        out.folder = QDir::cleanPath(given.absolutePath());
        out.settingsFile = QDir::cleanPath(given.absoluteFilePath());
    }

    QByteArray bytes;
    if (!readSmallFile(out.settingsFile, bytes, error))
        return false;
    const IniFile settings = IniFile::fromText(bytes);
    if (!settings.hasSection(kGeneral)) {
        *error = QStringLiteral("%1 : pas de section [General]").arg(out.settingsFile);
        return false;
    }
    // The folder stands for CoursBase: every relative address becomes a path on disk.
    CourseState state;
    state.CoursBase = out.folder;
    try {
        coursesettings::applyCourseSettings(settings, state);
    } catch (const EConvertError &e) {
        *error = QStringLiteral("%1 : %2").arg(out.settingsFile, e.text());
        return false;
    }
    // Widened to 64 bits before the subtraction, so that extreme bounds cannot overflow. The limit
    // also bounds the slide loop at the end.
    if (state.MaxSlides < state.MinSlide || qint64(state.MaxSlides) - state.MinSlide + 1 > kMaxToolSlides) {
        *error = QStringLiteral("%1 : diapositives de %2 à %3 : plage vide ou de plus de %4 diapositives")
                     .arg(out.settingsFile)
                     .arg(state.MinSlide)
                     .arg(state.MaxSlides)
                     .arg(kMaxToolSlides);
        return false;
    }
    out.firstSlide = state.MinSlide;
    out.lastSlide = state.MaxSlides;

    const QString texts = coursesettings::resolveAddress(
        settings.readString(kGeneral, QStringLiteral("urlTextes"), QString()), out.folder);
    out.textsNamed = !texts.isEmpty();
    // The text file is one the tool writes, so a path that leaves the folder is refused here; the
    // list and the slides are only read, and pass false.
    out.textsFile = out.textsNamed ? localPath(out.folder, texts, true) : out.folder + u'/' + QLatin1String(kDefaultTextsName);
    if (out.textsFile.isEmpty() || out.textsFile == out.folder) {
        *error = QStringLiteral("%1 : urlTextes (%2) ne nomme pas un fichier du dossier du cours ; l'outil n'écrit que "
                                "dans ce dossier")
                     .arg(out.settingsFile, texts);
        return false;
    }

    QStringList list;
    if (state.AvecListeSlides) {
        const QString listPath = localPath(out.folder, state.urlListeSlides, false);
        QByteArray listBytes;
        if (listPath.isEmpty()) {
            *error = QStringLiteral("%1 : la liste des diapositives (%2) est une adresse complète, pas un fichier du disque")
                         .arg(out.settingsFile, state.urlListeSlides);
            return false;
        }
        if (!readSmallFile(listPath, listBytes, error))
            return false;
        list = ContentServer::bodyLines(listBytes);
    }
    for (int n = out.firstSlide; n <= out.lastSlide; ++n) {
        QString address;
        // Puts each slide in exactly one of the two maps. The bounds come before list.at(n), as n
        // may be negative or past the end of the list.
        if (!state.AvecListeSlides) {
            address = linefiles::fixedSlideAddress(state, n);
        } else if (n < 0 || n >= list.size() || qm::targetPart(qm::valuePart(list.at(n))).isEmpty()) {
            out.notOnDisk.insert(n, QStringLiteral("pas d'adresse dans la liste des diapositives"));
            continue;
        } else {
            address = linefiles::slideListAddress(list, state, n);
        }
        // Not tested for existence: slideFiles may name a file that is missing from the disk.
        const QString file = localPath(out.folder, address, false);
        if (file.isEmpty())
            out.notOnDisk.insert(n, QStringLiteral("adresse complète, pas un fichier du disque (%1)").arg(address));
        else
            out.slideFiles.insert(n, file);
    }
    return true;
}

} // namespace qmcheck
