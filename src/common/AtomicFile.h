#pragma once
// Replaces a file's whole content so that, whatever happens meanwhile (crash,
// full disk, power loss), the file holds either its old or its new content.
//
// The bytes go to a fresh temporary file in the same folder, which is flushed
// to disk and then renamed over the target. On failure the temporary file is
// removed and the target is left as it was.
#include <QByteArray>
#include <QString>
#include <functional>

namespace qm {

// The rename step, replaceable so tests can make it fail (same contract as ::rename).
using RenameStep = std::function<int(const char *from, const char *to)>;

// True when the file now holds exactly bytes. On failure, *error (when given)
// says which step failed and why; it never holds the bytes themselves.
// The new file is readable and writable by its owner only.
bool writeFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                         const RenameStep &renameStep = RenameStep());

} // namespace qm
