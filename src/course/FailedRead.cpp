/*
 * Words a failed read for the log and for the learner, both through failureText, so they name its
 * cause alike.
 */
#include "course/FailedRead.h"

#include "common/Log.h"

void logFailedRead(Logger &log, const FailedRead &failure)
{
    const QString action = QStringLiteral("Échec de la lecture de %1 : %2").arg(failure.what, failureText(failure.cause));
    // An empty detail leaves no bare parentheses.
    log.LogEvent(action, failure.detail.isEmpty() ? QString() : QStringLiteral("(%1)").arg(failure.detail));
}

QString failureExplanation(const QString &heading, FailureCause cause)
{
    return QStringLiteral("%1 : %2.\n%3.").arg(heading, failureText(cause), failureAdvice(cause));
}
