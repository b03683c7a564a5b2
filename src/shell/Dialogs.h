#pragma once
// Every modal message and confirmation of the program goes through this seam,
// so that tests can answer them instead of blocking.
#include <QString>

class QWidget;

class DialogSeam {
public:
    virtual ~DialogSeam() = default;
    // A modal message with an OK button.
    virtual void showMessage(const QString &text) = 0;
    // A modal confirmation with Yes and No; true only for Yes.
    virtual bool askYesNo(const QString &title, const QString &text) = 0;
};

// Qt message boxes, parented to the main window when there is one.
class MessageBoxDialogs : public DialogSeam {
public:
    void showMessage(const QString &text) override;
    bool askYesNo(const QString &title, const QString &text) override;
};

// The seam in use; the Qt message boxes unless a test installed its own.
DialogSeam &dialogs();
// A message or question asked through dialogs() is open (its event loop runs).
bool dialogOpen();
// Installs a seam (not owned); nullptr restores the message boxes.
void setDialogs(DialogSeam *seam);
