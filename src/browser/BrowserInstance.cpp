/*
 * Hosts one web view and its page, and puts the owner's handlers between Qt's input events and the
 * page. The input really goes to the view's focus proxy, which attachToPageWidget() finds once it
 * exists; eventFilter() then sees that widget's events first and consumes what a handler claims.
 * Keys and text that arrive while the owner must wait are copied into held_ and sent again in
 * order by releaseHeld(). Page signals such as loading, permissions, logins and certificates are
 * answered in wirePage(). Once the view starts to go, gone_ ends the filtering.
 */
#include "browser/BrowserInstance.h"

#include "browser/CertificateOverrides.h"
#include "browser/TCEFWindowParent.h"
#include "browser/TCefApplication.h"
#include "browser/TChromium.h"

#include <QApplication>
#include <QAuthenticator>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QLayout>
#include <QMenu>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {
// Shared by all instances, pop-ups included, so ids follow the order of creation.
int nextBrowserId = 1;

// The Windows key state bits of a mouse message's first parameter.
quintptr mouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    quintptr s = 0;
    if (buttons & Qt::LeftButton) s |= MK_LBUTTON;
    if (buttons & Qt::RightButton) s |= MK_RBUTTON;
    if (mods & Qt::ShiftModifier) s |= MK_SHIFT;
    if (mods & Qt::ControlModifier) s |= MK_CONTROL;
    if (buttons & Qt::MiddleButton) s |= MK_MBUTTON;
    if (buttons & Qt::BackButton) s |= MK_XBUTTON1;
    if (buttons & Qt::ForwardButton) s |= MK_XBUTTON2;
    return s;
}

// Builds on Windows numbering the down, up and double-click messages of a button one after
// another: a middle release is WM_MBUTTONDOWN + 1, which is WM_MBUTTONUP. Both side buttons share
// one message. 0 means the button has no message, and filterMouse() then lets the event through.
quint32 buttonMessage(QEvent::Type type, Qt::MouseButton button)
{
    const int kind = type == QEvent::MouseButtonPress ? 0 : type == QEvent::MouseButtonRelease ? 1 : 2;
    switch (button) {
    case Qt::LeftButton: return WM_LBUTTONDOWN + kind;
    case Qt::RightButton: return WM_RBUTTONDOWN + kind;
    case Qt::MiddleButton: return WM_MBUTTONDOWN + kind;
    case Qt::BackButton:
    case Qt::ForwardButton: return WM_XBUTTONDOWN + kind;
    default: return 0;
    }
}
// Text that comes in without a key: a middle click pastes X11's primary
// selection, and a drop puts the dragged text (from another window or from the
// page itself) where it lands.
bool isPasteOrDrop(QEvent *ev)
{
    switch (ev->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return static_cast<QMouseEvent *>(ev)->button() == Qt::MiddleButton;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        // Ignoring it tells the drag's source that nothing is accepted here; returning true then
        // keeps the event from the page.
        static_cast<QDropEvent *>(ev)->ignore();
        return true;
    default: return false;
    }
}
} // namespace

namespace {
// An application-wide look at input-method events, before their receiver.
class InputMethodTap : public QObject {
public:
    explicit InputMethodTap(std::function<bool(QObject *, QEvent *)> filter) : filter_(std::move(filter)) {}

protected:
    bool eventFilter(QObject *target, QEvent *e) override
    {
        // The type is tested first, so the filter is called for input-method events alone and may
        // cast them without checking.
        return e->type() == QEvent::InputMethod && filter_(target, e);
    }

private:
    std::function<bool(QObject *, QEvent *)> filter_;
};
} // namespace

BrowserView::BrowserView(BrowserInstance *instance, QWidget *parent) : QWebEngineView(parent), instance_(instance) {}

BrowserView::~BrowserView()
{
    // The base classes still send events while they tear down, when this
    // object is no longer a BrowserView.
    instance_->viewDestroying();
}

