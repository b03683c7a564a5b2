// Downloads of a browser's pages: the engine's download request as the
// download item and callbacks that the program's handlers are given.
#include "browser/TChromium.h"

#include "browser/BrowserInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QWebEngineDownloadRequest>

namespace {

// A view over the engine's request that caches nothing, so each getter gives the state at the
// moment of the call. The pointer is not owned, and handlers must not keep the item:
// handleDownload builds it on the stack for a single call.
class DownloadItem : public ICefDownloadItem {
public:
    explicit DownloadItem(QWebEngineDownloadRequest *d) : d_(d) {}
    quint32 GetId() const override { return d_->id(); }
    bool IsValid() const override { return d_ != nullptr; }
    bool IsInProgress() const override { return d_->state() == QWebEngineDownloadRequest::DownloadInProgress; }
    bool IsComplete() const override { return d_->state() == QWebEngineDownloadRequest::DownloadCompleted; }
    bool IsCanceled() const override { return d_->state() == QWebEngineDownloadRequest::DownloadCancelled; }
    bool IsInterrupted() const override { return d_->state() == QWebEngineDownloadRequest::DownloadInterrupted; }
    // Whole percent, rounded down: 512 of 2048 bytes give 25. A total that is zero or unknown
    // gives -1, which also avoids dividing by zero.
    int GetPercentComplete() const override
    {
        const qint64 total = d_->totalBytes();
        return total > 0 ? int(d_->receivedBytes() * 100 / total) : -1;
    }
    qint64 GetReceivedBytes() const override { return d_->receivedBytes(); }
    qint64 GetTotalBytes() const override { return d_->totalBytes(); }
    QString GetFullPath() const override
    {
        return QDir(d_->downloadDirectory()).filePath(d_->downloadFileName());
    }
    QString GetURL() const override { return d_->url().toString(); }

private:
    QWebEngineDownloadRequest *d_;
};

// Records the handler's answer instead of acting on it. handleDownload reads the fields as soon as
// OnBeforeDownload returns, so Cont must be called before the handler returns.
class BeforeDownloadCallback : public ICefBeforeDownloadCallback {
public:
    void Cont(const QString &downloadPath, bool showDialog) override
    {
        path = downloadPath;
        dialog = showDialog;
        decided = true;
    }
    QString path;
    bool dialog = false;
    bool decided = false;
};

class DownloadCallback : public ICefDownloadItemCallback {
public:
    explicit DownloadCallback(QWebEngineDownloadRequest *d) : d_(d) {}
    void Cancel() override
    {
        if (d_->state() == QWebEngineDownloadRequest::DownloadInProgress
            || d_->state() == QWebEngineDownloadRequest::DownloadRequested)
            d_->cancel();
    }

private:
    QWebEngineDownloadRequest *d_;
};

} // namespace

void TChromium::handleDownload(QWebEngineDownloadRequest *download)
{
    BrowserInstance *instance = instanceFor(download->page());
    if (!OnBeforeDownload) {
        download->cancel(); // no download handling for this browser
        return;
    }
    DownloadItem item(download);
    BeforeDownloadCallback decision;
    OnBeforeDownload(this, instance, &item, download->suggestedFileName(), &decision);
    // Giving no answer and giving an empty path both refuse the download.
    if (!decision.decided || decision.path.isEmpty()) {
        download->cancel();
        return;
    }
    // The engine takes folder and name separately, and both must be set before accept. A relative
    // path is resolved against the working directory.
    const QFileInfo target(decision.path);
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    // The browser may be destroyed while the download runs; the handler then gets null instead of
    // a dangling pointer.
    QPointer<BrowserInstance> from = instance;
    auto report = [this, download, from] {
        if (!OnDownloadUpdated)
            return;
        DownloadItem current(download);
        DownloadCallback callback(download);
        OnDownloadUpdated(this, from, &current, &callback);
    };
    // Connected before accept so that the first changes are reported too. With this as context,
    // the connections end when either object is destroyed.
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, report);
    connect(download, &QWebEngineDownloadRequest::stateChanged, this,
            [download, report](QWebEngineDownloadRequest::DownloadState state) {
                report();
                // Relies on the enum's order: completed, cancelled and interrupted come after
                // requested and in progress. deleteLater keeps the request alive until the signal
                // has been handled.
                if (state >= QWebEngineDownloadRequest::DownloadCompleted)
                    download->deleteLater();
            });
    download->accept();
}
