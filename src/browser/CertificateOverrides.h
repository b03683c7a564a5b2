#pragma once
// The hosts whose certificate the browsers accepted only by an override (the
// deployment's own authority, CaFile). The engine keeps nothing in its cache
// from such a server, so fetching its slides ahead would only cost traffic.
#include <QString>

namespace certificateoverrides {

void noteAccepted(const QString &host);
bool accepted(const QString &host);

} // namespace certificateoverrides
