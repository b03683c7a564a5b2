#pragma once
// A dialog seam for tests: records every text and answers confirmations from a
// queue (No when the queue is empty). Installs itself while it lives.
//
// Like a learner, it takes a reading time before answering, and events run
// meanwhile as they do under a real modal box (timers tick, browsers and the
// network go on), so that tests see what happens behind an open message.
#include "shell/Dialogs.h"

#include <QEventLoop>
#include <QList>
#include <QStringList>
#include <QTimer>

class ScriptedDialogs : public DialogSeam {
public:
    ScriptedDialogs() { setDialogs(this); }
    ~ScriptedDialogs() override { setDialogs(nullptr); }

    void showMessage(const QString &text) override
    {
        messages << text;
        read();
    }
    bool askYesNo(const QString &title, const QString &text) override
    {
        questions << title + QStringLiteral(" | ") + text;
        read();
        return answers.isEmpty() ? false : answers.takeFirst();
    }

    QStringList messages;  // every message shown, in order
    QStringList questions; // "title | text" of every confirmation, in order
    QList<bool> answers;   // the next answers to give (true = Yes)
    int readingMs = 200;   // how long each message or question stays open

private:
    void read() const
    {
        if (readingMs <= 0)
            return;
        QEventLoop loop; // the box's own event loop
        QTimer::singleShot(readingMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
};
