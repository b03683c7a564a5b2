#pragma once
// How the browsers' views reach the screen, chosen once at start.
//
// A web view is a Qt Quick widget: on the OpenGL path the whole window is
// composed through OpenGL at every paint. Without a real GPU that is a
// software rasteriser, far slower than Qt Quick's software scene graph, where
// the views paint an image and Chromium draws its pages on the CPU.
#include "common/DeploymentSettings.h"

#include <QString>
#include <functional>

namespace renderpath {

enum class Path { Software, Gpu };

using Setting = RenderPathSetting;

struct Choice {
    Path path = Path::Software;
    QString why; // French, for the log: what decided
};

// True when an OpenGL renderer string names a software rasteriser.
bool isSoftwareRenderer(const QString &glRenderer);

// The decision. qtQuickBackend is QT_QUICK_BACKEND's value (Qt's own choice
// wins when it is set); probeRenderer answers GL_RENDERER, empty when no
// OpenGL context could be made, and is called only when needed.
Choice decide(const QString &qtQuickBackend, Setting setting, const std::function<QString()> &probeRenderer);

// The log line's detail for a choice.
QString logText(const Choice &choice);

// At start, after the application object and before the first web view:
// decides, applies the software scene graph when chosen, and keeps the choice.
Choice applyAtStart(Setting setting);

} // namespace renderpath
