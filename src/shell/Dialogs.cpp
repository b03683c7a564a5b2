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

namespace {
// Every message goes through here, whichever seam answers it, so that the
// program knows while one is open (a course load waits for it to close).
class OpenCount : public DialogSeam {
public:
    void showMessage(const QString &text) override
    {
        const Open counted(depth_);
        seam().showMessage(text);
    }
    bool askYesNo(const QString &title, const QString &text) override
    {
        const Open counted(depth_);
        return seam().askYesNo(title, text);
    }
    bool open() const { return depth_ > 0; }

private:
    struct Open {
        explicit Open(int &depth) : depth_(++depth) {}
        ~Open() { --depth_; }
        int &depth_;
    };
    static DialogSeam &seam() { return current ? *current : defaultDialogs; }
    int depth_ = 0;
};
OpenCount openCount;
} // namespace

DialogSeam &dialogs()
{
    return openCount;
}

bool dialogOpen()
{
    return openCount.open();
}

void setDialogs(DialogSeam *seam)
{
    current = seam;
}
