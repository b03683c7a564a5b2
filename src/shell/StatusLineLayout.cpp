/*
 * Watches the label, its parent strip and the right neighbour through one event filter. Geometry
 * and visibility changes of the strip or neighbour recompute the label's width, while the label's
 * paint events are taken over and drawn here. The label must already have its parent when this
 * object is made.
 */
#include "shell/StatusLineLayout.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>

namespace {
constexpr int Gap = 4; // pixels kept free before the neighbour or the strip's edge
}

StatusLineLayout::StatusLineLayout(QLabel *label, QWidget *rightNeighbour)
    : QObject(label), label_(label), neighbour_(rightNeighbour)
{
    label_->setTextFormat(Qt::PlainText); // log texts are never markup
    label_->installEventFilter(this);
    label_->parentWidget()->installEventFilter(this);
    if (neighbour_)
        neighbour_->installEventFilter(this);
    refit();
}

bool StatusLineLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == label_) {
        if (event->type() == QEvent::Paint) {
            paint();
            // True ends the event here; otherwise QLabel would paint its own text as well.
            return true;
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide: refit(); break;
    default: break;
    }
    return false;
}

void StatusLineLayout::refit()
{
    QWidget *strip = label_->parentWidget();
    int right = strip->width() - Gap;
    // isVisibleTo(strip) answers even while the window itself is not shown yet. A neighbour left
    // of the label takes no room from it.
    if (neighbour_ && neighbour_->isVisibleTo(strip) && neighbour_->x() > label_->x())
        right = qMin(right, neighbour_->x() - Gap);
    // Strip 800 wide, label at 10, neighbour at 700: right is 696 and the width 686. With no room
    // left the width is 0, never negative.
    const int width = qMax(0, right - label_->x());
    if (label_->width() != width)
        label_->resize(width, label_->height());
}

void StatusLineLayout::paint()
{
    const QString text = label_->text();
    const QRect room = label_->contentsRect();
    const QFontMetrics fm(label_->fontMetrics());
    const bool fits = fm.horizontalAdvance(text) <= room.width();
    const QString shown = fits ? text : fm.elidedText(text, Qt::ElideMiddle, room.width());
    // Compared first, so that a repaint with nothing new does not set the tool tip again.
    if (label_->toolTip() != (fits ? QString() : text))
        label_->setToolTip(fits ? QString() : text);
    QPainter painter(label_);
    label_->style()->drawItemText(&painter, room, int(label_->alignment()), label_->palette(), label_->isEnabled(),
                                  shown, label_->foregroundRole());
}
