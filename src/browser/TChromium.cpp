/*
 * Runs one main browser and the pop-up windows that pages open, and passes their events to
 * callbacks that may be empty. The operations act on main_ alone, and do nothing or return an
 * empty answer while it is null or no longer alive. Creation and closing are split in two: the
 * call checks and records the state, then a zero timer calls the handlers from the event loop.
 * CreateBrowser, CloseBrowser and onInstanceGone share initialized_, startPagePending_ and
 * closing_, which onInstanceGone resets so that a new browser can be created afterwards.
 */
#include "browser/TChromium.h"

#include "browser/BrowserInstance.h"
#include "browser/TCEFWindowParent.h"
#include "browser/TCefApplication.h"

#include <QWebEngineHttpRequest>

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <utility>
#include <QVBoxLayout>
#include <QWebEngineFindTextResult>
#include <QWebEngineHistory>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>

void TCefMenuModel::Clear()
{
    if (menu_)
        menu_->clear();
}

int TCefMenuModel::GetCount() const
{
    // A model with no menu behind it counts as empty.
    return menu_ ? int(menu_->actions().size()) : 0;
}

namespace {

// Translates the engine's kind of new window for OnBeforePopup. A value outside the four cases
// falls out of the switch and gives WOD_UNKNOWN.
TCefWindowOpenDisposition dispositionOf(QWebEngineNewWindowRequest::DestinationType t)
{
    switch (t) {
    case QWebEngineNewWindowRequest::InNewTab: return WOD_NEW_FOREGROUND_TAB;
    case QWebEngineNewWindowRequest::InNewBackgroundTab: return WOD_NEW_BACKGROUND_TAB;
    case QWebEngineNewWindowRequest::InNewWindow: return WOD_NEW_WINDOW;
    case QWebEngineNewWindowRequest::InNewDialog: return WOD_NEW_POPUP;
    }
    return WOD_UNKNOWN;
}

} // namespace

TChromium::TChromium(QObject *parent) : QObject(parent)
{
    // The profile is shared, so its download event reaches a page's owner only through this
    // registration; an unregistered browser's downloads would be cancelled.
    if (GlobalCEFApp)
        GlobalCEFApp->registerBrowser(this);
}

TChromium::~TChromium()
{
    if (GlobalCEFApp)
        GlobalCEFApp->unregisterBrowser(this);
    // Pages go before the profile: close pop-ups and the browser now.
    qDeleteAll(popups_);
    popups_.clear();
    if (main_) {
        // Signals from the view to the instance are cut first, so that deleting the view cannot
        // run the instance's slots in the middle of this destructor.
        if (main_->view())
            disconnect(main_->view(), nullptr, main_, nullptr);
        delete main_->view();
        // main_ is a QPointer: if deleting the view has already destroyed the instance, it reads
        // null here and the delete does nothing.
        delete main_.data();
    }
}

// Assigning nullptr empties a std::function, and the calls below test each handler before using
// it. A new event in the class must be added to this list, or it would survive the window that set
// it.
void TChromium::clearEventHandlers()
{
    OnAfterCreated = nullptr;
    OnBeforeClose = nullptr;
    OnClose = nullptr;
    OnLoadingProgressChange = nullptr;
    OnBeforePopup = nullptr;
    OnBeforeContextMenu = nullptr;
    OnPreKeyEvent = nullptr;
    OnKeyEvent = nullptr;
    OnZoomPctAvailable = nullptr;
    OnFindResult = nullptr;
    OnLoadError = nullptr;
    OnLoadEnd = nullptr;
    OnRenderCompMsg = nullptr;
    OnBeforeDownload = nullptr;
    OnDownloadUpdated = nullptr;
    OnConsoleMessage = nullptr;
    OnInputMustWait = nullptr;
    OnInputToPage = nullptr;
}

void TChromium::AddIsolatedScript(const QString &name, const QString &source)
{
    isolatedScripts_.append({name, source});
    QList<BrowserInstance *> instances = popups_;
    // The list is a local copy, so popups_ stays as it was. main_ may be null here, which the test
    // in the loop covers.
    instances.append(main_.data());
    for (BrowserInstance *instance : instances)
        if (instance)
            instance->addIsolatedScript(name, source);
}

