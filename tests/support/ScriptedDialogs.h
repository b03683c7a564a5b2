#pragma once
// A dialog seam for tests: records every text and answers confirmations from a
// queue (No when the queue is empty). Installs itself while it lives.
#include "shell/Dialogs.h"

#include <QList>
#include <QStringList>

class ScriptedDialogs : public DialogSeam {
public:
    ScriptedDialogs() { setDialogs(this); }
    ~ScriptedDialogs() override { setDialogs(nullptr); }

    void showMessage(const QString &text) override { messages << text; }
    bool askYesNo(const QString &title, const QString &text) override
    {
        questions << title + QStringLiteral(" | ") + text;
        return answers.isEmpty() ? false : answers.takeFirst();
    }

    QStringList messages;  // every message shown, in order
    QStringList questions; // "title | text" of every confirmation, in order
    QList<bool> answers;   // the next answers to give (true = Yes)
};
