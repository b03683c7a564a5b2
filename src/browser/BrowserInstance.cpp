#include "browser/BrowserInstance.h"

#include "browser/CertificateOverrides.h"
#include "browser/TCEFWindowParent.h"
#include "browser/TCefApplication.h"
#include "browser/TChromium.h"

#include <QAuthenticator>
#include <QContextMenuEvent>
#include <QDropEvent>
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
// Paste paths that X11 adds and Windows does not have: a middle click pastes
// the primary selection, and text dragged from outside the page drops into it.
bool isPlatformPaste(QEvent *ev, const QWidget *pageWidget, const QWidget *view)
{
    switch (ev->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return static_cast<QMouseEvent *>(ev)->button() == Qt::MiddleButton;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(ev);
        const QObject *source = drop->source();
        if (source == pageWidget || source == view)
            return false; // a drag inside the page itself
        drop->ignore();
        return true;
    }
    default: return false;
    }
}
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

bool BrowserPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!isMainFrame)
        return true; // only a main frame's request carries the credentials up front
    if (type == NavigationTypeRedirect && sendsCredentials(mainFrameTarget_) && !sendsCredentials(url)) {
        mainFrameTarget_ = QUrl();
        QMetaObject::invokeMethod(this, [this, url] { load(url); }, Qt::QueuedConnection);
        return false;
    }
    mainFrameTarget_ = url;
    return true;
}

BrowserInstance::BrowserInstance(TChromium *owner, TCEFWindowParent *host, QWebEngineProfile *profile, bool popup,
                                 QWidget *popupWindow)
    : QObject(owner), owner_(owner), id_(nextBrowserId++), popup_(popup), popupWindow_(popupWindow)
{
    view_ = new BrowserView(this, host);
    view_->setAccessibleName(host->accessibleName()); // the page is read out under its host's name
    page_ = new BrowserPage(profile, view_); // owned by the view, so it goes before the profile
    view_->setPage(page_);
    for (const auto &[name, source] : owner->isolatedScripts_)
        addIsolatedScript(name, source);
    host->layout()->addWidget(view_);
    host->afterPageKey = [this](QKeyEvent *e) { afterPageKey(e); };
    view_->installEventFilter(this);
    connect(view_, &QObject::destroyed, this, [this] {
        gone_ = true;
        owner_->onInstanceGone(this);
    });
    wirePage();
}

BrowserInstance::~BrowserInstance()
{
    if (view_)
        disconnect(view_, nullptr, this, nullptr);
    delete popupWindow_;
}

void BrowserInstance::viewDestroying()
{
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
        if (owner_->OnLoadingProgressChange)
            owner_->OnLoadingProgressChange(owner_, this, p / 100.0);
    });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        const ICefFrame frame{true, QString(), info.url().toString()};
        if (!popup_ && info.status() != QWebEngineLoadingInfo::LoadStartedStatus)
            emit owner_->loadEnded();
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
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
    connect(page, &QWebEnginePage::windowCloseRequested, this, [this] {
        if (popup_ && popupWindow_)
            popupWindow_->close();
    });
    connect(page, &QWebEnginePage::featurePermissionRequested, this,
            [page](const QUrl &origin, QWebEnginePage::Feature f) {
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
    connect(page, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl &, QAuthenticator *auth, const QString &) { *auth = QAuthenticator(); });
    connect(page, &QWebEnginePage::certificateError, this, [](const QWebEngineCertificateError &error) {
        QWebEngineCertificateError e = error;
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
    if (fp && fp != pageWidget_) {
        fp->setAccessibleName(view_->accessibleName()); // the page's focus is announced on it
        fp->installEventFilter(this);
        pageWidget_ = fp;
    }
}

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
            msg.Msg = vertical != 0 ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL;
            const int delta = vertical != 0 ? vertical : horizontal;
            msg.WParam = (quintptr(quint16(qint16(delta))) << 16) | mouseKeyState(w->buttons(), w->modifiers());
            const QPointF g = w->globalPosition();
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
    if (owner_->BlockPlatformPaste && (watched == view_ || watched == pageWidget_)
        && isPlatformPaste(ev, pageWidget_, view_))
        return true;
    if (watched == view_) {
        // The page widget appears late and is replaced on cross-site navigation.
        if (ev->type() == QEvent::ChildAdded || ev->type() == QEvent::Show)
            QTimer::singleShot(0, this, [this] { attachToPageWidget(); });
        return false;
    }
    if (watched != pageWidget_)
        return false;
    switch (ev->type()) {
    case QEvent::ShortcutOverride:
        // The page and the pre-key filter come before the window's shortcuts.
        ev->accept();
        return true;
    case QEvent::KeyPress:
        noteKeyForRepeats(static_cast<QKeyEvent *>(ev));
        return filterKey(static_cast<QKeyEvent *>(ev), true);
    case QEvent::KeyRelease:
        noteKeyForRepeats(static_cast<QKeyEvent *>(ev));
        return filterKey(static_cast<QKeyEvent *>(ev), false);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return filterMouse(ev);
    default:
        return false;
    }
}
