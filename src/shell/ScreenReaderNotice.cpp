#include "shell/ScreenReaderNotice.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QTimer>

namespace {
QAccessibleInterface *noticeRole(const QString &className, QObject *object)
{
    if (className == QLatin1String("ScreenReaderNotice") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
    return nullptr;
}
} // namespace

ScreenReaderNotice::ScreenReaderNotice(QWidget *window) : QWidget(window), settle_(new QTimer(this))
{
    QAccessible::installFactory(noticeRole);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(0, 0, 1, 1);
    hide();
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMs);
    connect(settle_, &QTimer::timeout, this, [this] {
        if (pending_ == lastSettled_)
            return;
        lastSettled_ = pending_;
        if (!pending_.isEmpty())
            say(pending_);
    });
}

void ScreenReaderNotice::say(const QString &text)
{
    if (text.trimmed().isEmpty())
        return;
    lastSaid_ = text;
    lastSettled_ = text; // said already: the status line showing it too says it no second time
    // A screen reader speaks a notice as it appears: hidden, named, shown again.
    // One line: a name's line breaks are no pause to a screen reader.
    hide();
    setAccessibleName(text.simplified());
    raise();
    show();
}

void ScreenReaderNotice::sayOnce(const QString &text)
{
    if (text != lastSaid_)
        say(text);
}

void ScreenReaderNotice::sayWhenSettled(const QString &text)
{
    pending_ = text;
    settle_->start();
}