void BrowserView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu belongs to this function until it is shown. The owner's handler edits it through
    // the model and can empty it to have no menu at all; one that is never shown never closes, so
    // it has to be deleted by hand. popup() returns at once, which is why a shown menu deletes
    // itself on closing.
    QMenu *menu = createStandardContextMenu();
    TChromium *owner = instance_->owner();
    if (owner->OnBeforeContextMenu) {
        ICefFrame frame{true, QString(), url().toString()};
        TCefMenuModel model(menu);
        owner->OnBeforeContextMenu(owner, instance_, &frame, model);
    }
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    menu->popup(event->globalPos());
}

namespace {
bool sendsCredentials(const QUrl &url)
{
    QString user, password;
    return GlobalCEFApp && GlobalCEFApp->credentialsFor(url, user, password);
}
} // namespace

BrowserPage::BrowserPage(QWebEngineProfile *profile, QObject *parent, bool popup)
    : QWebEnginePage(profile, parent), credentialsMayBeUnderWay_(popup) // its first navigation, not seen here
{
}

bool BrowserPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!isMainFrame)
        return true; // only a main frame's request carries the credentials up front
    const bool credentialed = sendsCredentials(url);
    // For example, a request to an address with credentials sets the flag; a redirect from there
    // to an address without them is refused here and loaded as a new request. The flag is cleared
    // first, so that further redirects of the new request are followed as usual.
    if (type == NavigationTypeRedirect && !credentialed && credentialsMayBeUnderWay_) {
        // The navigation redirected may be one that carries them: ask afresh, without.
        credentialsMayBeUnderWay_ = false;
        // Queued, so that the new load starts only after the engine has had its answer about this
        // one. With the page as context, the call is dropped if the page is destroyed before then.
        QMetaObject::invokeMethod(this, [this, url] { load(url); }, Qt::QueuedConnection);
        return false;
    }
    credentialsMayBeUnderWay_ = credentialsMayBeUnderWay_ || credentialed;
    return true;
}

BrowserInstance::BrowserInstance(TChromium *owner, TCEFWindowParent *host, QWebEngineProfile *profile, bool popup,
                                 QWidget *popupWindow)
    : QObject(owner), owner_(owner), id_(nextBrowserId++), popup_(popup), popupWindow_(popupWindow)
{
    view_ = new BrowserView(this, host);
    view_->setAccessibleName(host->accessibleName()); // the page is read out under its host's name
    page_ = new BrowserPage(profile, view_, popup); // owned by the view, so it goes before the profile
    view_->setPage(page_);
    for (const auto &[name, source] : owner->isolatedScripts_)
        addIsolatedScript(name, source);
    host->layout()->addWidget(view_);
    host->afterPageKey = [this](QKeyEvent *e) { afterPageKey(e); };
    view_->installEventFilter(this);
    // Installed on the application, because the text goes to an object inside the page widget that
    // a filter on the widget itself does not see.
    inputMethodTap_ = std::make_unique<InputMethodTap>([this](QObject *target, QEvent *e) {
        return inputMethodForPage(target, e);
    });
    QCoreApplication::instance()->installEventFilter(inputMethodTap_.get());
    // The owner only answers when asked whether input must wait, so while something is held it is
    // asked again every 4 ms.
    heldTimer_.setInterval(4);
    connect(&heldTimer_, &QTimer::timeout, this, [this] { releaseHeld(); });
    // This comes late in the view's destruction; viewDestroying() has already stopped the
    // filtering by then. The owner learns here that the instance has lost its view.
    connect(view_, &QObject::destroyed, this, [this] {
        gone_ = true;
        owner_->onInstanceGone(this);
    });
    wirePage();
}

BrowserInstance::~BrowserInstance()
{
    // Cut before the window is deleted: a view that goes with the window would otherwise report
    // this instance to the owner as gone while it is already being destroyed. A window that has
    // closed and deleted itself reads as null here, and deleting null does nothing.
    if (view_)
        disconnect(view_, nullptr, this, nullptr);
    delete popupWindow_;
}

void BrowserInstance::viewDestroying()
{
    // Set before the filters are removed, so that an event arriving during the teardown is turned
    // away at the top of eventFilter().
    gone_ = true;
    if (view_)
        view_->removeEventFilter(this);
    if (pageWidget_)
        pageWidget_->removeEventFilter(this);
}

