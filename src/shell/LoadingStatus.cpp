/*
 * Delays status texts: report() keeps the newest and starts a one-shot timer that writes it to the
 * line, unless drop() stops it first.
 */
#include "shell/LoadingStatus.h"

#include <QLabel>
#include <QTimer>

LoadingStatus::LoadingStatus(QLabel *line) : QObject(line), line_(line), timer_(new QTimer(this))
{
    timer_->setSingleShot(true);
    timer_->setInterval(kIntervalMs);
    connect(timer_, &QTimer::timeout, this, [this] { line_->setText(pending_); });
}

void LoadingStatus::report(const QString &text)
{
    pending_ = text;
    // A running timer is not restarted, or steady reports would postpone the text indefinitely.
    if (!timer_->isActive())
        timer_->start();
}

void LoadingStatus::drop()
{
    timer_->stop();
}
