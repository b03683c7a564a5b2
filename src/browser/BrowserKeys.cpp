// The keys of a browser's page: what the pre-key and after-page handlers are
// given (Windows key codes and messages), and X11's key auto-repeat, which
// comes as release and press pairs where Windows repeats the press alone.
#include "browser/BrowserInstance.h"

#include "browser/TChromium.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTimer>

namespace {
int windowsVirtualKey(const QKeyEvent *e)
{
    const int k = e->key();
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9))
        return k;
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        return VK_F1 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Meta: return VK_LWIN;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Semicolon: return VK_OEM_1;
    case Qt::Key_Plus:
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Comma: return VK_OEM_COMMA;
    case Qt::Key_Minus: return VK_OEM_MINUS;
    case Qt::Key_Period: return VK_OEM_PERIOD;
    case Qt::Key_Slash: return VK_OEM_2;
    case Qt::Key_QuoteLeft: return VK_OEM_3;
    case Qt::Key_BracketLeft: return VK_OEM_4;
    case Qt::Key_Backslash: return VK_OEM_5;
    case Qt::Key_BracketRight: return VK_OEM_6;
    case Qt::Key_Apostrophe: return VK_OEM_7;
    default: return 0;
    }
}

quint32 modifiersOf(Qt::KeyboardModifiers m)
{
    quint32 flags = EVENTFLAG_NONE;
    if (m & Qt::ShiftModifier)
        flags |= EVENTFLAG_SHIFT_DOWN;
    if (m & Qt::ControlModifier)
        flags |= EVENTFLAG_CONTROL_DOWN;
    if (m & Qt::AltModifier)
        flags |= EVENTFLAG_ALT_DOWN;
    return flags;
}
} // namespace

TCefKeyEvent BrowserInstance::keyEventFrom(const QKeyEvent *e, bool press)
{
    TCefKeyEvent k;
    k.kind = press ? KEYEVENT_RAWKEYDOWN : KEYEVENT_KEYUP;
    k.modifiers = modifiersOf(e->modifiers());
    k.windows_key_code = windowsVirtualKey(e);
    k.native_key_code = int(e->nativeScanCode());
    k.is_system_key = e->modifiers() & Qt::AltModifier;
    k.character = e->text().isEmpty() ? 0 : e->text().at(0).unicode();
    return k;
}

TMsg BrowserInstance::osMessageFrom(const QKeyEvent *e, bool press)
{
    TMsg m;
    const bool alt = e->modifiers() & Qt::AltModifier;
    m.message = press ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP);
    m.wParam = quintptr(windowsVirtualKey(e));
    m.lParam = press ? (e->isAutoRepeat() ? qintptr(0x40000001) : 1) : qintptr(0xC0000001);
    return m;
}

bool BrowserInstance::filterKey(QKeyEvent *e, bool press)
{
    if (!owner_->OnPreKeyEvent)
        return false;
    if (!press && isRepeatedRelease(e))
        return false; // no key-up on Windows: see afterPageKey
    TCefKeyEvent k = keyEventFrom(e, press);
    TMsg msg = osMessageFrom(e, press);
    bool shortcut = false, handled = false;
    owner_->OnPreKeyEvent(owner_, this, &k, &msg, shortcut, handled);
    if (handled || !press || e->text().isEmpty())
        return handled;
    // A key that types a character also goes through as a character event.
    k.kind = KEYEVENT_CHAR;
    owner_->OnPreKeyEvent(owner_, this, &k, &msg, shortcut, handled);
    return handled;
}

bool BrowserInstance::filterTypedText(const QInputMethodEvent *e)
{
    if (!owner_->OnPreKeyEvent)
        return false;
    // Composing text shows in the field as well; a replacement with nothing removes some.
    QString text = e->commitString() + e->preeditString();
    if (text.isEmpty() && e->replacementLength() == 0)
        return false; // only the composition's look or the cursor
    if (text.isEmpty())
        text = QChar(0);
    // On Windows each of its characters comes as a character event with no key of its own.
    TCefKeyEvent k;
    k.kind = KEYEVENT_CHAR;
    TMsg msg;
    msg.message = WM_CHAR;
    for (const QChar c : std::as_const(text)) {
        k.character = c.unicode();
        msg.wParam = c.unicode();
        bool shortcut = false, handled = false;
        owner_->OnPreKeyEvent(owner_, this, &k, &msg, shortcut, handled);
        if (handled)
            return true;
    }
    return false;
}

void BrowserInstance::noteKeyForRepeats(const QKeyEvent *e)
{
    // An auto-repeat's release and press carry the same key and time stamp;
    // Qt does not always mark them as repeats. Events made by the program
    // itself carry no time stamp and are never repeats.
    if (e->timestamp() == 0)
        return;
    const RepeatKey key{e->key(), e->timestamp()};
    if (e->type() == QEvent::KeyRelease) {
        lastRelease_ = key;
        return;
    }
    if (key == lastRelease_) {
        repeatedReleases_.append(key);
        if (repeatedReleases_.size() > 32)
            repeatedReleases_.removeFirst();
    } else {
        downSince_.insert(key.key, key.time);
    }
    lastRelease_ = RepeatKey();
}

bool BrowserInstance::isRepeatedRelease(const QKeyEvent *e) const
{
    return e->isAutoRepeat() || repeatedReleases_.contains(RepeatKey{e->key(), e->timestamp()});
}

void BrowserInstance::afterPageKey(QKeyEvent *e)
{
    if (!owner_->OnKeyEvent)
        return;
    const bool press = e->type() == QEvent::KeyPress;
    const TCefKeyEvent k = keyEventFrom(e, press);
    TMsg msg = osMessageFrom(e, press);
    if (press) {
        bool handled = false;
        owner_->OnKeyEvent(owner_, this, &k, &msg, handled);
        return;
    }
    // X11 repeats a held key as release and press pairs; Windows repeats only
    // the key-down, so a repeated release is no key-up. The page hands the
    // release back before the repeat's press may have been seen: decide once
    // the events already queued have been handled. On a busy machine the
    // repeat's press can come later still: a release after a hold as long as
    // the shortest repeat delay waits a little for it. A tap is never held up.
    const RepeatKey release{e->key(), e->timestamp()};
    if (e->isAutoRepeat())
        return;
    const quint64 heldMs = release.time - downSince_.value(release.key, release.time);
    constexpr quint64 shortestRepeatDelayMs = 150;
    constexpr int repeatPressWaitMs = 60;
    decideRelease(k, msg, release, QDeadlineTimer(release.time && heldMs >= shortestRepeatDelayMs ? repeatPressWaitMs : 0));
}

void BrowserInstance::decideRelease(TCefKeyEvent k, TMsg msg, RepeatKey release, QDeadlineTimer wait)
{
    const int pollMs = wait.hasExpired() ? 0 : 2;
    QTimer::singleShot(pollMs, this, [this, k, msg, release, wait]() mutable {
        if (repeatedReleases_.contains(release) || !owner_->OnKeyEvent)
            return;
        if (!wait.hasExpired())
            return decideRelease(k, msg, release, wait);
        bool handled = false;
        owner_->OnKeyEvent(owner_, this, &k, &msg, handled);
    });
}