QWidget *BrowserInstance::Window() const
{
    if (popupWindow_)
        return popupWindow_;
    return view_ ? view_->window() : nullptr;
}

// The script runs before the document's own scripts, in frames as well, and in a world of its own:
// it shares the DOM with the page, but neither side sees the other's variables.
void BrowserInstance::addIsolatedScript(const QString &name, const QString &source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(source);
    page_->scripts().insert(script);
}

void BrowserInstance::LoadString(const QString &html)
{
    // The page can still exist while its view is being torn down, hence the second test.
    if (page_ && alive())
        page_->setHtml(html);
}

void BrowserInstance::ReloadIgnoreCache()
{
    if (page_)
        page_->triggerAction(QWebEnginePage::ReloadAndBypassCache);
}

void BrowserInstance::wirePage()
{
    BrowserPage *page = page_;
    page->consoleMessage = [this](const QString &message) {
        if (owner_->OnConsoleMessage)
            owner_->OnConsoleMessage(owner_, this, message);
    };
    connect(page, &QWebEnginePage::loadProgress, this, [this](int p) {
        // The engine counts from 0 to 100 and the handler gets a fraction: 45 becomes 0.45.
        if (owner_->OnLoadingProgressChange)
            owner_->OnLoadingProgressChange(owner_, this, p / 100.0);
    });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        const ICefFrame frame{true, QString(), info.url().toString()};
        // Sent for success, failure and a stopped load alike, and before the handlers below run.
        // Pop-ups are left out, so a listener hears only about the component's own browser.
        if (!popup_ && info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
            emit owner_->loadEnded();
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
            // The 200 is fixed, not read from the server's response.
            if (owner_->OnLoadEnd)
                owner_->OnLoadEnd(owner_, this, &frame, 200);
            return;
        }
        const bool failed = info.status() == QWebEngineLoadingInfo::LoadFailedStatus
                            || info.status() == QWebEngineLoadingInfo::LoadStoppedStatus;
        // An HTTP error status still shows the server's page: it is not a load error.
        if (failed && info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain && owner_->OnLoadError)
            owner_->OnLoadError(owner_, this, &frame, info.errorCode(), info.errorString(), info.url().toString());
    });
    connect(page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest &request) { owner_->onPopupRequested(this, request); });
    // A page can close its own pop-up window this way; in the component's own browser the request
    // has no effect.
    connect(page, &QWebEnginePage::windowCloseRequested, this, [this] {
        if (popup_ && popupWindow_)
            popupWindow_->close();
    });
    connect(page, &QWebEnginePage::featurePermissionRequested, this,
            [page](const QUrl &origin, QWebEnginePage::Feature f) {
                // Each request gets an answer. Microphone and camera are granted only when the
                // application has enabled media streams; other features, such as notifications or
                // geolocation, are denied, and so is everything when there is no application
                // object.
                const bool media = f == QWebEnginePage::MediaAudioCapture || f == QWebEnginePage::MediaVideoCapture
                                   || f == QWebEnginePage::MediaAudioVideoCapture;
                const bool allowed = media && GlobalCEFApp && GlobalCEFApp->EnableMediaStream;
                page->setFeaturePermission(origin, f,
                                           allowed ? QWebEnginePage::PermissionGrantedByUser
                                                   : QWebEnginePage::PermissionDeniedByUser);
            });
    connect(page, &QWebEnginePage::authenticationRequired, this, [](const QUrl &url, QAuthenticator *auth) {
        QString user, password;
        if (GlobalCEFApp && GlobalCEFApp->credentialsFor(url, user, password)) {
            auth->setUser(user);
            auth->setPassword(password);
        } else {
            *auth = QAuthenticator(); // a null authenticator cancels; an untouched one loops
        }
    });
    // Proxy logins are cancelled in the same way; no credentials are looked up for them.
    connect(page, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl &, QAuthenticator *auth, const QString &) { *auth = QAuthenticator(); });
    connect(page, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError &error) {
        // The signal hands over a const error, while accepting and rejecting need a non-const one.
        // Copies share their state, so the decision made on this copy reaches the engine.
        QWebEngineCertificateError e = error;
        // All conditions must hold: the engine allows an override, and the application trusts this
        // chain for this host. Otherwise the load is refused.
        if (e.isOverridable() && GlobalCEFApp && GlobalCEFApp->trustsChain(e.certificateChain(), e.url().host())) {
            certificateoverrides::noteAccepted(e.url().host());
            e.acceptCertificate();
        } else
            e.rejectCertificate();
    });
}

