/*
 * Collects the graphics API of each Qt Quick window the application has and turns the answers into
 * one line on standard error. Control runs through two nested connections: a browser's creation
 * hooks its web view, and the end of a load in that view prints the line. reportOnceWhenAsked must
 * therefore run before the browsers are created, since a creation already signalled is not seen
 * again.
 */
#include "shell/SceneGraphReport.h"

#include "browser/TChromium.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QStringList>
#include <QWebEngineView>
#include <cstdio>
#include <memory>

namespace scenegraph {

namespace {
QString apiName(QSGRendererInterface::GraphicsApi api)
{
    switch (api) {
    case QSGRendererInterface::Software: return QStringLiteral("Software");
    case QSGRendererInterface::OpenVG: return QStringLiteral("OpenVG");
    case QSGRendererInterface::OpenGL: return QStringLiteral("OpenGL");
    case QSGRendererInterface::Direct3D11: return QStringLiteral("Direct3D11");
    case QSGRendererInterface::Vulkan: return QStringLiteral("Vulkan");
    case QSGRendererInterface::Metal: return QStringLiteral("Metal");
    case QSGRendererInterface::Null: return QStringLiteral("Null");
    // An API without a case above keeps its number, so the line still tells it from the others.
    default: return QStringLiteral("Unknown%1").arg(int(api));
    }
}
} // namespace

QString reportLine(const QList<QSGRendererInterface::GraphicsApi> &apis)
{
    // Software, Software, OpenGL gives "Software,OpenGL": two views on one API count once.
    QStringList names;
    for (const auto api : apis)
        if (!names.contains(apiName(api)))
            names << apiName(api);
    return QStringLiteral("quillmere-scene-graph %1")
        .arg(names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(",")));
}

QList<QSGRendererInterface::GraphicsApi> apisInUse()
{
    // A view's scene graph lives in an offscreen Qt Quick window; its renderer
    // interface answers from the backend that was made for it.
    QList<QSGRendererInterface::GraphicsApi> apis;
    // The list also holds plain widget windows; the cast leaves them out.
    for (QWindow *w : QGuiApplication::allWindows())
        if (auto *quick = qobject_cast<QQuickWindow *>(w))
            if (QSGRendererInterface *r = quick->rendererInterface())
                apis << r->graphicsApi();
    return apis;
}

void reportOnceWhenAsked(const QList<TChromium *> &browsers)
{
    if (!qEnvironmentVariableIsSet("QUILLMERE_REPORT_SCENE_GRAPH"))
        return;
    // Shared by the handlers of all the browsers and kept alive by them after this function
    // returns: the first load finished in one silences the others.
    auto done = std::make_shared<bool>(false);
    for (TChromium *browser : browsers) {
        QObject::connect(browser, &TChromium::browserCreated, browser, [browser, done] {
            auto *view = qobject_cast<QWebEngineView *>(browser->View());
            if (!view)
                return;
            QObject::connect(view, &QWebEngineView::loadFinished, view, [done] {
                if (*done)
                    return;
                *done = true;
                fprintf(stderr, "%s\n", qPrintable(reportLine(apisInUse())));
                fflush(stderr);
            });
        });
    }
}

} // namespace scenegraph
