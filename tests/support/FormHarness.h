#pragma once
// A real main window for GUI tests: a temporary working folder, scripted
// dialogs, a recording desktop, the browser run time started once per process.
#include "RecordingDesktop.h"
#include "ScriptedDialogs.h"
#include "WorkDir.h"
#include "common/DeploymentSettings.h"
#include "common/ProxyData.h"
#include "shell/TForm1.h"

#include <QStringList>
#include <memory>

class TChromium;

class FormHarness {
public:
    explicit FormHarness(const DeploymentSettings &settings = DeploymentSettings(), const QStringList &args = {},
                         bool create = true);
    ~FormHarness();

    // Creates the window (runs FormCreate) when the constructor was told not to.
    TForm1 *create();
    // Shows the window and waits until the three browsers exist.
    bool showAndWaitForBrowsers(int timeoutMs = 20000);
    // The log's lines, without their time stamps.
    QStringList logEntries() const;
    QString logText() const;

    static void ensureRuntime();
    // Deployment settings that open the fixture server at https://content.localhost:PORT
    // with the given basic-authentication account: values enciphered under a fresh key,
    // the fixture's authority trusted, a short course-loading delay.
    static DeploymentSettings contentSettings(quint16 port, const QString &caFile, const QString &user,
                                              const QString &password, int courseLoadDelayMs = 200);
    // Waits for a browser's page to finish loading the given address (suffix match).
    static bool waitForUrl(TChromium *browser, const QString &suffix, int timeoutMs = 15000);
    // Runs a script in the browser's main frame and waits for its result.
    static QVariant evaluate(TChromium *browser, const QString &script, int timeoutMs = 10000);

    WorkDir workDir;
    ScriptedDialogs dialogs;
    RecordingDesktop desktop;
    DeploymentSettings settings;
    QStringList args;
    ProxyData proxy;
    TForm1 *form = nullptr;
};
