#pragma once
// Slides fetched ahead of the learner: once a slide has loaded, the course
// browser's engine fetches the next and the previous slide into its memory
// cache (link prefetch, which the server sees marked as a fetch ahead), so that
// a turn does not wait on the network. The fetch starts only after the shown
// slide's load has ended, so it never delays it. A slide already fetched in
// this course session is not asked again; a new course session empties the
// engine's memory cache, so a slide changed on the server shows fresh at the
// next course load. Nothing reaches the disk.
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class TChromium;

class SlidesAhead : public QObject {
public:
    // neighbours: the addresses of the slides next to the one shown, nearest first.
    SlidesAhead(TChromium *courseBrowser, std::function<QStringList()> neighbours);

    // A course session begins: forget what was fetched and empty the engine's cache.
    void courseLoaded();
    // A slide is being shown: it needs no fetch ahead any more.
    void slideRequested(const QString &url);

    // The script that asks the page's engine to fetch urls ahead.
    static QString prefetchScript(const QStringList &urls);

private:
    void fetchAhead();

    TChromium *browser_;
    std::function<QStringList()> neighbours_;
    QSet<QString> fetched_;
};
