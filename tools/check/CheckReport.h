#pragma once
// What quillmere-check found: a list of problems, each tied to a catalogue
// entry, a file on the content server and, where it has one, a line; printed
// in French for a reader or as one JSON object for a script.
#include <QByteArray>
#include <QList>
#include <QString>

namespace qmcheck {

enum class Severity { Error, Warning };

struct Problem {
    QString course;  // the catalogue entry, folders first ("Dossier / Cours"); empty for a catalogue itself
    QString file;    // server path of the file at fault
    int line = 0;    // 1-based; 0 when the fault has no line of its own
    QString message; // in French: the fault and what the learner would see
    Severity severity = Severity::Error;
};

struct Report {
    QList<Problem> problems;
    QString fatal; // the server could not be read at all: why (empty otherwise)
    int catalogues = 0;
    int courses = 0;
    int requests = 0;

    void add(const QString &course, const QString &file, int line, const QString &message,
             Severity severity = Severity::Error)
    {
        problems.append(Problem{course, file, line, message, severity});
    }
    // 0 nothing wrong, 1 problems, 2 the server could not be read.
    int exitStatus() const;
    QString text() const;
    QByteArray json() const;
};

} // namespace qmcheck
