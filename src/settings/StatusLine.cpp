/*
 * Fits the status text into the room its label has in the parent strip. The whole text stays in
 * text_, while the label holds only what refit() found room for, so a wider strip can bring the
 * full text back. Setting a text and the watched events of the strip or the neighbour both end in
 * refit(), which works everything out afresh.
 */
#include "settings/StatusLine.h"

#include <QEvent>
#include <QLabel>

namespace {
constexpr int Gap = 4; // pixels kept free before the neighbour or the strip's edge
}

StatusLine::StatusLine(QLabel *label, QWidget *rightNeighbour)
    : QObject(label), label_(label), neighbour_(rightNeighbour), text_(label->text())
{
    label_->setTextFormat(Qt::PlainText); // log texts are never markup
    label_->parentWidget()->installEventFilter(this);
    if (neighbour_)
        neighbour_->installEventFilter(this);
    refit();
}

void StatusLine::setText(const QString &text)
{
    text_ = text;
    refit();
}

bool StatusLine::eventFilter(QObject *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::FontChange: refit(); break;
    default: break;
    }
    // The event is only observed: false lets the strip and the neighbour handle it as usual.
    return false;
}

void StatusLine::refit()
{
    QWidget *strip = label_->parentWidget();
    int right = strip->width() - Gap;
    // With the strip 400 wide, the label at 10 and the neighbour at 300, right is 296 and the
    // width 286.
    if (neighbour_ && neighbour_->isVisibleTo(strip) && neighbour_->x() > label_->x())
        right = qMin(right, neighbour_->x() - Gap);
    const int width = qMax(0, right - label_->x());
    if (label_->width() != width)
        label_->resize(width, label_->height());
    const QFontMetrics fm(label_->font());
    const bool fits = fm.horizontalAdvance(text_) <= width;
    label_->setText(fits ? text_ : fm.elidedText(text_, Qt::ElideMiddle, width));
    label_->setToolTip(fits ? QString() : text_);
}

void setStatusText(QLabel *label, const QString &text)
{
    if (auto *line = label->findChild<StatusLine *>(QString(), Qt::FindDirectChildrenOnly))
        line->setText(text);
    else
        label->setText(text);
}
