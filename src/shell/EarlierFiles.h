#pragma once
// A learner's files from an earlier version that worked in the home folder
// (pref_user.ini and log.txt at its top), taken into the per-user folder the
// first time the program works there, so the learner's courses, slides and
// zoom are not forgotten.
//
// Only files this program wrote are taken: a preference file holds nothing
// but its sections and keys, a log starts with its bare time stamp. A file is
// never written over: the move is a rename that refuses an existing target
// (across file systems, a copy into the folder renamed the same way, then the
// original removed).
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace earlierfiles {

// Whether the text is a preference file as this program writes it.
bool looksLikePreferences(const QByteArray &text);

// Moves from to to unless to exists; false with *error otherwise, from left as it was.
bool moveWithoutReplacing(const QString &from, const QString &to, QString *error = nullptr);

// When folder has no pref_user.ini and home has one of this program's, moves
// it (and this program's log.txt, unless folder has one) into folder.
// Returns the names of the files moved.
QStringList adopt(const QString &home, const QString &folder);

// The log line's detail telling what was taken from where.
QString adoptedText(const QString &home, const QStringList &names);

} // namespace earlierfiles
