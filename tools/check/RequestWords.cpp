/*
 * Words a failed request for a report: the cause's text alone where that says enough, otherwise
 * followed by the HTTP status or the detail.
 */
#include "RequestWords.h"

#include "course/RequestFailure.h"

namespace qmcheck {

QString failureWords(const HttpResult &result)
{
    switch (result.cause) {
    case FailureCause::NotFound:
    case FailureCause::AccountRefused:
    case FailureCause::TooLarge:
        return failureText(result.cause);
    case FailureCause::ServerError:
    case FailureCause::Malformed:
        // Without a status from the server, the detail stands in its place.
        if (result.status > 0)
            return QStringLiteral("%1 (%2 %3)").arg(failureText(result.cause)).arg(result.status).arg(result.reason);
        return QStringLiteral("%1 (%2)").arg(failureText(result.cause), result.detail);
    // A result that names no cause is worded as a malformed answer.
    case FailureCause::None:
        return failureText(FailureCause::Malformed);
    default: // the connection's failures: where and how, for the administrator
        return QStringLiteral("%1 (%2)").arg(failureText(result.cause), result.detail);
    }
}

} // namespace qmcheck
