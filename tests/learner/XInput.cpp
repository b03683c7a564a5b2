#include "XInput.h"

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

void XInput::key(const char *keysymName, bool down)
{
    const KeySym sym = XStringToKeysym(keysymName);
    const KeyCode code = XKeysymToKeycode(display_, sym);
    if (code == 0)
        return;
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

bool XInput::autoRepeat() const
{
    XKeyboardState state;
    XGetKeyboardControl(display_, &state);
    return state.global_auto_repeat == AutoRepeatModeOn;
}

void XInput::setAutoRepeat(bool on)
{
    if (on)
        XAutoRepeatOn(display_);
    else
        XAutoRepeatOff(display_);
    sync();
}

QString XInput::windowName(unsigned long window) const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const Atom name = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    QString out;
    if (XGetWindowProperty(display_, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data)
            == Success
        && data) {
        out = QString::fromUtf8(reinterpret_cast<const char *>(data), int(count));
        XFree(data);
    }
    return out;
}

bool XInput::isMaximized(unsigned long window) const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
    const Atom vert = XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horz = XInternAtom(display_, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    bool v = false, h = false;
    if (XGetWindowProperty(display_, window, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data)
            == Success
        && data) {
        const Atom *atoms = reinterpret_cast<const Atom *>(data);
        for (unsigned long i = 0; i < count; ++i) {
            v = v || atoms[i] == vert;
            h = h || atoms[i] == horz;
        }
        XFree(data);
    }
    return v && h;
}

unsigned long XInput::activeWindow() const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const Atom active = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    unsigned long out = 0;
    if (XGetWindowProperty(display_, DefaultRootWindow(display_), active, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &after, &data)
            == Success
        && data) {
        if (count == 1)
            out = *reinterpret_cast<const Window *>(data);
        XFree(data);
    }
    return out;
}

namespace {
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
    sendToRoot(display_, window, "_NET_WM_STATE", on ? 1 : 0, vert, horz, 2, 0);
    sync();
}
