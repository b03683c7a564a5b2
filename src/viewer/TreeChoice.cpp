/*
 * Two signal handlers pass the tree's current node on as chosen(), but only while a flag is set,
 * which the event filter raises just before the tree handles a key press or mouse button event.
 */
#include "viewer/TreeChoice.h"

#include <QEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QTreeWidget>

TreeChoice::TreeChoice(QTreeWidget *tree) : QObject(tree), tree_(tree), viewport_(tree->viewport())
{
    tree_->installEventFilter(this);
    viewport_->installEventFilter(this);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *node) {
        if (learnerInput_)
            emit chosen(node);
    });
    // Enter on the current node chooses it again.
    connect(tree_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *node) {
        if (learnerInput_ && node == tree_->currentItem())
            emit chosen(node);
    });
}

bool TreeChoice::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type t = event->type();
    // Qt delivers key presses to the tree itself but mouse events to its viewport, hence the two
    // watched objects.
    const bool input = (watched == tree_ && t == QEvent::KeyPress)
                       || (watched == viewport_
                           && (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick
                               || t == QEvent::MouseButtonRelease));
    if (input && !learnerInput_) {
        learnerInput_ = true;
        // The tree handles the event after this filter; the flag lasts until it is done.
        QTimer::singleShot(0, this, [this] { learnerInput_ = false; });
    }
    // False lets the tree still handle the event.
    return false;
}
