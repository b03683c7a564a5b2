/*
 * Lays its child widgets out edge to edge, and passes key events that reach it to afterPageKey, if
 * set, then accepts them so that no parent widget gets them.
 */
#include "browser/TCEFWindowParent.h"

#include <QKeyEvent>
#include <QVBoxLayout>

TCEFWindowParent::TCEFWindowParent(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void TCEFWindowParent::UpdateSize()
{
    if (layout())
        layout()->activate();
}

void TCEFWindowParent::keyPressEvent(QKeyEvent *e)
{
    if (afterPageKey)
        afterPageKey(e);
    e->accept();
}

void TCEFWindowParent::keyReleaseEvent(QKeyEvent *e)
{
    if (afterPageKey)
        afterPageKey(e);
    e->accept();
}
