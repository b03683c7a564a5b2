#pragma once
// What the command line answers before anything graphical starts: the usage
// (--help), the name and version (--version), and, when there is no display
// to show the window on, one line saying so.
#include <QString>
#include <QStringList>

namespace commandline {

// The usage in French: every switch, and where the deployment settings are looked for.
QString usageText();
// The program's name and version, one line.
QString versionText();
// Why the window cannot be shown: no display for the platform Qt would use
// (QT_QPA_PLATFORM, else X11 or Wayland); empty when there is one.
QString missingDisplayText();

// Answers --help, --version or a missing display on out/err; returns the exit
// status, or -1 when the program should go on starting.
int answerEarly(const QStringList &args, FILE *out, FILE *err);

} // namespace commandline
