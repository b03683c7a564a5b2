#pragma once
// A page that a browser could not load for a network or certificate reason: the
// same cause and French words as the program's own reads, for the page shown in
// its place and for the log.
#include "course/FailedRead.h"

// failed() is false when the error is not a network or certificate one.
FailedRead pageLoadFailure(int errorCode, const QString &errorText, const QString &failedUrl);

// A whole page in place of the failed one (course and resources browsers).
// bodyTag: the opening body tag, in the window's colours.
QString pageLoadFailureHtml(const FailedRead &failure, const QString &bodyTag);
// The cause and the advice, as a paragraph to add to another error page.
QString pageLoadFailureParagraph(const FailedRead &failure);
