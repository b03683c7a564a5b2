/*
 * Drives the X server over a connection of its own, apart from Qt's. Input goes out as XTEST
 * events, window state is read from window properties, and requests to the window manager go as
 * client messages to the root window. Calls that send something end in sync(), so the server has
 * taken it when they return, though the program and the window manager may not have acted yet.
 * isOpen() must hold before any other call.
 */
#include "XInput.h"

#include <QList>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

XInput::XInput() : display_(XOpenDisplay(nullptr)) {}

XInput::~XInput()
{
    if (display_)
        XCloseDisplay(display_);
}

void XInput::sync()
{
    XSync(display_, False);
}

// Sends the key's code alone, whatever shift level the name sits on: a name reached with Shift, as
// plus is on a US keyboard, needs the modifier held by the caller.
void XInput::key(const char *keysymName, bool down)
{
    const KeySym sym = XStringToKeysym(keysymName);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
    if (code == 0) {
        // A misspelt name would press nothing and let the row pass for the wrong reason.
        QTest::qFail(qPrintable(QStringLiteral("no key on this keyboard is named \"%1\"").arg(keysymName)),
                     __FILE__, __LINE__);
        // qFail only records the failure and comes back, so this return is what keeps key code 0
        // from being sent.
        return;
    }
    XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime);
    sync();
}

void XInput::keyDown(const char *keysymName)
{
    key(keysymName, true);
}

void XInput::keyUp(const char *keysymName)
{
    key(keysymName, false);
}

void XInput::tap(const char *keysymName, const char *modifier)
{
    if (modifier)
        key(modifier, true);
    key(keysymName, true);
    key(keysymName, false);
    if (modifier)
        key(modifier, false);
}

void XInput::moveTo(QPoint global)
{
    XTestFakeMotionEvent(display_, -1, global.x(), global.y(), CurrentTime);
    sync();
}

void XInput::buttonDown(int button)
{
    XTestFakeButtonEvent(display_, unsigned(button), True, CurrentTime);
    sync();
}

void XInput::buttonUp(int button)
{
    XTestFakeButtonEvent(display_, unsigned(button), False, CurrentTime);
    sync();
}

void XInput::click(QPoint global, int button)
{
    moveTo(global);
    buttonDown(button);
    buttonUp(button);
}

void XInput::doubleClick(QPoint global, int button)
{
    click(global, button);
    QTest::qWait(80);
    click(global, button);
}

bool XInput::autoRepeat() const
{
    XKeyboardState state;
    XGetKeyboardControl(display_, &state);
    return state.global_auto_repeat == AutoRepeatModeOn;
}

// The setting belongs to the whole server and outlasts this connection, so a test that changes it
// should put back what autoRepeat() gave.
void XInput::setAutoRepeat(bool on)
{
    if (on)
        XAutoRepeatOn(display_);
    else
        XAutoRepeatOff(display_);
    sync();
}

namespace {
// The items of a window's property (format 8: bytes, format 32: longs), none
// when the window has no such property.
template <typename Item>
QList<Item> propertyItems(Display *d, Window window, const char *name, Atom type, long length)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QList<Item> items;
    // length counts 32-bit units, so windowName's 1024 allows 4096 bytes. A property of another
    // type succeeds with no items, and the list stays empty.
    if (XGetWindowProperty(d, window, XInternAtom(d, name, False), 0, length, False, type, &actualType, &format,
                           &count, &after, &data)
            == Success
        && data) {
        // Xlib hands format 32 back as longs even where a long has 64 bits, so Item must be as
        // wide as a long there, as Atom and Window are.
        const Item *first = reinterpret_cast<const Item *>(data);
        items = QList<Item>(first, first + count);
        XFree(data);
    }
    return items;
}
} // namespace

QString XInput::windowName(unsigned long window) const
{
    const QList<char> bytes =
        propertyItems<char>(display_, window, "_NET_WM_NAME", XInternAtom(display_, "UTF8_STRING", False), 1024);
    return QString::fromUtf8(bytes.constData(), bytes.size());
}

bool XInput::isMaximized(unsigned long window) const
{
    const QList<Atom> state = propertyItems<Atom>(display_, window, "_NET_WM_STATE", XA_ATOM, 64);
    return state.contains(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False))
           && state.contains(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
}

unsigned long XInput::activeWindow() const
{
    const QList<Window> active =
        propertyItems<Window>(display_, DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW", XA_WINDOW, 1);
    return active.size() == 1 ? active.first() : 0;
}

namespace {
// window names the client concerned, but the event goes to the root with the substructure masks,
// which is how the window manager gets it.
void sendToRoot(Display *d, Window window, const char *message, long l0, long l1, long l2, long l3, long l4)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(d, message, False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = l0;
    ev.xclient.data.l[1] = l1;
    ev.xclient.data.l[2] = l2;
    ev.xclient.data.l[3] = l3;
    ev.xclient.data.l[4] = l4;
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
}
} // namespace

// Only the x and y bits are set, so the two zeros passed for width and height are ignored and the
// size stays.
void XInput::askWindowManagerToMove(unsigned long window, QPoint topLeft)
{
    // Gravity from the window (0), x and y given (bits 8, 9), source: a pager or tool (2).
    sendToRoot(display_, window, "_NET_MOVERESIZE_WINDOW", (2L << 12) | (1L << 8) | (1L << 9), topLeft.x(),
               topLeft.y(), 0, 0);
    sync();
}

void XInput::askWindowManagerToMaximize(unsigned long window, bool on)
{
    const long vert = long(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    const long horz = long(XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    // 1 adds and 0 removes; one message carries both states, so they change together. The 2 gives
    // a pager or tool as the source.
    sendToRoot(display_, window, "_NET_WM_STATE", on ? 1 : 0, vert, horz, 2, 0);
    sync();
}
