#pragma once
// Opening an address or a file outside the program (the learner's own web
// browser, the desktop's text viewer) goes through this seam.
#include <QString>
#include <QUrl>

class DesktopSeam {
public:
    virtual ~DesktopSeam() = default;
    virtual bool open(const QUrl &target) = 0;
};

class QtDesktop : public DesktopSeam {
public:
    bool open(const QUrl &target) override;
};

DesktopSeam &desktop();
void setDesktop(DesktopSeam *seam); // not owned; nullptr restores the real desktop

// An http or https address with a host: the only kind handed to the desktop.
bool isWebAddress(const QString &address);
// Hands a web address to the desktop. Only http and https addresses are
// opened; anything else is refused (false), so course settings can never make
// the desktop run a program or open a local file.
bool openWebAddress(const QString &address);
// Hands a local file to the desktop's viewer.
bool openLocalFile(const QString &path);
