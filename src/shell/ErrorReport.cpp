/*
 * Turns an escaped exception into a modal message: notify() wraps Qt's event dispatch, passes
 * whatever derives from std::exception to reportError(), then answers false for that event.
 */
#include "shell/ErrorReport.h"

#include "common/Errors.h"
#include "shell/Dialogs.h"

void reportError(const std::exception &e)
{
    if (const auto *qe = dynamic_cast<const QmError *>(&e))
        dialogs().showMessage(qe->text());
    else
        dialogs().showMessage(QString::fromUtf8(e.what()));
}

bool QmApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        reportError(e);
        return false;
    }
}
