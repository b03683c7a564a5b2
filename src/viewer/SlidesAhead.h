#pragma once
// Slides fetched ahead of the learner: once a slide has loaded, the course
// browser's engine fetches the next and the previous slide into its memory
// cache (link prefetch, which the server sees marked as a fetch ahead), so that
// a turn does not wait on the network. A neighbour that is a page of the
// content server brings its pictures too (PicturesAhead). The fetch starts only after the shown
// slide's load has ended, so it never delays it. A slide already fetched in
// this course session is not asked again. The first time a slide shows in a
// course session without having been fetched ahead in it, the engine checks
// its copy with the server (a 304 when unchanged), so a slide changed on the
// server shows fresh at the next course load. Nothing reaches the disk: the
// profile's cache lives in memory.
//
// A server whose certificate the browsers accepted only by an override gets
// no fetch ahead: the engine caches nothing from it.
//
// Emptying the engine's cache at each course load instead (clearHttpCache)
// held up the pages loaded right after it, on this engine.
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class TChromium;

class SlidesAhead : public QObject {
public:
    // neighbours: the addresses of the slides next to the one shown, nearest first;
    // contentOrigin: the content server's origin, the only one pictures come from.
    SlidesAhead(TChromium *courseBrowser, std::function<QStringList()> neighbours,
                std::function<QUrl()> contentOrigin);

    // A course session begins: forget what was fetched.
    void courseLoaded();
    // True when url has not been shown nor fetched ahead in this course session:
    // the engine's copy, if any, must be checked with the server.
    bool needsCheck(const QString &url) const;
    // A slide is being shown: it needs no fetch ahead any more.
    void slideRequested(const QString &url);

    // The script that asks the page's engine to fetch urls ahead (run, with the
    // pictures' script, in the shown page's isolated world).
    static QString prefetchScript(const QStringList &urls);

private:
    void fetchAhead();

    TChromium *browser_;
    std::function<QStringList()> neighbours_;
    std::function<QUrl()> contentOrigin_;
    QSet<QString> fetched_;
};
