#pragma once
// Real input through the X server (the XTEST extension), as a learner's
// keyboard and mouse give it: the window manager decides the focus, the server
// repeats held keys, and Qt receives ordinary X events. Also reads what the
// window manager is shown (window names) and the server's key repeat.
//
// Each call is flushed at once; let the event loop run afterwards
// (qmtest::pause, qmtest::waitUntil) so that the program sees the events.
#include <QPoint>
#include <QString>

class XInput {
public:
    XInput();
    ~XInput();
    XInput(const XInput &) = delete;
    XInput &operator=(const XInput &) = delete;

    bool isOpen() const { return display_ != nullptr; }

    // Keys by X keysym name ("Right", "space", "Return", "plus", "Control_L").
    // A name that the keyboard has no key for fails the running test.
    void keyDown(const char *keysymName);
    void keyUp(const char *keysymName);
    // Press and release, with the modifiers ("Control_L", ...) held around it.
    void tap(const char *keysymName, const char *modifier = nullptr);

    void moveTo(QPoint global);
    // Buttons: 1 left, 2 middle, 3 right, 4/5 wheel up/down, 6/7 wheel left/right.
    void buttonDown(int button);
    void buttonUp(int button);
    void click(QPoint global, int button = 1);
    // Two clicks a hand's gap apart (within a double click's time): two clicks sent
    // back to back can lose the second on its way through the window manager.
    void doubleClick(QPoint global, int button = 1);

    // The server's key auto-repeat (on in a learner's session).
    bool autoRepeat() const;
    void setAutoRepeat(bool on);

    // _NET_WM_NAME of a client window, as the window manager shows it.
    QString windowName(unsigned long window) const;
    // _NET_WM_STATE holds both maximised states.
    bool isMaximized(unsigned long window) const;
    // The window the window manager made active (_NET_ACTIVE_WINDOW on the root).
    unsigned long activeWindow() const;
    // Asks the window manager to move a top-level client window, as a keyboard
    // move would (a _NET_MOVERESIZE_WINDOW request).
    void askWindowManagerToMove(unsigned long window, QPoint topLeft);
    // Asks the window manager to maximise or restore a client window.
    void askWindowManagerToMaximize(unsigned long window, bool on);

private:
    void key(const char *keysymName, bool down);
    void sync();

    struct _XDisplay *display_ = nullptr;
};
