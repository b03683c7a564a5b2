#pragma once
// Says a text to a screen reader without moving the focus. Qt 6.4 has no
// announcement event, so the text is shown in a notice that screen readers
// speak as it appears (a "notification" on the accessibility bus): it takes
// the text as its name and is shown again. Two notices take turns: a screen
// reader given two shows of one object at once takes the first for a
// duplicate, and would read it with the later name anyway. The notices are
// one pixel in the window's corner and paint nothing.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QWidget>

class QTimer;

class ScreenReaderNoticeLine : public QWidget {
    Q_OBJECT
public:
    explicit ScreenReaderNoticeLine(QWidget *window);
    void present(const QString &text);

protected:
    void paintEvent(QPaintEvent *) override {}
};

class ScreenReaderNotice : public QObject {
    Q_OBJECT
public:
    // Settled texts wait this long without a newer one before they are said.
    static constexpr int kSettleMs = 700;
    // A text said in turn waits until the one before it has had about the time
    // it takes to say: this long for each character, between the two bounds.
    static constexpr int kSpeakingMsPerChar = 60;
    static constexpr int kLeastTurnMs = 600;
    static constexpr int kLongestTurnMs = 3000;

    enum class Turn {
        Now,      // at once: where the learner has just gone, newer than anything before
        AfterLast // once the text before it has been heard (a change the learner must not miss);
                  // of several that come meanwhile, the latest
    };

    explicit ScreenReaderNotice(QWidget *window);

    void say(const QString &text, Turn turn = Turn::Now);
    // Said unless it is the last text said (or waiting to be).
    void sayOnce(const QString &text, Turn turn = Turn::Now);
    // Said once the text has stayed the latest for kSettleMs, and only when
    // it differs from the last settled text said: what a glance at a line
    // that changes by itself would catch, never each step of it.
    void sayWhenSettled(const QString &text);

    // The last text given to be said (for tests).
    QString lastSaid() const { return lastSaid_; }

private:
    void showNow(const QString &text);
    void showNextWaiting();

    ScreenReaderNoticeLine *lines_[2];
    int nextLine_ = 0;
    QTimer *settle_;
    QTimer *turn_;
    QString waiting_; // said in turn, once the text before it has been heard
    QElapsedTimer sinceShown_;
    int turnMs_ = 0;
    QString pending_;
    QString lastSettled_;
    QString lastSaid_;
};
