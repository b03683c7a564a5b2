#include "viewer/SlideFit.h"

#include "browser/TChromium.h"
#include "common/TextRules.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

namespace slidefit {
namespace {

// Runs as each document of the course browser's main frame is created; only a picture document and a PDF document are touched.
// The picture's size is the view's size times the zoom: with the engine's
// zoom the view holds fewer CSS pixels (100vw shrinks) while devicePixelRatio
// grows by the same factor, so the fitted picture grows with the zoom as any
// page would. The engine's picture document shrinks a large picture only and
// toggles it to its real size on a click: the style holds over both. The
// engine's light backdrop behind a picture, which fades in, would fill the
// margins beside a fitted one and hold the slide's last frame back: none.
// The PDF viewer fits its page to its own frame and does not follow the
// engine's zoom: its frame grows with the zoom instead (the same at 100 %,
// so fitting costs no frame), and the document scrolls.
QString fitScript(double screenScale)
{
    return QStringLiteral(R"((function () {
  var type = document.contentType || '';
  var fitted;
  if (type.indexOf('image/') === 0)
    fitted = 'img { display: block !important; margin: auto !important;' +
      ' width: calc(100vw * var(--quillmere-zoom, 1)) !important;' +
      ' height: calc(100vh * var(--quillmere-zoom, 1)) !important;' +
      ' max-width: none !important; max-height: none !important;' +
      ' object-fit: contain !important; image-rendering: auto !important; cursor: default !important;' +
      ' background: transparent !important; transition: none !important; }' +
      'html, body { margin: 0 !important; height: 100%; }';
  else if (type === 'application/pdf')
    fitted = 'embed { width: calc(100vw * var(--quillmere-zoom, 1)) !important;' +
      ' height: calc(100vh * var(--quillmere-zoom, 1)) !important; }' +
      'body { overflow: auto !important; }';
  else
    return;
  var screenScale = %1;
  function fit() {
    var root = document.documentElement;
    function zoom() {
      root.style.setProperty('--quillmere-zoom', String(window.devicePixelRatio / screenScale));
    }
    zoom();
    window.addEventListener('resize', zoom);
    var style = document.createElement('style');
    style.textContent = fitted;
    root.appendChild(style);
  }
  // A picture document has its root already; the PDF viewer's page builds it later.
  if (document.documentElement)
    fit();
  else
    document.addEventListener('DOMContentLoaded', fit);
})();)")
        .arg(screenScale);
}

// The engine's PDF viewer reads these from the address's fragment.
const QString pdfOpenParameters = QStringLiteral("#toolbar=0&navpanes=0&view=Fit");

} // namespace

void install(TChromium *courseBrowser)
{
    // In the page's own world, beside the program's globals: a world of its
    // own would cost each slide's document a script context of its own, and
    // the script touches nothing but a picture's or a PDF's document, which
    // run no script of their own.
    QObject::connect(courseBrowser, &TChromium::browserCreated, courseBrowser, [courseBrowser] {
        auto *view = qobject_cast<QWebEngineView *>(courseBrowser->View());
        if (!view)
            return;
        const QScreen *screen = QGuiApplication::primaryScreen();
        QWebEngineScript script;
        script.setName(QStringLiteral("quillmere-slide-fit"));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(fitScript(screen ? screen->devicePixelRatio() : 1.0));
        view->page()->scripts().insert(script);
    });
}

QString shownAddress(const QString &address)
{
    if (address.contains(u'#') || qm::asciiUpper(qm::extensionPart(address)) != QLatin1String(".PDF"))
        return address;
    return address + pdfOpenParameters;
}

} // namespace slidefit
