// Binds the controls and browser events of every subsystem to their handlers.
#include "shell/TForm1.h"

#include "shell/ErrorReport.h"
#include "browser/TChromium.h"
#include "settings/TForm1_Theme.h"


// Only the catalogue and proxy page controls are bound directly here; the viewer and the pages
// bind their own in the two connect calls at the end.
void TForm1::connectSubsystems()
{
    QM_BIND(flog, &QPushButton::clicked, flogClick);
    // catalogue
    QM_BIND(ChargerCeCours, &QPushButton::clicked, ChargerCeCoursClick);
    QM_BIND(ListeDesCours, &QListWidget::itemDoubleClicked, ListeDesCoursDblClick);
    QM_BIND(Reessayer, &QPushButton::clicked, ReessayerClick);
    // proxy page
    QM_BIND(SpeedButton2, &QToolButton::clicked, runproxyClick);
    QM_BIND(Bokproxy, &QPushButton::clicked, BokproxyClick);
    QM_BIND(BcancelP, &QPushButton::clicked, BcancelPClick);
    connectViewer();
    connectPages();
    // The pointer is not kept, so nothing in this method can reach or delete the object
    // afterwards.
    new ThemeSetting(*this);
}

void TForm1::installSubsystemBrowserHandlers()
{
    installViewerBrowserHandlers();
    installPagesBrowserHandlers();
}

bool TForm1::filterSubsystemEvent(QObject *watched, QEvent *event)
{
    // The viewer's filter alone decides, and its answer goes back unchanged.
    return filterViewerEvent(watched, event);
}
