#pragma once
// What the learner sees while one of the program's own reads waits on a
// server: the status line names the server and counts the seconds, the start-up
// picture says the same while the window is not there yet, and the pointer is
// busy. The read blocks the main thread, so every change is painted at once;
// no event is processed meanwhile.
#include <QString>

class StatusLine;

class ServerWaitDisplay {
public:
    explicit ServerWaitDisplay(StatusLine &line);
    ~ServerWaitDisplay();

    // seconds > 0: still waiting; 0: the wait is over, the status line as it was.
    void waiting(const QString &server, int seconds);

    // "En attente du serveur content.example.org : 3 s"
    static QString text(const QString &server, int seconds);

private:
    StatusLine &line_;
    QString before_;
    bool busy_ = false;
};
