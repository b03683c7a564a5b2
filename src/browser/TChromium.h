#pragma once
// The browser component: one embedded Chromium browser (Qt WebEngine) in a
// TCEFWindowParent host, with the operations and events the window relies on.
//
// Events are plain callbacks, set by the window (the show handler installs
// most of them). They are called on the GUI thread as the engine reports;
// handlers answer at once and queue any window change (see postToMainThread).
#include "browser/CefTypes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>

class QWebEnginePage;
class QWebEngineDownloadRequest;
class QWebEngineNewWindowRequest;
class TCEFWindowParent;
class BrowserInstance;

class TChromium : public QObject {
    Q_OBJECT
public:
    explicit TChromium(QObject *parent = nullptr);
    ~TChromium() override;

    // --- properties ---
    QString DefaultUrl = QStringLiteral("about:blank"); // empty: created with no page at all
    QString ProxyServer;
    int ProxyPort = 0;
    QString ProxyUsername;
    QString ProxyPassword;
    // The page and its pop-ups take no text by a paste path outside the keys:
    // X11's middle-click paste, or a drop (from outside or within the page).
    bool BlockPasteAndDrop = false;

    // --- operations ---
    // Starts the browser in its host. False when refused: a browser exists or is
    // under way, or the run time is not ready. OnAfterCreated follows a true answer.
    bool CreateBrowser(TCEFWindowParent *host, const QString &windowName = QString());
    bool Initialized() const { return initialized_; }
    // The start page (DefaultUrl) has finished loading, or failed to, or there is
    // none. A page loaded while the start page is still on its way may be left
    // without its request by the engine: wait for this first.
    bool StartPageSettled() const { return initialized_ && !startPagePending_; }
    int BrowserId() const;
    ICefBrowser *Browser() const;
    bool IsSameBrowser(const ICefBrowser *browser) const;
    // Closes the browser: OnClose, then OnBeforeClose once it is gone.
    void CloseBrowser(bool forceClose);
    // The proxy values are kept; the engine follows the system's proxy configuration.
    void UpdatePreferences();

    void LoadURL(const QString &url, const QString &frameName = QString());
    // The same, but a copy in the engine's cache is first checked with the server
    // ("Cache-Control: max-age=0": a 304 when unchanged).
    void LoadURLChecked(const QString &url);
    // Shows HTML as a text/html data address in the frame (the main frame when null).
    void LoadString(const QString &html, const ICefFrame *frame = nullptr);
    QString DocumentURL() const;
    bool CanGoBack() const;
    bool CanGoForward() const;
    void GoBack();
    void GoForward();
    void Reload();
    void ReloadIgnoreCache();
    void StopLoad();

    // Zoom in steps of 5 points within 25..500 %; each ends with OnZoomPctAvailable.
    void IncZoomPct();
    void DecZoomPct();
    void ResetZoomPct();
    void ResetZoomStep();
    void ReadZoom();
    double ZoomPct() const { return zoomPct_; }

    void Find(int identifier, const QString &text, bool forward, bool matchCase, bool findNext);
    void StopFinding(bool clearSelection);
    // Closes the page's open pop-up widgets (the list of a drop-down), which
    // are windows of their own and would stay behind when the window moves.
    void NotifyMoveOrResizeStarted();

    // A script that every page of this component's browsers, pop-ups included,
    // runs in every frame as its document is created, in a world of its own
    // (the page's scripts neither see nor change it).
    void AddIsolatedScript(const QString &name, const QString &source);

    // Runs a script in the main frame; the callback gets its result.
    void ExecuteJavaScript(const QString &code, std::function<void(const QVariant &)> callback = {});
    // The same in the main frame's isolated world, the one AddIsolatedScript's
    // scripts run in: the page's own scripts cannot change what it calls.
    void ExecuteIsolatedJavaScript(const QString &code);
    // The widget that receives the page's input (null until the page has a renderer).
    QWidget *PageWidget() const;
    // The view itself (null when no browser).
    QWidget *View() const;

