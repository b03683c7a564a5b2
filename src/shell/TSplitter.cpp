/*
 * Turns a horizontal drag into a fixed width for the controlled widget, measuring each move from
 * the position and width noted at the press.
 */
#include "shell/TSplitter.h"

#include <QMouseEvent>

TSplitter::TSplitter(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::SplitHCursor);
    setFixedWidth(5);
}

void TSplitter::mousePressEvent(QMouseEvent *e)
{
    pressX_ = int(e->globalPosition().x());
    startWidth_ = control_ ? control_->width() : 0;
}

void TSplitter::mouseMoveEvent(QMouseEvent *e)
{
    if (!control_ || !(e->buttons() & Qt::LeftButton))
        return;
    const int maxWidth = control_->parentWidget() ? control_->parentWidget()->width() - 100 : 2000;
    // Dragging left widens: pressed at 500 with width 200, a pointer at 450 gives 250. The inner
    // qMax keeps the upper bound from dropping below 30 in a narrow parent.
    const int w = qBound(30, startWidth_ + pressX_ - int(e->globalPosition().x()), qMax(30, maxWidth));
    control_->setFixedWidth(w);
}
