#pragma once
// One live browser of a TChromium: its view, its page and its input tap. The
// component's own browser lives in the component's host; a pop-up lives in a
// window of its own. Private to the browser component.
#include "browser/CefTypes.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <memory>
#include <vector>

class TChromium;
class TCEFWindowParent;
class QWebEngineProfile;
class BrowserInstance;

class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    // A pop-up's page is given a navigation already under way, which it never
    // saw start: it may carry the credentials.
    BrowserPage(QWebEngineProfile *profile, QObject *parent, bool popup);
    std::function<void(const QString &)> consoleMessage;

protected:
    // The engine keeps the content server's credentials, sent with a page's first
    // request, on every redirect that follows, to any host: a redirect from the
    // content server to another origin is not followed but asked for afresh, without them.
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int,
                                  const QString &) override
    {
        if (consoleMessage)
            consoleMessage(message);
    }

private:
    // A main-frame navigation that carries the credentials may be under way.
    // Not one address per page: a redirect does not say which navigation it
    // follows, and a navigation that never reaches the network (a fragment, a
    // page of the program's own) is accepted here too. Cleared only when a
    // redirect off the content server is asked afresh, which ends the one
    // navigation then under way; left set, it only has a later redirect off the
    // content server asked afresh as well.
    bool credentialsMayBeUnderWay_;
};

class BrowserView : public QWebEngineView {
    Q_OBJECT
public:
    BrowserView(BrowserInstance *instance, QWidget *parent);
    ~BrowserView() override;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    BrowserInstance *instance_;
};

class BrowserInstance : public QObject, public ICefBrowser {
    Q_OBJECT
public:
    BrowserInstance(TChromium *owner, TCEFWindowParent *host, QWebEngineProfile *profile, bool popup,
                    QWidget *popupWindow);
    ~BrowserInstance() override;

    int Identifier() const override { return id_; }
    bool IsPopup() const override { return popup_; }
    void ReloadIgnoreCache() override;
    QWidget *Window() const override;
    void LoadString(const QString &html) override;

    BrowserPage *page() const { return page_; }
    BrowserView *view() const { return view_; }
    TChromium *owner() const { return owner_; }
    bool alive() const { return !gone_ && !view_.isNull(); }
    QWidget *popupWindow() const { return popupWindow_; }

    void addIsolatedScript(const QString &name, const QString &source);

    // Called by the view as its destruction starts: from then on its events
    // (and its page widget's) are no longer filtered.
    void viewDestroying();

    static TCefKeyEvent keyEventFrom(const QKeyEvent *e, bool press);
    static TMsg osMessageFrom(const QKeyEvent *e, bool press);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void wirePage();
    void attachToPageWidget();
    bool filterKey(QKeyEvent *e, bool press);
    // Text an input method commits or composes (composed dead keys, IBus,
    // Fcitx), judged as typed characters.
    bool filterTypedText(const QInputMethodEvent *e);
    // Keys and text held while the owner does not know yet what they would
    // reach (OnInputMustWait), sent again in order once it does.
    bool mustWait();
    void hold(const QEvent *e);
    void releaseHeld();
    void noteInputToPage();
    // Qt hands an input method's text to the focus object inside the page
    // widget (the engine's own item), not to the widget: seen application-wide.
    bool inputMethodForPage(QObject *target, QEvent *e);
    std::unique_ptr<QObject> inputMethodTap_;
    std::vector<std::unique_ptr<QEvent>> held_;
    QTimer heldTimer_;
    bool releasing_ = false;
    bool filterMouse(QEvent *e);
    void afterPageKey(QKeyEvent *e);
    // Key auto-repeat: X11 sends release and press pairs for a held key.
    struct RepeatKey {
        int key = 0;
        quint64 time = 0;
        bool operator==(const RepeatKey &o) const { return key == o.key && time == o.time; }
    };
    void noteKeyForRepeats(const QKeyEvent *e);
    bool isRepeatedRelease(const QKeyEvent *e) const;
    // A key-up is handed on once it is known not to be a repeat's release.
    void decideRelease(TCefKeyEvent k, TMsg msg, RepeatKey release, QDeadlineTimer wait);
    RepeatKey lastRelease_;
    QList<RepeatKey> repeatedReleases_;
    QHash<int, quint64> downSince_; // each key's first press (X server time, ms)

    TChromium *owner_;
    int id_;
    bool popup_;
    QPointer<QWidget> popupWindow_;
    QPointer<BrowserView> view_;
    QPointer<BrowserPage> page_;
    QPointer<QWidget> pageWidget_;
    bool gone_ = false;
};
