// The program's entry point: start-up, the message loop, and the last steps.
#include "common/DeploymentSettings.h"
#include "common/ProxyData.h"
#include "access/AccessibleEventOrder.h"
#include "access/AccessibleRoles.h"
#include "shell/AppIdentity.h"
#include "access/AssistiveTechnology.h"
#include "shell/CommandLineHelp.h"
#include "shell/DeleteDirContents.h"
#include "shell/EarlierFiles.h"
#include "shell/ErrorReport.h"
#include "shell/RenderPath.h"
#include "browser/TCefApplication.h"
#include "browser/TChromium.h"
#include "shell/SceneGraphReport.h"
#include "shell/StartupPicture.h"
#include "shell/StartupTrace.h"
#include "shell/TForm1.h"
#include "shell/WorkingFolder.h"

#include <QDir>
#include <QIcon>
#include <QScreen>
#include <QWebEngineView>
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

// For outside measurements: with QUILLMERE_REPORT_LOADS set, one line on
// standard error each time the course browser's engine has finished a load.
static void reportCourseLoadsWhenAsked(TForm1 &form)
{
    if (!qEnvironmentVariableIsSet("QUILLMERE_REPORT_LOADS"))
        return;
    QObject::connect(form.BrowserCours, &TChromium::browserCreated, &form, [&form] {
        auto *view = qobject_cast<QWebEngineView *>(form.BrowserCours->View());
        if (!view)
            return;
        QObject::connect(view, &QWebEngineView::loadFinished, view, [view](bool ok) {
            fprintf(stderr, "quillmere-loaded %d %s\n", ok ? 1 : 0, qPrintable(view->url().toString()));
            fflush(stderr);
        });
    });
}

int main(int argc, char **argv)
{
    startuptrace::step("main");
    // --help and --version need no display, and start nothing graphical.
    QStringList early;
    for (int i = 1; i < argc; ++i)
        early << QString::fromLocal8Bit(argv[i]);
    if (const int status = commandline::answerEarly(early, stdout, stderr); status >= 0)
        return status;

    // Unit initialisation: the application object and the proxy settings.
    TCefApplication::prepareProcessEnvironment();
    QmApplication app(argc, argv);
    startuptrace::step("application");
    // In the first second, whatever the server does: the start-up's reads come before the window.
    startuppicture::show();
    installAccessibleRoles();
    installAccessibleEventOrder();
    enableWebAccessibilityForAssistiveTechnology();
    setApplicationIdentity();
    QApplication::setQuitOnLastWindowClosed(false);
    ProxyData proxy;

    // Qt's own French texts, so that standard buttons read "Oui" and "Non".
    QTranslator qtFrench;
    if (qtFrench.load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtFrench);

    const DeploymentSettings settings = DeploymentSettings::loadDefault();
    // After the settings, so that a relative QUILLMERE_CONFIG still names the file it named.
    QStringList args = QApplication::arguments().mid(1);
    QStringList adopted;
    workingfolder::enter(args, &adopted);
    // Before the first web view exists.
    const renderpath::Choice renderPath = renderpath::applyAtStart(settings.RenderPath);
    startuptrace::step("settings read, render path chosen");
    SetupGlobalCEFApp();
    GlobalCEFApp->CaFile = settings.CaFile;
    if (GlobalCEFApp->StartMainProcess()) {
        startuptrace::step("engine started");
        TForm1 form(settings, proxy, args);
        startuptrace::step("window created (the start-up's reads done)");
        startuptrace::followBrowsers(form.BrowserCours, form.BrowserExam, form.BrowserAutres);
        Form1 = &form;
        QObject::connect(&form, &TForm1::closed, &app, &QApplication::quit, Qt::QueuedConnection);
        if (!adopted.isEmpty()) // once: the home folder no longer holds them
            form.LogEvent(QString(), earlierfiles::adoptedText(QDir::homePath(), adopted));
        reportReadinessWhenAsked(form);
        reportCourseLoadsWhenAsked(form);
        form.LogEvent(QString(), renderpath::logText(renderPath)); // a detail-only line, as the adoption above
        scenegraph::reportOnceWhenAsked({form.BrowserCours, form.BrowserExam, form.BrowserAutres}); // what the views' scene graph really runs
        if (form.Closing) {
            startuppicture::close();
            form.close(); // a mandatory update ends the program before the window shows
        } else {
            form.move(form.screen()->availableGeometry().center() - form.rect().center());
            form.show();
            startuptrace::step("window shown");
            startuppicture::close();
        }
        if (!TForm1::FormClosed)
            QApplication::exec(); // until the window has closed, its browsers gone first
    }
    startuppicture::close();
    DestroyGlobalCEFApp();
    DeleteDirContents(QStringLiteral("cef/cache"));
    return 0;
}
