#pragma once
// The picture that shows the program is starting, from its first second until
// the main window shows, whatever the server does meanwhile. The start-up's
// reads block the main thread: what it says is painted at once.
#include <QString>

namespace startuppicture {

// Shows the picture and paints it before returning. Call before any handler exists.
void show();
// A line under the program's name (empty: the usual "Démarrage…"); nothing when not shown.
void say(const QString &text);
// Gone for good (the window shows, or the program ends before it).
void close();
bool isShown();

// Out of the way while a message box is open (it must not hide the box, nor own it).
class Aside {
public:
    Aside();
    ~Aside();
    Aside(const Aside &) = delete;
    Aside &operator=(const Aside &) = delete;

private:
    bool hid_ = false;
};

} // namespace startuppicture