    // --- events ---
    std::function<void(TChromium *, ICefBrowser *)> OnAfterCreated;
    std::function<void(TChromium *, ICefBrowser *)> OnBeforeClose;
    std::function<void(TChromium *, ICefBrowser *, TCefCloseBrowserAction &)> OnClose;
    std::function<void(TChromium *, ICefBrowser *, double)> OnLoadingProgressChange;
    std::function<void(TChromium *, ICefBrowser *, const ICefFrame *, const QString &targetUrl,
                       const QString &targetFrameName, TCefWindowOpenDisposition, bool userGesture,
                       const TCefPopupFeatures &, bool &noJavascriptAccess, bool &result)>
        OnBeforePopup;
    std::function<void(TChromium *, ICefBrowser *, const ICefFrame *, TCefMenuModel &)> OnBeforeContextMenu;
    std::function<void(TChromium *, ICefBrowser *, const TCefKeyEvent *, TMsg *, bool &isKeyboardShortcut,
                       bool &handled)>
        OnPreKeyEvent;
    std::function<void(TChromium *, ICefBrowser *, const TCefKeyEvent *, TMsg *, bool &handled)> OnKeyEvent;
    std::function<void(TChromium *, double)> OnZoomPctAvailable;
    std::function<void(TChromium *, ICefBrowser *, int identifier, int count, int activeMatchOrdinal,
                       bool finalUpdate)>
        OnFindResult;
    std::function<void(TChromium *, ICefBrowser *, const ICefFrame *, int errorCode, const QString &errorText,
                       const QString &failedUrl)>
        OnLoadError;
    std::function<void(TChromium *, ICefBrowser *, const ICefFrame *, int httpStatusCode)> OnLoadEnd;
    // Mouse and wheel messages of the page widget; handled = the page never sees it.
    std::function<void(TChromium *, TMessage &, bool &handled)> OnRenderCompMsg;
    std::function<void(TChromium *, ICefBrowser *, ICefDownloadItem *, const QString &suggestedName,
                       ICefBeforeDownloadCallback *)>
        OnBeforeDownload;
    std::function<void(TChromium *, ICefBrowser *, ICefDownloadItem *, ICefDownloadItemCallback *)>
        OnDownloadUpdated;
    // A line written to a page's console (by the page or by an isolated script).
    std::function<void(TChromium *, ICefBrowser *, const QString &message)> OnConsoleMessage;
    // Keys and input-method text for a page wait while this answers true (the
    // owner does not know yet what they would reach); they go on in order, each
    // through OnPreKeyEvent, once it answers false. Asked every few milliseconds.
    std::function<bool(TChromium *, ICefBrowser *)> OnInputMustWait;
    // A key press or release, or a mouse button press or release, went on to a page
    // (the events a page sees as keydown, keyup, mousedown and mouseup).
    std::function<void(TChromium *, ICefBrowser *)> OnInputToPage;

    // Forgets every event handler above, so that nothing calls back into the
    // window that set them once it starts to go (its browsers close after it).
    void clearEventHandlers();

    // --- for the run time ---
    bool ownsPage(const QWebEnginePage *page) const;
    void handleDownload(QWebEngineDownloadRequest *download);
    int popupCount() const { return int(popups_.size()); }
    QList<QWidget *> popupWindows() const;

signals:
    // The component's own browser exists (raised with OnAfterCreated).
    void browserCreated();
    // The browser's own page has finished loading, or failed to.
    void loadEnded();
    // StartPageSettled() has become true.
    void startPageSettled();

private:
    friend class BrowserInstance;
    BrowserInstance *instanceFor(const QWebEnginePage *page) const;
    void onPopupRequested(BrowserInstance *opener, QWebEngineNewWindowRequest &request);
    void onInstanceGone(BrowserInstance *instance);
    void setZoom(int pct);

    QPointer<BrowserInstance> main_;
    QList<BrowserInstance *> popups_;
    bool initialized_ = false;
    bool startPagePending_ = false;
    bool closing_ = false;
    int zoomPct_ = 100;
    QList<int> pendingFinds_;
    QList<std::pair<QString, QString>> isolatedScripts_; // name, source
};
