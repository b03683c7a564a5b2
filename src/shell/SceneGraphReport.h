#pragma once
// What Qt Quick's scene graph really runs under the browsers' views, as the
// scene graph reports it: the render path's choice is only a request, and a
// view made before it, or a variable Qt reads, would paint another way.
#include <QList>
#include <QSGRendererInterface>
#include <QString>

class TChromium;

namespace scenegraph {

// "quillmere-scene-graph Software" (each graphics API in use once, in the order
// met, joined by commas; "none" when no view has a scene graph yet).
QString reportLine(const QList<QSGRendererInterface::GraphicsApi> &apis);

// The graphics APIs of the application's Qt Quick windows (the browsers' views).
QList<QSGRendererInterface::GraphicsApi> apisInUse();

// With QUILLMERE_REPORT_SCENE_GRAPH set: prints reportLine(apisInUse()) on
// standard error once, when the first of the browsers has finished a
// load (its view then has its scene graph). Not in log.txt: a log line shows in the
// status line, which then holds the course load's last words.
void reportOnceWhenAsked(const QList<TChromium *> &browsers);

} // namespace scenegraph
