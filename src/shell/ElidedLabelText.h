#pragma once
// A label's text shortened with "…" at its end when it does not fit the
// label's width; the whole text is the label's tool tip and accessible name,
// so that it is never lost. Refitted whenever the label's size or font changes.
#include <QObject>
#include <QString>

class QLabel;

class ElidedLabelText : public QObject {
    Q_OBJECT
public:
    // Sets the label's text (once per label; later calls replace the text).
    static void set(QLabel *label, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ElidedLabelText(QLabel *label);
    void refit();

    QLabel *label_;
    QString whole_;
};
