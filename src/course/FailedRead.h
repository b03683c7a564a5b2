#pragma once
// A read from the content server (or a page load) that failed, and the one
// log line that names its cause after the usual lines of that read.
#include "course/RequestFailure.h"

#include <QString>

class Logger;

struct FailedRead {
    QString what;                              // server path or page address, without user information
    FailureCause cause = FailureCause::None;   // None: nothing failed
    QString detail;                            // technical detail for the log

    bool failed() const { return cause != FailureCause::None; }
};

// "Échec de la lecture de /parametres.txt : connexion refusée (content.example.org:443, code 7)".
// The status line shows the part before the detail.
void logFailedRead(Logger &log, const FailedRead &failure);

// The learner's explanation: a first line saying what could not be done and why,
// then what to do. heading: "Le catalogue des cours n'a pas pu être lu".
QString failureExplanation(const QString &heading, FailureCause cause);
