// Downloads of the course and resources browsers: straight into the user's
// Downloads folder, progress in the status line, one red button to cancel.
#include "pages/DownloadStatus.h"
#include "pages/DownloadTarget.h"
#include "browser/TChromium.h"
#include "access/ScreenReaderNotice.h"
#include "shell/StatusLine.h"
#include "shell/TForm1.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <atomic>

namespace {

// One cancel request for the whole program: set by the button, cleared when a
// download starts, read at every update of every running download.
std::atomic<bool> downloadCancelRequested{false};

// Targets handed to downloads still running: their files do not exist yet
// under the final name, and must not be given out twice.
QSet<QString> &targetsInUse()
{
    static QSet<QString> paths;
    return paths;
}

QString pathKey(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool targetTaken(const QString &path)
{
    // The engine writes to a temporary name beside the target until the end.
    return QFileInfo::exists(path) || QFileInfo::exists(path + QStringLiteral(".download"))
           || QFileInfo::exists(path + QStringLiteral(".crdownload")) || targetsInUse().contains(pathKey(path));
}

} // namespace

void TForm1::BrowserBeforeDownload(TChromium *, ICefBrowser *, ICefDownloadItem *downloadItem,
                                   const QString &suggestedName, ICefBeforeDownloadCallback *callback)
{
    downloadCancelRequested = false;
    if (!downloadItem || !downloadItem->IsValid() || !callback)
        return;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!folder.isEmpty())
        QDir().mkpath(folder); // often missing on a fresh account; a failure shows as a failed download
    // The server's name never chooses the folder, and never replaces a file already there.
    const QString target = qm::uniqueDownloadPath(folder, qm::safeDownloadFileName(suggestedName), targetTaken);
    targetsInUse().insert(pathKey(target));
    callback->Cont(target, false);
    // Its start is heard even when it ends before any progress is reported.
    postToMainThread(this, [this] {
        screenReaderNotice()->sayOnce(qm::DownloadWaitingText, ScreenReaderNotice::Turn::AfterLast);
    });
}

void TForm1::BrowserDownloadUpdated(TChromium *, ICefBrowser *, ICefDownloadItem *downloadItem,
                                    ICefDownloadItemCallback *callback)
{
    if (!downloadItem)
        return;
    const qm::DownloadPhase phase = qm::downloadPhaseOf(*downloadItem);
    const QString path = downloadItem->GetFullPath();
    const QString text =
        qm::downloadStatusText(phase, path, downloadItem->GetPercentComplete(), downloadItem->GetReceivedBytes());
    switch (phase) {
    case qm::DownloadPhase::Complete:
        targetsInUse().remove(pathKey(path));
        postToMainThread(this, [this, text] {
            statusLine_->show(text);
            Butcanceldownload->hide();
            screenReaderNotice()->say(text, ScreenReaderNotice::Turn::AfterLast);
        });
        break;
    case qm::DownloadPhase::Cancelled:
    case qm::DownloadPhase::Failed:
        targetsInUse().remove(pathKey(path));
        postToMainThread(this, [this, text] {
            statusLine_->show(text);
            screenReaderNotice()->say(text, ScreenReaderNotice::Turn::AfterLast);
        });
        break;
    case qm::DownloadPhase::InProgress:
        postToMainThread(this, [this, text] {
            const bool starting = Butcanceldownload->isHidden();
            if (starting)
                Butcanceldownload->show();
            statusLine_->show(text);
            if (starting)
                screenReaderNotice()->sayOnce(text, ScreenReaderNotice::Turn::AfterLast);
        });
        break;
    case qm::DownloadPhase::Waiting:
        postToMainThread(this, [this, text] {
            LogEvent(text, QString());
            screenReaderNotice()->sayOnce(text, ScreenReaderNotice::Turn::AfterLast); // a download's start, heard once
        });
        break;
    }
    if (downloadCancelRequested && callback)
        callback->Cancel();
}

void TForm1::ButcanceldownloadClick()
{
    downloadCancelRequested = true;
}