void BrowserInstance::attachToPageWidget()
{
    if (!view_)
        return;
    QWidget *fp = view_->focusProxy();
    // Runs again after each child added to the view, so it acts only when the proxy has changed. A
    // widget that was replaced may keep its filter, but eventFilter() passes its events through
    // because it is no longer pageWidget_.
    if (fp && fp != pageWidget_) {
        fp->setAccessibleName(view_->accessibleName()); // the page's focus is announced on it
        fp->installEventFilter(this);
        pageWidget_ = fp;
    }
}

// Returns true when the event must not reach the page. The message is built as Windows would send
// it, and the owner's handler decides by setting handled.
bool BrowserInstance::filterMouse(QEvent *ev)
{
    TMessage msg;
    if (ev->type() == QEvent::Wheel) {
        auto *w = static_cast<QWheelEvent *>(ev);
        const int vertical = w->angleDelta().y();
        const int horizontal = w->angleDelta().x();
        // Windows reports a vertical turn as WM_MOUSEWHEEL and a sideways one
        // (tilt wheel, touchpad swipe) as WM_MOUSEHWHEEL; an event that moves
        // neither way (the end of a touchpad's scroll phase) has no message.
        if (vertical == 0 && horizontal == 0)
            return false;
        if (!popup_ && owner_->OnRenderCompMsg) {
            // When a turn moves both ways, only the vertical part is reported.
            msg.Msg = vertical != 0 ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL;
            const int delta = vertical != 0 ? vertical : horizontal;
            // The turn goes into the high word as a signed 16-bit number, the keys into the low
            // word. One notch down with Ctrl held is -120, or 0xFF88, giving 0xFF880008. The step
            // through quint16 keeps the sign from filling the bits above.
            msg.WParam = (quintptr(quint16(qint16(delta))) << 16) | mouseKeyState(w->buttons(), w->modifiers());
            const QPointF g = w->globalPosition();
            // A wheel message carries screen coordinates, whereas the button messages below carry
            // positions within the widget, as on Windows.
            msg.LParam = MakeLParam(int(g.x()), int(g.y()));
            bool handled = false;
            owner_->OnRenderCompMsg(owner_, msg, handled);
            if (handled)
                return true;
        }
        if (w->modifiers() & Qt::ControlModifier) {
            // The engine would zoom behind the component's back: step it here,
            // so that the zoom report follows.
            if (!popup_) {
                if (vertical > 0)
                    owner_->IncZoomPct();
                else if (vertical < 0)
                    owner_->DecZoomPct();
            }
            // Consumed even when no step was made, so a sideways turn or a pop-up does not zoom
            // through the engine either.
            return true;
        }
        return false;
    } else {
        if (popup_ || !owner_->OnRenderCompMsg)
            return false;
        auto *m = static_cast<QMouseEvent *>(ev);
        msg.Msg = buttonMessage(ev->type(), m->button());
        if (msg.Msg == 0)
            return false;
        msg.WParam = mouseKeyState(m->buttons(), m->modifiers());
        msg.LParam = MakeLParam(int(m->position().x()), int(m->position().y()));
    }
    bool handled = false;
    owner_->OnRenderCompMsg(owner_, msg, handled);
    return handled;
}

