/*
 * Writes the label by two paths: show() at once, cancelling a loading text still waiting, and
 * reportLoading() through a single-shot timer that writes the newest text when it fires.
 */
#include "shell/StatusLine.h"

#include "shell/StatusLineLayout.h"

#include <QLabel>
#include <QTimer>

StatusLine::StatusLine(QLabel *label, QWidget *rightNeighbour)
    : QObject(label), label_(label), loadingTimer_(new QTimer(this))
{
    new StatusLineLayout(label, rightNeighbour);
    loadingTimer_->setSingleShot(true);
    loadingTimer_->setInterval(kLoadingIntervalMs);
    connect(loadingTimer_, &QTimer::timeout, this, [this] { label_->setText(loadingText_); });
}

void StatusLine::show(const QString &text)
{
    loadingTimer_->stop(); // the loading text waiting is older than this one
    label_->setText(text);
    if (listener_)
        listener_(text);
}

void StatusLine::showAndPaint(const QString &text)
{
    show(text);
    paint();
}

void StatusLine::paint()
{
    label_->repaint();
}

void StatusLine::reportLoading(const QString &text)
{
    loadingText_ = text;
    // A running timer is not restarted: texts at 0, 40 and 80 ms give one write at 100 ms, of the
    // last.
    if (!loadingTimer_->isActive())
        loadingTimer_->start();
}

QString StatusLine::text() const
{
    return label_->text();
}