bool TChromium::CreateBrowser(TCEFWindowParent *host, const QString &)
{
    if (!host || !GlobalCEFApp || !GlobalCEFApp->initialized() || main_ || closing_)
        return false;
    main_ = new BrowserInstance(this, host, GlobalCEFApp->profile(), false, nullptr);
    // zoomPct_ belongs to the component, not to the browser, so a browser created after another
    // was closed starts with the last zoom: 125 gives a factor of 1.25.
    main_->page()->setZoomFactor(zoomPct_ / 100.0);
    startPagePending_ = !DefaultUrl.isEmpty();
    if (startPagePending_) {
        connect(this, &TChromium::loadEnded, this, [this] {
            // The load may end before the queued step below has set initialized_. The flag is then
            // only cleared here, and that step finds StartPageSettled() true and raises the signal
            // itself, so it is raised once in either order.
            if (!std::exchange(startPagePending_, false) || !initialized_)
                return;
            emit startPageSettled();
        }, Qt::SingleShotConnection);
        main_->page()->load(QUrl(DefaultUrl));
    }
    QPointer<BrowserInstance> created = main_;
    // Queued so that the caller has its true answer before OnAfterCreated runs. The QPointer tells
    // whether the browser went away in between.
    QTimer::singleShot(0, this, [this, created] {
        if (!created || !created->alive())
            return;
        // Set before the handler runs, so that Initialized() is already true inside
        // OnAfterCreated.
        initialized_ = true;
        if (OnAfterCreated)
            OnAfterCreated(this, created);
        emit browserCreated();
        if (StartPageSettled())
            emit startPageSettled();
    });
    return true;
}

int TChromium::BrowserId() const
{
    return main_ && main_->alive() ? main_->Identifier() : 0;
}

ICefBrowser *TChromium::Browser() const
{
    return main_ && main_->alive() ? main_.data() : nullptr;
}

bool TChromium::IsSameBrowser(const ICefBrowser *browser) const
{
    // Compares identifiers without asking whether the browser is alive, so it still recognises the
    // main browser inside OnBeforeClose, when BrowserId() reads 0.
    return browser && main_ && browser->Identifier() == main_->Identifier();
}

void TChromium::CloseBrowser(bool)
{
    if (!main_ || !main_->alive() || closing_)
        return;
    // Refuses a second close, and a new CreateBrowser, until the browser is gone or the handler
    // cancels.
    closing_ = true;
    QPointer<BrowserInstance> target = main_;
    QTimer::singleShot(0, this, [this, target] {
        if (!target || !target->alive())
            return;
        TCefCloseBrowserAction action = TCefCloseBrowserAction::cbaClose;
        if (OnClose)
            OnClose(this, target, action);
        if (action == TCefCloseBrowserAction::cbaClose) {
            // Tested again because OnClose may have destroyed the browser. closing_ stays true
            // here and for cbaDelay; onInstanceGone clears it.
            if (target && target->view())
                target->view()->deleteLater();
        } else if (action == TCefCloseBrowserAction::cbaCancel) {
            closing_ = false;
        }
        // cbaDelay: the browser goes with its host window.
    });
}

// Ends the life of an instance whose view is gone. For the main browser the state is reset before
// OnBeforeClose, but main_ is cleared after it, so a CreateBrowser called from inside that handler
// is still refused.
void TChromium::onInstanceGone(BrowserInstance *instance)
{
    if (instance == main_) {
        initialized_ = false;
        startPagePending_ = false;
        closing_ = false;
        if (OnBeforeClose) {
            // BrowserId already reads 0: the view is gone.
            OnBeforeClose(this, instance);
        }
        main_ = nullptr;
        instance->deleteLater();
        return;
    }
    // A second report of the same pop-up removes nothing and is ignored. OnClose comes after the
    // fact here, so the action it chooses is not read.
    if (popups_.removeAll(instance) > 0) {
        TCefCloseBrowserAction action = TCefCloseBrowserAction::cbaClose;
        if (OnClose)
            OnClose(this, instance, action);
        if (OnBeforeClose)
            OnBeforeClose(this, instance);
        instance->deleteLater();
    }
}

void TChromium::UpdatePreferences()
{
    // Qt WebEngine has no per-browser proxy: the values stay here and the
    // engine follows the system's proxy configuration.
}

void TChromium::LoadURL(const QString &url, const QString &)
{
    if (!main_ || !main_->alive() || url.isEmpty())
        return;
    // Forgets the searches of the page being left: an answer that comes later no longer finds its
    // identifier and is dropped.
    pendingFinds_.clear();
    main_->page()->load(QUrl(url, QUrl::TolerantMode));
}

