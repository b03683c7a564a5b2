#pragma once
// The folder that holds the program's relative files (log.txt, pref_user.ini,
// cef/cache).
//
// Started from a terminal in a folder it can write, the program works there.
// Started from the desktop menu it would work in the home folder and strew its
// files there, so it moves to the per-user folder $XDG_DATA_HOME/quillmere
// (~/.local/share/quillmere), creating it on first use, when:
//   - the desktop entry's switch --per-user-folder is on the command line, or
//   - the working folder is the home folder itself, or
//   - the working folder cannot be written.
#include <QString>
#include <QStringList>

namespace workingfolder {

// The switch the desktop entry passes; it is taken off the command line
// before the program's own switches (/dev, /test=, /preprod) are read.
inline const QString PerUserSwitch = QStringLiteral("--per-user-folder");

// $XDG_DATA_HOME/quillmere when XDG_DATA_HOME is an absolute path, else
// $HOME/.local/share/quillmere.
QString perUserFolder();

// The rule alone: true when the program should leave `current` for the per-user folder.
bool wantsPerUserFolder(bool switchGiven, const QString &current, const QString &home, bool currentWritable);

// Applies the rule to the process: removes the switch from `args`, and when
// the rule says so, creates the per-user folder (mode 700) if needed and makes
// it the working folder, taking in an earlier version's files from the home
// folder (see EarlierFiles.h); *adopted, when given, names the files taken.
// Returns the working folder in use; when the per-user folder cannot be made
// or entered, the program stays where it is.
QString enter(QStringList &args, QStringList *adopted = nullptr);

} // namespace workingfolder
