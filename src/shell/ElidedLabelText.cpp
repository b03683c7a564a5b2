/*
 * Fits a label's text to its width. set() finds or creates the one fitter that is the label's
 * direct child and stores the whole text in it; refit() cuts from that whole text each time, so a
 * widened label gets back what was cut.
 */
#include "shell/ElidedLabelText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

ElidedLabelText::ElidedLabelText(QLabel *label) : QObject(label), label_(label)
{
    label->installEventFilter(this);
}

void ElidedLabelText::set(QLabel *label, const QString &text)
{
    auto *fit = label->findChild<ElidedLabelText *>(QString(), Qt::FindDirectChildrenOnly);
    if (!fit)
        fit = new ElidedLabelText(label);
    fit->whole_ = text;
    label->setToolTip(text);
    label->setAccessibleName(text);
    fit->refit();
}

void ElidedLabelText::refit()
{
    const int room = label_->contentsRect().width() - 2 * label_->margin() - label_->indent();
    const QString shown = label_->fontMetrics().elidedText(whole_, Qt::ElideRight, qMax(0, room));
    // An unchanged text is not set again, which spares a needless layout update during a resize.
    if (shown != label_->text())
        label_->setText(shown);
}

bool ElidedLabelText::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == label_ && (event->type() == QEvent::Resize || event->type() == QEvent::FontChange))
        refit();
    return false;
}
