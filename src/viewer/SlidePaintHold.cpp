/*
 * Swallows the window's UpdateRequest events from navigationStarted until the load ends or the
 * timer fires, then posts one in place of all those swallowed.
 */
#include "viewer/SlidePaintHold.h"

#include "browser/TChromium.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

SlidePaintHold::SlidePaintHold(QWidget *window, TChromium *courseBrowser)
    : QObject(window), window_(window), cap_(new QTimer(this))
{
    cap_->setSingleShot(true);
    cap_->setInterval(kMaxHoldMs);
    connect(cap_, &QTimer::timeout, this, &SlidePaintHold::release);
    connect(courseBrowser, &TChromium::loadEnded, this, &SlidePaintHold::release);
    window_->installEventFilter(this);
}

void SlidePaintHold::navigationStarted()
{
    holding_ = true;
    // Starting again restarts the countdown, so a new navigation gets the full hold.
    cap_->start();
}

bool SlidePaintHold::eventFilter(QObject *watched, QEvent *event)
{
    if (holding_ && watched == window_ && event->type() == QEvent::UpdateRequest) {
        paintPending_ = true; // painted on release
        return true;
    }
    return false;
}

void SlidePaintHold::release()
{
    cap_->stop();
    // Lowered before the posted request arrives, or the filter would swallow that one too.
    holding_ = false;
    if (paintPending_) {
        paintPending_ = false;
        QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }
}
