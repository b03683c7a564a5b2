/*
 * Shows short texts in two tiny widgets that screen readers announce, and decides when each text
 * gets its turn. A text reaches say() directly, or through sayWhenSettled(), which parks it in
 * pending_ until the settle timer runs out undisturbed. say() then either shows it at once or
 * leaves it in waiting_ for the turn timer. Both ways end in showNow(), which restarts the clock
 * that the next text said in turn is measured against.
 */
#include "access/ScreenReaderNotice.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace {
// Qt asks this for each accessible object by class name; null leaves the object to the other
// factories.
QAccessibleInterface *noticeRole(const QString &className, QObject *object)
{
    if (className == QLatin1String("ScreenReaderNoticeLine") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    return nullptr;
}
} // namespace

ScreenReaderNoticeLine::ScreenReaderNoticeLine(QWidget *window) : QWidget(window)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    hide();
}

void ScreenReaderNoticeLine::present(const QString &text)
{
    // Spoken as it appears: hidden, named, shown again. One line: a name's
    // line breaks are no pause to a screen reader.
    hide();
    setAccessibleName(text.simplified());
    raise();
    show();
}

ScreenReaderNotice::ScreenReaderNotice(QWidget *window)
    : QObject(window), settle_(new QTimer(this)), turn_(new QTimer(this))
{
    QAccessible::installFactory(noticeRole);
    for (ScreenReaderNoticeLine *&line : lines_)
        line = new ScreenReaderNoticeLine(window);
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMs);
    connect(settle_, &QTimer::timeout, this, [this] {
        if (pending_ == lastSettled_)
            return;
        // Recorded even when empty and not spoken: if "A" settles, then an empty text, then "A"
        // again, the second "A" is said.
        lastSettled_ = pending_;
        if (!pending_.isEmpty())
            say(pending_);
    });
    turn_->setSingleShot(true);
    connect(turn_, &QTimer::timeout, this, &ScreenReaderNotice::showNextWaiting);
}

void ScreenReaderNotice::say(const QString &text, Turn turn)
{
    if (text.trimmed().isEmpty())
        return;
    lastSaid_ = text;
    lastSettled_ = text; // said already: the status line showing it too says it no second time
    // Before the first show the clock is invalid, so nothing counts as still being heard and the
    // first text goes out at once.
    const bool beforeHeard = sinceShown_.isValid() && sinceShown_.elapsed() < turnMs_;
    if (turn == Turn::Now || (waiting_.isEmpty() && !beforeHeard)) {
        showNow(text);
        return;
    }
    // Of the texts that come meanwhile, the latest: the others are old news.
    waiting_ = text;
    // A running timer is left alone, so a text that replaces the waiting one keeps the first one's
    // deadline. If the shown text has a turn of 1200 ms and this one comes after 500, it waits
    // 700.
    if (!turn_->isActive())
        turn_->start(std::max(0, int(turnMs_ - sinceShown_.elapsed())));
}

void ScreenReaderNotice::sayOnce(const QString &text, Turn turn)
{
    if (text != lastSaid_)
        say(text, turn);
}

void ScreenReaderNotice::sayWhenSettled(const QString &text)
{
    pending_ = text;
    settle_->start();
}

void ScreenReaderNotice::showNow(const QString &text)
{
    lines_[nextLine_]->present(text);
    nextLine_ = (nextLine_ + 1) % 2;
    sinceShown_.start();
    // 5 characters give 300 ms, raised to 600; 20 give 1200; 100 give 6000, cut to 3000.
    turnMs_ = std::clamp(int(text.size()) * kSpeakingMsPerChar, kLeastTurnMs, kLongestTurnMs);
}

void ScreenReaderNotice::showNextWaiting()
{
    if (!waiting_.isEmpty())
        showNow(std::exchange(waiting_, QString()));
}
