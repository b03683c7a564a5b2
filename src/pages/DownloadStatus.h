#pragma once
// What the status line says about a download, from what its item reports.
#include <QString>

class ICefDownloadItem;

namespace qm {

enum class DownloadPhase { Complete, Cancelled, Failed, InProgress, Waiting };

inline const QString DownloadWaitingText = QStringLiteral("Téléchargement en attente");

// The first that holds: complete, cancelled, failed (broken off, not written),
// in progress; otherwise waiting.
DownloadPhase downloadPhaseOf(const ICefDownloadItem &item);

// The status-line text of a download in the given phase; percent below 0
// means the total size is not known and the bytes received are shown.
QString downloadStatusText(DownloadPhase phase, const QString &fullPath, int percent, qint64 receivedBytes);

} // namespace qm
