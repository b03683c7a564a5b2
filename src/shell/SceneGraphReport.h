#pragma once
// What Qt Quick's scene graph really runs under the browsers' views, as the
// scene graph reports it: the render path's choice is only a request, and a
// view made before it, or a variable Qt reads, would paint another way.
#include <QList>
#include <QSGRendererInterface>
#include <QString>

class TForm1;

namespace scenegraph {

// "Graphe de scène des pages : Software" (each graphics API in use once, in the
// order met; "aucun" when no view has a scene graph yet).
QString logText(const QList<QSGRendererInterface::GraphicsApi> &apis);

// The graphics APIs of the application's Qt Quick windows (the browsers' views).
QList<QSGRendererInterface::GraphicsApi> apisInUse();

// Writes logText(apisInUse()) to the log once, when the course browser has
// finished its first load (its view then has its scene graph).
void logOnceTheCourseViewHasLoaded(TForm1 &form);

} // namespace scenegraph
