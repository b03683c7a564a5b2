// The program's entry point: start-up, the message loop, and the last steps.
#include "common/DeploymentSettings.h"
#include "common/ProxyData.h"
#include "shell/AppIdentity.h"
#include "shell/DeleteDirContents.h"
#include "shell/ErrorReport.h"
#include "shell/TCefApplication.h"
#include "shell/TChromium.h"
#include "shell/TForm1.h"

#include <QIcon>
#include <QScreen>
#include <cstdio>
#include <QLibraryInfo>
#include <QTranslator>

// For start-up measurements: with QUILLMERE_REPORT_READY set, one line on
// standard error once the three browsers exist (the catalogue is listed before).
static void reportReadinessWhenAsked(TForm1 &form)
{
    if (!qEnvironmentVariableIsSet("QUILLMERE_REPORT_READY"))
        return;
    for (TChromium *b : {form.BrowserCours, form.BrowserExam, form.BrowserAutres}) {
        QObject::connect(b, &TChromium::browserCreated, &form, [&form] {
            if (form.BrowserCours->Initialized() && form.BrowserExam->Initialized() && form.BrowserAutres->Initialized())
                fprintf(stderr, "quillmere-ready\n");
        });
    }
}

int main(int argc, char **argv)
{
    // Unit initialisation: the application object and the proxy settings.
    TCefApplication::prepareProcessEnvironment();
    QmApplication app(argc, argv);
    setApplicationIdentity();
    QApplication::setQuitOnLastWindowClosed(false);
    ProxyData proxy;

    // Qt's own French texts, so that standard buttons read "Oui" and "Non".
    QTranslator qtFrench;
    if (qtFrench.load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtFrench);

    const DeploymentSettings settings = DeploymentSettings::loadDefault();
    SetupGlobalCEFApp();
    if (GlobalCEFApp->StartMainProcess()) {
        QStringList args = QApplication::arguments();
        args.removeFirst();
        TForm1 form(settings, proxy, args);
        Form1 = &form;
        QObject::connect(&form, &TForm1::closed, &app, &QApplication::quit, Qt::QueuedConnection);
        reportReadinessWhenAsked(form);
        if (form.Closing) {
            form.close(); // a mandatory update ends the program before the window shows
        } else {
            form.move(form.screen()->availableGeometry().center() - form.rect().center());
            form.show();
            QApplication::exec();
        }
    }
    DestroyGlobalCEFApp();
    DeleteDirContents(QStringLiteral("cef/cache"));
    return 0;
}
