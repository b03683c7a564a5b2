#include "shell/Dialogs.h"

#include <QApplication>
#include <QMessageBox>

namespace {
MessageBoxDialogs defaultDialogs;
DialogSeam *current = nullptr;

QWidget *owner()
{
    QWidget *w = QApplication::activeWindow();
    return w ? w : nullptr;
}
} // namespace

void MessageBoxDialogs::showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, owner());
    box.exec();
}

bool MessageBoxDialogs::askYesNo(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner());
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

DialogSeam &dialogs()
{
    return current ? *current : defaultDialogs;
}

void setDialogs(DialogSeam *seam)
{
    current = seam;
}
