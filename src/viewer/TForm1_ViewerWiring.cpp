// Binds the slide viewer's controls and the course browser's events.
#include "shell/ErrorReport.h"
#include "shell/TChromium.h"
#include "shell/TForm1.h"

void TForm1::connectViewer() {}

void TForm1::installViewerBrowserHandlers() {}

bool TForm1::filterViewerEvent(QObject *, QEvent *)
{
    return false;
}
