// Binds the controls and browser events of every subsystem to their handlers.
#include "shell/TForm1.h"

#include "shell/ErrorReport.h"
#include "shell/TChromium.h"

// Connects a control's signal to a handler; whatever the handler raises is reported.
#define QM_BIND(sender, signal, handler) \
    connect(sender, signal, this, [this] { guarded([this] { handler(); }); })

void TForm1::connectSubsystems()
{
    QM_BIND(flog, &QPushButton::clicked, flogClick);
}

void TForm1::installSubsystemBrowserHandlers() {}

bool TForm1::filterSubsystemEvent(QObject *, QEvent *)
{
    return false;
}
