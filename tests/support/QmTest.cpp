/*
 * Sets up the process for browser tests and tears the browser run time down; the setup must
 * precede the application object.
 */
#include "QmTest.h"

#include "browser/TCefApplication.h"

#include <unistd.h>

namespace qmtest {

void prepareEnvironment()
{
    // Chromium refuses to run as root with its sandbox on.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Values already set by the caller win.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                "--disable-gpu --disable-gpu-shader-disk-cache --host-resolver-rules=\"MAP * ~NOTFOUND, "
                "EXCLUDE localhost, EXCLUDE *.localhost, EXCLUDE 127.0.0.1\"");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "qt.webenginecontext.info=false");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void shutdown()
{
    DestroyGlobalCEFApp();
}

} // namespace qmtest
