/*
 * Writes timed steps to standard error, either from direct step() calls or from browser signals.
 * followBrowsers waits for each browser's creation, and onFirst then listens to the loads of the
 * view that came with it, so followBrowsers must be called before the browsers are created.
 * Without the environment variable no signal is connected and nothing is printed.
 */
#include "shell/StartupTrace.h"

#include "browser/TChromium.h"

#include <QWebEngineView>
#include <cstdio>
#include <time.h>

namespace startuptrace {

namespace {
bool asked()
{
    // Read at the first call and kept: setting the variable later changes nothing.
    static const bool on = qEnvironmentVariableIsSet("QUILLMERE_REPORT_STARTUP");
    return on;
}

void onFirst(QWebEngineView *view, const char *started, const char *finished)
{
    QObject::connect(view, &QWebEngineView::loadStarted, view, [view, started] {
        // Pages of the "about" scheme do not count as a first load. The mark is a property of the
        // view, so later loads in the same view stay silent.
        if (view->url().scheme() != QLatin1String("about") && view->property("qmTraceStarted").isNull()) {
            view->setProperty("qmTraceStarted", true);
            step(started);
        }
    });
    if (!finished)
        return;
    QObject::connect(view, &QWebEngineView::loadFinished, view, [view, finished] {
        if (view->url().scheme() != QLatin1String("about") && view->property("qmTraceFinished").isNull()) {
            view->setProperty("qmTraceFinished", true);
            step(finished);
        }
    });
}
} // namespace

void step(const char *name)
{
    if (!asked())
        return;
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // 12 s and 345678000 ns print as 12.345678.
    fprintf(stderr, "quillmere-startup %.6f %s\n", double(t.tv_sec) + double(t.tv_nsec) / 1e9, name);
    fflush(stderr);
}

void followBrowsers(TChromium *course, TChromium *exam, TChromium *resources)
{
    if (!asked())
        return;
    const std::pair<TChromium *, const char *> browsers[] = {{course, "course browser created"},
                                                             {exam, "exam browser created"},
                                                             {resources, "resources browser created"}};
    for (const auto &[browser, created] : browsers) {
        // The captures copy the pointers, as the array is gone when the signal comes.
        QObject::connect(browser, &TChromium::browserCreated, browser, [browser = browser, created = created, course, exam] {
            step(created);
            auto *view = qobject_cast<QWebEngineView *>(browser->View());
            if (!view)
                return;
            if (browser == exam)
                onFirst(view, "exam page asked for (the course's reads done)", nullptr);
            if (browser == course)
                onFirst(view, "first slide asked for", "first slide loaded");
        });
    }
}

} // namespace startuptrace
