#pragma once
// The status line of the bottom strip (ActionEnCours): it takes the strip's
// free width to the right of its left edge (up to the download cancel button
// while that one shows), shows its text as plain text, and only when the room
// is too small elides it in the middle, the whole text then in its tool tip.
#include <QObject>
#include <QString>

class QLabel;
class QWidget;

class StatusLine : public QObject {
    Q_OBJECT
public:
    // Owned by the label. rightNeighbour: a control of the strip that the line stops before while visible.
    StatusLine(QLabel *label, QWidget *rightNeighbour);

    void setText(const QString &text);
    QString text() const { return text_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refit();

    QLabel *label_;
    QWidget *neighbour_;
    QString text_;
};

// Sets the status line's text: through its StatusLine when it has one.
void setStatusText(QLabel *label, const QString &text);