void TChromium::LoadURLChecked(const QString &url)
{
    if (!main_ || !main_->alive() || url.isEmpty())
        return;
    pendingFinds_.clear();
    QWebEngineHttpRequest request(QUrl(url, QUrl::TolerantMode));
    request.setHeader("Cache-Control", "max-age=0");
    main_->page()->load(request);
}

void TChromium::LoadString(const QString &html, const ICefFrame *frame)
{
    BrowserInstance *target = main_;
    if (!target || !target->alive())
        return;
    if (!frame || frame->IsMain || frame->Name.isEmpty()) {
        target->page()->setHtml(html);
        return;
    }
    // An inner frame named by the page: give it the HTML as a data address.
    const QString url = QStringLiteral("data:text/html;charset=utf-8;base64,")
                        + QString::fromLatin1(html.toUtf8().toBase64());
    // Percent-encoding leaves no quote in the name that could end the script's string: a'b travels
    // as a%27b and decodeURIComponent restores it. Both place markers are filled by one arg call,
    // so percent codes in the name are not taken for markers. If no iframe matches, the script
    // does nothing.
    target->page()->runJavaScript(
        QStringLiteral("(function(){var f=document.querySelector('iframe[name=\"'+%1+'\"]');if(f)f.src=%2;})()")
            .arg(QStringLiteral("decodeURIComponent('%1')").arg(QString::fromLatin1(QUrl::toPercentEncoding(frame->Name))),
                 QStringLiteral("'%1'").arg(url)));
}

QString TChromium::DocumentURL() const
{
    return main_ && main_->alive() ? main_->page()->url().toString() : QString();
}

bool TChromium::CanGoBack() const
{
    return main_ && main_->alive() && main_->page()->history()->canGoBack();
}

bool TChromium::CanGoForward() const
{
    return main_ && main_->alive() && main_->page()->history()->canGoForward();
}

void TChromium::GoBack()
{
    // CanGoBack also covers a missing browser, so main_ needs no test of its own here.
    if (CanGoBack())
        main_->page()->triggerAction(QWebEnginePage::Back);
}

void TChromium::GoForward()
{
    if (CanGoForward())
        main_->page()->triggerAction(QWebEnginePage::Forward);
}

void TChromium::Reload()
{
    if (main_ && main_->alive())
        main_->page()->triggerAction(QWebEnginePage::Reload);
}

void TChromium::ReloadIgnoreCache()
{
    if (main_ && main_->alive())
        main_->ReloadIgnoreCache();
}

void TChromium::StopLoad()
{
    if (main_ && main_->alive())
        main_->page()->triggerAction(QWebEnginePage::Stop);
}

void TChromium::setZoom(int pct)
{
    if (!main_ || !main_->alive())
        return;
    // At the ends the step is cut short: 500 + 5 is brought back to 500, and 27 - 5 = 22 becomes
    // 25. ReadZoom then reports the value even if it did not change. Without a browser the method
    // has already returned and zoomPct_ is kept.
    zoomPct_ = qBound(25, pct, 500);
    main_->page()->setZoomFactor(zoomPct_ / 100.0); // out-of-range factors would be ignored silently
    ReadZoom();
}

void TChromium::IncZoomPct() { setZoom(zoomPct_ + 5); }
void TChromium::DecZoomPct() { setZoom(zoomPct_ - 5); }
void TChromium::ResetZoomPct() { setZoom(100); }
void TChromium::ResetZoomStep() { setZoom(100); }

void TChromium::ReadZoom()
{
    if (!main_ || !main_->alive())
        return;
    if (OnZoomPctAvailable)
        OnZoomPctAvailable(this, zoomPct_);
}

void TChromium::Find(int identifier, const QString &text, bool forward, bool matchCase, bool findNext)
{
    if (!main_ || !main_->alive())
        return;
    QWebEnginePage::FindFlags flags;
    if (!forward)
        flags |= QWebEnginePage::FindBackward;
    if (matchCase)
        flags |= QWebEnginePage::FindCaseSensitively;
    // Each call adds one entry and each answer removes one, so an identifier used for two searches
    // still gets both answers.
    pendingFinds_.append(identifier);
    QPointer<BrowserInstance> instance = main_;
    auto search = [this, identifier, instance, text, flags] {
        if (!instance || !instance->alive())
            return;
        instance->page()->findText(text, flags, [this, identifier, instance](const QWebEngineFindTextResult &r) {
            // The identifier is missing when a load has cleared the list since the search began;
            // the result then belongs to the old page and is not reported.
            if (!pendingFinds_.removeOne(identifier) || !instance)
                return;
            if (OnFindResult)
                OnFindResult(this, instance, identifier, r.numberOfMatches(), r.activeMatch(), true);
        });
    };
    // Continues the current search session from its active match, so nothing is reset first.
    if (findNext) {
        search();
        return;
    }
    // A new search starts from the top: end the session (the same text again
    // would mean "next match") and drop the selection it left.
    main_->page()->findText(QString());
    // The script runs asynchronously in the page, so the search starts from its callback; started
    // at once, it could still begin at the old selection. The lambda holds its own copies of the
    // text and flags.
    main_->page()->runJavaScript(QStringLiteral("window.getSelection().removeAllRanges()"),
                                 [search](const QVariant &) { search(); });
}

