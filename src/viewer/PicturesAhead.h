#pragma once
// The pictures of a page slide fetched ahead with the page: a script run in the
// shown slide's own isolated world (the page's scripts neither see nor change
// it) reads each neighbouring page, finds its pictures and asks the engine to
// prefetch them into its memory cache, as the page itself is. The page is read
// apart from its own prefetch ("no-store"), so that the engine's prefetched
// copy stays unused until the learner turns to it and is then shown without a
// round trip. Both the read and the pictures carry the prefetch header. A
// picture the shown slide has too is asked again ahead (a 304 where the server
// sends validators): the turn then shows it without asking the server.
//
// Only the content server's own origin is read or fetched, and only from one
// of its own pages: other hosts never get a request the learner did not make.
// Bounded: the first MaxPageBytes of a page are read, and at most
// MaxPicturesPerPage of its pictures fetched; the engine's memory cache, whose
// size the engine bounds, holds what comes.
#include <QString>
#include <QStringList>
#include <QUrl>

namespace picturesahead {

constexpr int MaxPicturesPerPage = 16;
constexpr int MaxPageBytes = 512 * 1024;

// True when url names a page slide (HTML) rather than a picture or a document.
bool isPageSlide(const QUrl &url);

// "https://host[:port]" as a page's script reads location.origin; empty for no origin.
QString originText(const QUrl &origin);

// The script that fetches the pictures of pages ahead. Does nothing in a page
// that is not of origin, nor for a page or a picture of another origin.
QString script(const QStringList &pages, const QString &origin);

} // namespace picturesahead
