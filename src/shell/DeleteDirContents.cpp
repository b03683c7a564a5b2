/*
 * Empties a folder depth first: each real subfolder is emptied by recursion before rmdir(), which
 * only takes an empty folder.
 */
#include "shell/DeleteDirContents.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool DeleteDirContents(const QString &dir)
{
    if (dir.isEmpty())
        return true;
    const QFileInfo top(dir);
    // isDir() also answers yes for a link to a folder; the link test keeps the walk from emptying
    // the link's target.
    if (!top.isDir() || top.isSymLink())
        return true;
    const QFileInfoList entries = QDir(dir).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        const QString full = entry.absoluteFilePath();
        if (entry.isDir() && !entry.isSymLink()) {
            DeleteDirContents(full);
            QDir().rmdir(full); // a folder that still holds something stays, silently
        } else {
            QFile::remove(full);
        }
    }
    return true;
}
