#pragma once
// The one shape of the viewer's own fetches ahead: a link prefetch, in CORS
// mode and marked, so that the content server's credentials go with it and no
// redirect carries them off (ContentRequestInterceptor).
#include <QString>

namespace fetchahead {

// A script function, ahead(u): asks the page's engine to fetch u ahead into its
// memory cache. Put it at the start of a script run in a page's isolated world.
QString linkFunction();

} // namespace fetchahead
