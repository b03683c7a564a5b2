/*
 * Chooses between software and GPU rendering for Qt Quick, with the reason for the log. decide()
 * follows the first source that settles it: the environment variable, then the deployment setting,
 * then the OpenGL renderer's name, so the probe's cost is paid only when the others are silent.
 * applyAtStart() must run before the first Qt Quick window is created, as the graphics API is
 * fixed from then on.
 */
#include "shell/RenderPath.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace renderpath {

bool isSoftwareRenderer(const QString &glRenderer)
{
    const QString r = glRenderer.toLower();
    // Searched within the name because drivers add details: "llvmpipe (256 bits)" matches the
    // first entry.
    for (const char *name : {"llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe"})
        if (r.contains(QLatin1String(name)))
            return true;
    return false;
}

Choice decide(const QString &qtQuickBackend, Setting setting, const std::function<QString()> &probeRenderer)
{
    if (!qtQuickBackend.isEmpty()) {
        // Qt's names for its software scene graph.
        const bool software = qtQuickBackend.compare(QLatin1String("software"), Qt::CaseInsensitive) == 0 ||
                              qtQuickBackend.compare(QLatin1String("softwarecontext"), Qt::CaseInsensitive) == 0;
        // Any backend name other than those two counts as Gpu.
        return {software ? Path::Software : Path::Gpu,
                QStringLiteral("imposé par QT_QUICK_BACKEND=%1").arg(qtQuickBackend)};
    }
    if (setting == Setting::Software)
        return {Path::Software, QStringLiteral("imposé par les paramètres de déploiement")};
    if (setting == Setting::Gpu)
        return {Path::Gpu, QStringLiteral("imposé par les paramètres de déploiement")};
    const QString renderer = probeRenderer ? probeRenderer() : QString();
    // Reached without a probe as well as when no context could be made: both fall back on
    // software.
    if (renderer.isEmpty())
        return {Path::Software, QStringLiteral("pas d'OpenGL")};
    return {isSoftwareRenderer(renderer) ? Path::Software : Path::Gpu, QStringLiteral("OpenGL : %1").arg(renderer)};
}

QString logText(const Choice &choice)
{
    return QStringLiteral("Affichage des pages : %1 (%2)")
        .arg(choice.path == Path::Software ? QStringLiteral("rendu logiciel") : QStringLiteral("processeur graphique"),
             choice.why);
}

namespace {
// One throwaway context: what the system's OpenGL says it renders with.
QString probeGlRenderer()
{
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface))
        return QString();
    const auto *text = reinterpret_cast<const char *>(context.functions()->glGetString(GL_RENDERER));
    // Copied into a QString while the context is still current, since the bytes belong to the
    // driver; glGetString() may also return null.
    const QString renderer = text ? QString::fromUtf8(text) : QString();
    context.doneCurrent();
    return renderer;
}
} // namespace

Choice applyAtStart(Setting setting)
{
    const Choice choice = decide(qEnvironmentVariable("QT_QUICK_BACKEND"), setting, probeGlRenderer);
    // With QT_QUICK_BACKEND set, Qt applies its own choice.
    if (choice.path == Path::Software && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return choice;
}

} // namespace renderpath
