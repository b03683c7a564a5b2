#pragma once
// A slide fills the course view it is given.
//
// A picture is scaled, up or down, to the largest size that fits the view,
// centred, its proportions kept, smoothly: a style put into the engine's
// picture document as the document is created, so that its first frame is
// already fitted and no request is added. The learner's zoom applies on top
// (100 % fits the view). The page's address does not change.
//
// A PDF document opens with the engine viewer's open parameters: no toolbar,
// no page column, the page fitted to the view. The viewer does not follow the
// engine's zoom by itself: its frame grows with the zoom, and it fits its page
// to that frame.
//
// Pages (HTML) are left as their publisher made them.
#include <QString>

class TChromium;

namespace slidefit {

// Once, before the course browser is created; the script goes in as it is.
void install(TChromium *courseBrowser);

// The address a slide is loaded from: a PDF document's address gets the
// viewer's open parameters, unless it names a place in it already.
QString shownAddress(const QString &address);

} // namespace slidefit
