#include "shell/Dialogs.h"

#include "shell/StartupPicture.h"

#include <QApplication>
#include <QMessageBox>

namespace {
MessageBoxDialogs defaultDialogs;
DialogSeam *current = nullptr;

// The texts keep the carriage returns the program writes; a Qt label breaks lines at "\n".
QString displayed(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QWidget *owner()
{
    QWidget *w = QApplication::activeWindow();
    return w ? w : nullptr;
}
} // namespace

void MessageBoxDialogs::showMessage(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(), displayed(text), QMessageBox::Ok,
                    owner());
    startuppicture::Aside aside;
    box.exec();
}

bool MessageBoxDialogs::askYesNo(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, displayed(text), QMessageBox::Yes | QMessageBox::No, owner());
    box.setDefaultButton(QMessageBox::No);
    startuppicture::Aside aside;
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
