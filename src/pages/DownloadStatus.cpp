/*
 * Turns a download item's flags into one phase, then the phase into the French text for the status
 * line. The two steps share no state, so the text can be built from a phase alone.
 */
#include "pages/DownloadStatus.h"

#include "browser/CefTypes.h"

namespace qm {

DownloadPhase downloadPhaseOf(const ICefDownloadItem &item)
{
    if (item.IsComplete())
        return DownloadPhase::Complete;
    if (item.IsCanceled())
        return DownloadPhase::Cancelled;
    if (item.IsInterrupted())
        return DownloadPhase::Failed;
    if (item.IsInProgress())
        return DownloadPhase::InProgress;
    return DownloadPhase::Waiting;
}

QString downloadStatusText(DownloadPhase phase, const QString &fullPath, int percent, qint64 receivedBytes)
{
    switch (phase) {
    case DownloadPhase::Complete:
        return fullPath + QStringLiteral(" Terminé. Veuillez ouvrir votre dossier \"Téléchargements\"");
    case DownloadPhase::Cancelled:
        return fullPath + QStringLiteral(" Annulé");
    case DownloadPhase::Failed:
        return fullPath + QStringLiteral(" Échec du téléchargement");
    case DownloadPhase::InProgress:
        // Zero is a known percentage: 0 gives " : 0%", while -1 with 2048 bytes received gives " :
        // 2048 bytes reçus".
        if (percent >= 0)
            return fullPath + QStringLiteral(" : %1%").arg(percent);
        return fullPath + QStringLiteral(" : %1 bytes reçus").arg(receivedBytes);
    case DownloadPhase::Waiting:
        // Leaves the switch for the shared waiting text, which a value outside the enumeration
        // would also get.
        break;
    }
    return DownloadWaitingText;
}

} // namespace qm
