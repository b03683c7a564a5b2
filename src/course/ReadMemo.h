#pragma once
// The files one operation of the learner's (the start-up, "Réessayer",
// "Charger ce cours") has read from the content server. Within the operation
// a file read again gives the same answer without another round trip: the
// read after a file's existence check, and the start-up's reads of the
// catalogue for the list, the course's folder and its settings file. A new
// operation forgets them and reads afresh.
//
// Only whole answers are kept: a read that failed asks the server again,
// as before.
#include "course/HttpClient.h"

#include <QHash>
#include <QString>

class ReadMemo {
public:
    // The answer kept for url in this operation, or nullptr.
    const HttpResult *find(const QString &url) const;
    // Keeps a successful answer; a failed one is not kept.
    void keep(const QString &url, const HttpResult &answer);
    // A new operation begins.
    void forget() { answers_.clear(); }

private:
    QHash<QString, HttpResult> answers_;
};
