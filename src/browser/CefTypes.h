#pragma once
// The types that the browser component hands to the program's handlers: key
// events with Windows virtual key codes, window messages with Windows message
// numbers, close actions, pop-up dispositions, context-menu models and
// download items. They keep the program's handlers independent of the engine.
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class QMenu;
class QWidget;
class TChromium;

enum class TCefCloseBrowserAction { cbaClose, cbaDelay, cbaCancel };

enum TCefWindowOpenDisposition {
    WOD_UNKNOWN = 0,
    WOD_CURRENT_TAB,
    WOD_SINGLETON_TAB,
    WOD_NEW_FOREGROUND_TAB,
    WOD_NEW_BACKGROUND_TAB,
    WOD_NEW_POPUP,
    WOD_NEW_WINDOW,
    WOD_SAVE_TO_DISK,
    WOD_OFF_THE_RECORD,
    WOD_IGNORE_ACTION
};

enum TCefKeyEventType { KEYEVENT_RAWKEYDOWN = 0, KEYEVENT_KEYDOWN, KEYEVENT_KEYUP, KEYEVENT_CHAR };

// Modifier flags of a key event.
enum : quint32 { EVENTFLAG_NONE = 0, EVENTFLAG_SHIFT_DOWN = 1 << 1, EVENTFLAG_CONTROL_DOWN = 1 << 2, EVENTFLAG_ALT_DOWN = 1 << 3 };

struct TCefKeyEvent {
    TCefKeyEventType kind = KEYEVENT_RAWKEYDOWN;
    quint32 modifiers = EVENTFLAG_NONE;
    int windows_key_code = 0;
    int native_key_code = 0;
    bool is_system_key = false;
    char16_t character = 0;
};

// Windows virtual key codes: a key event's windows_key_code and a key
// message's wParam. Letters and digits are their upper-case ASCII codes.
enum : int {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12, // Alt
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_U = 0x55, // letters are their upper-case ASCII codes
    VK_LWIN = 0x5B,
    VK_APPS = 0x5D,
    VK_F1 = 0x70, // F1 to F24 follow one another
    VK_F5 = 0x74,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_OEM_1 = 0xBA, // ;
    VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF, // /
    VK_OEM_3 = 0xC0, // `
    VK_OEM_4 = 0xDB, // [
    VK_OEM_5 = 0xDC, // backslash
    VK_OEM_6 = 0xDD, // ]
    VK_OEM_7 = 0xDE // '
};

// Windows message numbers the handlers look at.
enum : quint32 {
    WM_NCLBUTTONDOWN = 0x00A1, // non-client mouse messages: WM_NCLBUTTONDOWN to WM_NCMBUTTONUP,
    WM_NCMBUTTONUP = 0x00A8,   // then WM_NCXBUTTONDOWN to WM_NCXBUTTONDBLCLK
    WM_NCXBUTTONDOWN = 0x00AB,
    WM_NCXBUTTONDBLCLK = 0x00AD,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
    WM_MOUSEWHEEL = 0x020A,
    WM_XBUTTONDOWN = 0x020B,
    WM_XBUTTONUP = 0x020C,
    WM_XBUTTONDBLCLK = 0x020D,
    WM_MOUSEHWHEEL = 0x020E
};

// The key state bits of a mouse message's wParam.
enum : quintptr {
    MK_LBUTTON = 0x0001,
    MK_RBUTTON = 0x0002,
    MK_SHIFT = 0x0004,
    MK_CONTROL = 0x0008,
    MK_MBUTTON = 0x0010,
    MK_XBUTTON1 = 0x0020,
    MK_XBUTTON2 = 0x0040
};

// The operating system's message of a key event.
struct TMsg {
    quint32 message = 0;
    quintptr wParam = 0;
    qintptr lParam = 0;
};

// A window message of the page widget (mouse and wheel).
struct TMessage {
    quint32 Msg = 0;
    quintptr WParam = 0;
    qintptr LParam = 0;
    qintptr Result = 0;
};

inline quint16 LoWord(quintptr v) { return quint16(v & 0xFFFF); }
inline quint16 HiWord(quintptr v) { return quint16((v >> 16) & 0xFFFF); }
inline qintptr MakeLParam(int lo, int hi) { return qintptr((quint32(quint16(lo))) | (quint32(quint16(hi)) << 16)); }

// One browser: the component's own, or a pop-up window it opened.
class ICefBrowser {
public:
    virtual ~ICefBrowser() = default;
    virtual int Identifier() const = 0;
    virtual bool IsPopup() const = 0;
    virtual void ReloadIgnoreCache() = 0;
    // The top-level window that shows this browser.
    virtual QWidget *Window() const = 0;
    // Shows HTML as a text/html data address in this browser's main frame.
    virtual void LoadString(const QString &) {}
};

// A frame of a page. The engine reports only the main frame.
struct ICefFrame {
    bool IsMain = true;
    QString Name;
    QString Url;
};

// The menu about to be shown; clearing it shows no menu.
class TCefMenuModel {
public:
    explicit TCefMenuModel(QMenu *menu) : menu_(menu) {}
    void Clear();
    int GetCount() const;

private:
    QMenu *menu_;
};

struct TCefPopupFeatures {
    int x = 0, y = 0, width = 0, height = 0;
};

class ICefDownloadItem {
public:
    virtual ~ICefDownloadItem() = default;
    virtual quint32 GetId() const = 0;
    virtual bool IsValid() const = 0;
    virtual bool IsInProgress() const = 0;
    virtual bool IsComplete() const = 0;
    virtual bool IsCanceled() const = 0;
    // Failed: the transfer broke off or the file could not be written.
    virtual bool IsInterrupted() const = 0;
    // Share done in percent; -1 while the total size is not known.
    virtual int GetPercentComplete() const = 0;
    virtual qint64 GetReceivedBytes() const = 0;
    virtual qint64 GetTotalBytes() const = 0;
    virtual QString GetFullPath() const = 0;
    virtual QString GetURL() const = 0;
};

// Lets a download go on to a target path (or not, when never called).
class ICefBeforeDownloadCallback {
public:
    virtual ~ICefBeforeDownloadCallback() = default;
    virtual void Cont(const QString &downloadPath, bool showDialog) = 0;
};

class ICefDownloadItemCallback {
public:
    virtual ~ICefDownloadItemCallback() = default;
    virtual void Cancel() = 0;
};
