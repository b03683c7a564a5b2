#pragma once
// Where and how the status line (ActionEnCours) is painted: it takes the strip's
// free width to the right of its left edge (up to the download cancel button
// while that one shows) and shows its text as plain text. Only when the room
// is too small is the text painted elided in the middle, the whole text then
// in its tool tip. The label keeps its whole text (text()).
#include <QObject>

class QLabel;
class QWidget;

class StatusLineLayout : public QObject {
    Q_OBJECT
public:
    // Owned by the label. rightNeighbour: a control of the strip that the line stops before while visible.
    StatusLineLayout(QLabel *label, QWidget *rightNeighbour);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refit();
    void paint();

    QLabel *label_;
    QWidget *neighbour_;
};
