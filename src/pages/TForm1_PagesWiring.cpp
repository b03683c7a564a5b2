// Binds the exam and resources browsers' events and the downloads.
#include "shell/ErrorReport.h"
#include "shell/TChromium.h"
#include "shell/TForm1.h"

void TForm1::connectPages() {}

void TForm1::installPagesBrowserHandlers() {}
