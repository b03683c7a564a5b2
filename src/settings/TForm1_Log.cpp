// The log as the main window uses it.
#include "shell/Desktop.h"
#include "shell/TForm1.h"

void TForm1::LogStart()
{
    logger_.LogStart();
}

void TForm1::LogEvent(const QString &action, const QString &detail)
{
    logger_.LogEvent(action, detail);
}

void TForm1::flogClick()
{
    // Opens the log actually written (in the working folder), whatever folder
    // the program itself lies in.
    openLocalFile(logger_.filePath());
}