void TChromium::StopFinding(bool)
{
    if (main_ && main_->alive())
        main_->page()->findText(QString());
}

void TChromium::ExecuteJavaScript(const QString &code, std::function<void(const QVariant &)> callback)
{
    if (!main_ || !main_->alive())
        return;
    // Without a browser the method has already returned, and the callback is not called at all.
    if (callback)
        main_->page()->runJavaScript(code, std::move(callback));
    else
        main_->page()->runJavaScript(code);
}

void TChromium::ExecuteIsolatedJavaScript(const QString &code)
{
    if (main_ && main_->alive())
        main_->page()->runJavaScript(code, QWebEngineScript::ApplicationWorld);
}

void TChromium::NotifyMoveOrResizeStarted()
{
    if (!main_ || !main_->view())
        return;
    const QList<QWidget *> children = main_->view()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *w : children)
        if (w->isWindow() && w->windowType() == Qt::Popup && w->isVisible())
            w->close(); // as a click outside the list would
}

QWidget *TChromium::PageWidget() const
{
    // The view hands its focus to the engine's inner widget, which is the one that gets keys and
    // mouse events.
    return main_ && main_->view() ? main_->view()->focusProxy() : nullptr;
}

QWidget *TChromium::View() const
{
    return main_ ? main_->view() : nullptr;
}

QList<QWidget *> TChromium::popupWindows() const
{
    QList<QWidget *> out;
    for (BrowserInstance *p : popups_)
        if (p->popupWindow())
            out << p->popupWindow();
    return out;
}

BrowserInstance *TChromium::instanceFor(const QWebEnginePage *page) const
{
    if (main_ && main_->page() == page)
        return main_;
    for (BrowserInstance *p : popups_)
        if (p->page() == page)
            return p;
    return nullptr;
}

bool TChromium::ownsPage(const QWebEnginePage *page) const
{
    // A null page is turned away first, since it would match an instance whose page() is null.
    return page && instanceFor(page) != nullptr;
}

void TChromium::onPopupRequested(BrowserInstance *opener, QWebEngineNewWindowRequest &request)
{
    const ICefFrame frame{true, QString(), opener->page()->url().toString()};
    const QRect geo = request.requestedGeometry();
    const TCefPopupFeatures features{geo.x(), geo.y(), geo.width(), geo.height()};
    bool noJavascriptAccess = false;
    bool cancel = false;
    if (OnBeforePopup)
        OnBeforePopup(this, opener, &frame, request.requestedUrl().toString(), QString(),
                      dispositionOf(request.destination()), request.isUserInitiated(), features, noJavascriptAccess,
                      cancel);
    // Returning without openIn leaves the request unanswered, and the engine then opens no window.
    if (cancel || !GlobalCEFApp)
        return;
    // A window of its own for the pop-up.
    auto *window = new QWidget(nullptr, Qt::Window);
    // Closing the window deletes it, and with it the layout and the host, which are its children.
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    window->setWindowIcon(QApplication::windowIcon());
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *host = new TCEFWindowParent(window);
    layout->addWidget(host);
    auto *popup = new BrowserInstance(this, host, GlobalCEFApp->profile(), true, window);
    // Listed before openIn, so that instanceFor already finds the page when its first events
    // arrive.
    popups_.append(popup);
    request.openIn(popup->page());
    // Each side falls back separately when the page asked for none: a request of 400 by 0 opens at
    // 400 by 600.
    window->resize(geo.width() > 0 ? geo.width() : 800, geo.height() > 0 ? geo.height() : 600);
    window->show();
    QPointer<BrowserInstance> created = popup;
    // Queued as for the main browser, so OnAfterCreated runs after the engine's request has been
    // handled, and not at all if the pop-up has gone by then.
    QTimer::singleShot(0, this, [this, created] {
        if (created && created->alive() && OnAfterCreated)
            OnAfterCreated(this, created);
    });
}
