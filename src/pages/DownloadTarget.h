#pragma once
// Where a download is written: a bare file name made from the server's
// suggestion, and a path in the Downloads folder that no existing file holds.
#include <QString>
#include <functional>

namespace qm {

// The name used when the server suggests none (or nothing usable).
inline const QString DefaultDownloadName = QStringLiteral("DownloadedFile");

// Reduces a suggested name to a bare file name: only the part after the last
// "/" or "\", no control characters, no leading dots or spaces in any mix, no
// trailing spaces, at most 200 bytes in UTF-8 (the extension kept). The rule is
// applied until the name no longer changes, and "." or ".." is never the result:
// whatever the server sends, the result names a file directly in the folder.
QString safeDownloadFileName(const QString &suggestedName);

// The folder and the name joined by "/" (none added when the folder already
// ends with a separator); the bare name when the folder is empty.
QString joinDownloadPath(const QString &folder, const QString &fileName);

// The first of "name.ext", "name (1).ext", "name (2).ext"... in the folder for
// which taken(path) is false.
QString uniqueDownloadPath(const QString &folder, const QString &fileName,
                           const std::function<bool(const QString &path)> &taken);

} // namespace qm
