/*
 * Turns a run of waiting() calls into one busy period: the first with seconds above 0 saves the
 * status text and sets the wait cursor, and the call with 0 undoes both.
 */
#include "shell/ServerWaitDisplay.h"

#include "shell/StatusLine.h"
#include "shell/StartupPicture.h"

#include <QApplication>

ServerWaitDisplay::ServerWaitDisplay(StatusLine &line) : line_(line) {}

ServerWaitDisplay::~ServerWaitDisplay()
{
    // Override cursors stack: the one set here needs its own restore.
    if (busy_)
        QApplication::restoreOverrideCursor();
}

QString ServerWaitDisplay::text(const QString &server, int seconds)
{
    return QStringLiteral("En attente du serveur %1 : %2 s").arg(server).arg(seconds);
}

void ServerWaitDisplay::waiting(const QString &server, int seconds)
{
    if (seconds > 0) {
        if (!busy_) {
            busy_ = true;
            // Saved on the first call only; a later one would save the waiting text itself.
            before_ = line_.text();
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        const QString said = text(server, seconds);
        line_.showAndPaint(said);
        startuppicture::say(said);
        return;
    }
    if (!busy_)
        return;
    busy_ = false;
    QApplication::restoreOverrideCursor();
    line_.showAndPaint(before_);
    startuppicture::say(QString());
}