bool BrowserInstance::eventFilter(QObject *watched, QEvent *ev)
{
    if (gone_)
        return false;
    // Comes before the holding and the handlers, so a blocked paste or drop is neither reported to
    // the owner nor kept for later.
    if (owner_->BlockPasteAndDrop && (watched == view_ || watched == pageWidget_) && isPasteOrDrop(ev))
        return true;
    // The view's own events serve only to notice a new page widget. The look is put off to the
    // next turn of the event loop, because a child just added may still be under construction and
    // not yet be the focus proxy.
    if (watched == view_) {
        // The page widget appears late and is replaced on cross-site navigation.
        if (ev->type() == QEvent::ChildAdded || ev->type() == QEvent::Show)
            QTimer::singleShot(0, this, [this] { attachToPageWidget(); });
        return false;
    }
    if (watched != pageWidget_)
        return false;
    const QEvent::Type type = ev->type();
    const bool typing = type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::InputMethod;
    // While anything is held, later typing queues behind it even if the owner is ready by now:
    // with "a" held, a "b" that comes before the timer fires is held too, and the page gets "a"
    // first. releasing_ lets the events sent again pass, which would otherwise be held once more.
    if (typing && !releasing_ && (!held_.empty() || mustWait())) {
        hold(ev);
        return true;
    }
    bool consumed = false;
    switch (type) {
    // Accepting it makes Qt deliver the key as an ordinary key press instead of triggering a
    // shortcut.
    case QEvent::ShortcutOverride:
        // The page and the pre-key filter come before the window's shortcuts.
        ev->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Noted whether or not a handler then consumes the key, since a repeat is recognised by
        // comparing a press with the release before it.
        noteKeyForRepeats(static_cast<QKeyEvent *>(ev));
        consumed = filterKey(static_cast<QKeyEvent *>(ev), type == QEvent::KeyPress);
        break;
    case QEvent::InputMethod: return filterTypedText(static_cast<QInputMethodEvent *>(ev));
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        consumed = filterMouse(ev);
        break;
    case QEvent::Wheel: return filterMouse(ev);
    default: return false;
    }
    // The engine makes its own double clicks from presses: Qt's is not passed on.
    if (!consumed && type != QEvent::MouseButtonDblClick)
        noteInputToPage();
    return consumed;
}

// Returning true keeps the text from the engine's item. Application filters run before an object's
// own, so text aimed at the page widget itself is left to eventFilter(), or it would be judged
// twice.
bool BrowserInstance::inputMethodForPage(QObject *target, QEvent *e)
{
    if (gone_ || !pageWidget_ || target == pageWidget_ || QApplication::focusWidget() != pageWidget_)
        return false; // another widget's, or the page widget's own (seen by eventFilter)
    if (!releasing_ && (!held_.empty() || mustWait())) {
        hold(e); // sent again to the page widget, which hands it on
        return true;
    }
    return filterTypedText(static_cast<QInputMethodEvent *>(e));
}

bool BrowserInstance::mustWait()
{
    return owner_->OnInputMustWait && owner_->OnInputMustWait(owner_, this);
}

void BrowserInstance::noteInputToPage()
{
    if (owner_->OnInputToPage)
        owner_->OnInputToPage(owner_, this);
}

void BrowserInstance::hold(const QEvent *e)
{
    // Qt's event does not outlive its delivery, so a copy is kept. The copy has the original's
    // time stamp, which the detection of key repeats needs when the key is sent again.
    held_.emplace_back(e->clone());
    if (!heldTimer_.isActive())
        heldTimer_.start();
}

void BrowserInstance::releaseHeld()
{
    // The owner is asked before each event, because a key just delivered may itself give it a
    // reason to wait again. The rest then stays in the queue for the next tick.
    while (!held_.empty() && !gone_ && pageWidget_ && !mustWait()) {
        // Taken out of the queue before it is sent: a handler that runs an event loop can let the
        // timer call this function again, and the same event must not be sent twice.
        const std::unique_ptr<QEvent> e = std::move(held_.front());
        held_.erase(held_.begin());
        releasing_ = true;
        QCoreApplication::sendEvent(pageWidget_, e.get());
        releasing_ = false;
    }
    if (gone_ || !pageWidget_)
        held_.clear(); // nowhere left to go
    if (held_.empty())
        heldTimer_.stop();
}
