#include "course/CatalogueProblem.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>

namespace {
constexpr int kGap = 6;
}

CatalogueProblem::CatalogueProblem(QFrame *panel, QLabel *text, QListWidget *list)
    : panel_(panel), text_(text), list_(list), listGeometry_(list->geometry())
{
    panel_->hide(); // "Réessayer" follows the list in the window's reading order
}

void CatalogueProblem::show(const QString &heading, const FailedRead &failure)
{
    if (!failure.failed())
        return;
    text_->setText(failureExplanation(heading, failure.cause));
    text_->setAccessibleName(text_->text());
    QRect listPart = listGeometry_;
    listPart.setBottom(panel_->geometry().top() - kGap);
    list_->setGeometry(listPart);
    panel_->show();
    if (onShown_)
        onShown_(text_->text());
}

void CatalogueProblem::clear()
{
    panel_->hide();
    list_->setGeometry(listGeometry_);
}

bool CatalogueProblem::isShown() const { return !panel_->isHidden(); }
