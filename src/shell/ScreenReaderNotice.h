#pragma once
// Says a text to a screen reader without moving the focus. Qt 6.4 has no
// announcement event, so the text is shown in a notice that screen readers
// speak as it appears (a "notification" on the accessibility bus): it takes
// the text as its name and is shown again. The notice is one pixel in the
// window's corner and paints nothing.
#include <QString>
#include <QWidget>

class QTimer;

class ScreenReaderNotice : public QWidget {
    Q_OBJECT
public:
    // Settled texts wait this long without a newer one before they are said.
    static constexpr int kSettleMs = 700;

    explicit ScreenReaderNotice(QWidget *window);

    // Said now.
    void say(const QString &text);
    // Said now unless it is the last text said.
    void sayOnce(const QString &text);
    // Said once the text has stayed the latest for kSettleMs, and only when
    // it differs from the last settled text said: what a glance at a line
    // that changes by itself would catch, never each step of it.
    void sayWhenSettled(const QString &text);

    // The last text said (for tests).
    QString lastSaid() const { return lastSaid_; }

protected:
    void paintEvent(QPaintEvent *) override {}

private:
    QTimer *settle_;
    QString pending_;
    QString lastSettled_;
    QString lastSaid_;
};
