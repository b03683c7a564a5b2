#pragma once
// Holds the main window's paint while a slide is loading, for a short time at
// most. On a large window without a GPU, one paint composes the whole window,
// browsers included, in software and takes tens of milliseconds on the main
// thread, which is also the engine's browser thread: painted at once, the new
// counter and chapter would hold up the slide's request and load. Held, they
// show in one paint with the slide itself. A slow load holds it kMaxHoldMs.
// Measured at the screen, the hold brings the new slide's pixels sooner on
// both render paths (software scene graph and OpenGL), not only the load's end.
#include <QObject>

class QTimer;
class QWidget;
class TChromium;

class SlidePaintHold : public QObject {
public:
    static constexpr int kMaxHoldMs = 150;

    SlidePaintHold(QWidget *window, TChromium *courseBrowser);
    // A slide's navigation has just started in the course browser.
    void navigationStarted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void release();

    QWidget *window_;
    QTimer *cap_;
    bool holding_ = false;
    bool paintPending_ = false;
};
