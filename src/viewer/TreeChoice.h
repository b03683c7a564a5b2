#pragma once
// Tells a chapter chosen by the learner in the tree (a click, the arrow keys,
// Enter) from the tree's own moves of its current node: Qt makes the first
// node current when the tree gets the focus by other means than a click (Tab,
// a tab change), which is no choice and must not move the slide.
#include <QObject>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class TreeChoice : public QObject {
    Q_OBJECT
public:
    // Owned by the tree.
    explicit TreeChoice(QTreeWidget *tree);

signals:
    void chosen(QTreeWidgetItem *node);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeWidget *tree_;
    // Kept, not asked of the tree: the viewport still sends events while the
    // tree is being destroyed, when it is no longer a tree.
    QWidget *viewport_;
    bool learnerInput_ = false; // set while a learner's key or mouse event is delivered
};
