/*
 * Shares one list of pages among a few pool threads. Each task takes the next index from the run's
 * atomic counter, fetches that page, indexes its words and posts the count to the window's thread.
 * Stopping only flags the run; its tasks keep it alive by shared pointer until they notice.
 */
#include "viewer/PageTextReader.h"

#include "common/MainThread.h"
#include "viewer/CourseSearch.h"
#include "viewer/PageText.h"

#include <atomic>

struct PageTextReader::Run {
    QVector<Page> pages;
    ProxyData proxy;
    std::shared_ptr<CourseSearch> index;
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::atomic<bool> stopped{false};
};

PageTextReader::PageTextReader(QObject *parent, const HttpOptions &options) : QObject(parent), options_(options)
{
    options_.headers << QByteArrayLiteral("Purpose: prefetch") << QByteArrayLiteral("Sec-Purpose: prefetch");
    options_.timeoutS = std::min(options_.timeoutS, ReadTimeoutS);
    pool_.setMaxThreadCount(MostAtOnce);
}

PageTextReader::~PageTextReader()
{
    // Flagged first, or the wait would last until the whole list is read.
    stop();
    pool_.waitForDone();
}

void PageTextReader::stop()
{
    if (run_)
        run_->stopped = true;
    run_.reset();
}

void PageTextReader::start(const QVector<Page> &pages, const ProxyData &proxy, std::shared_ptr<CourseSearch> index)
{
    stop();
    if (pages.isEmpty())
        return;
    auto run = std::make_shared<Run>();
    run->pages = pages;
    run->proxy = proxy;
    run->index = std::move(index);
    run_ = run;
    // The window's object outlives every task: its destructor waits for them.
    for (int i = 0; i < std::min(MostAtOnce, int(pages.size())); ++i) {
        pool_.start([run, this, options = options_] {
            HttpClient client(options); // one client a thread: its connections are its own
            // next++ hands each index to one task: with 6 pages, four tasks take 0 to 3 and the
            // first to finish takes 4.
            for (int at = run->next++; at < run->pages.size() && !run->stopped; at = run->next++) {
                const Page &page = run->pages.at(at);
                const HttpResult got = client.get(page.url, run->proxy, page.user, page.password, MaxPageBytes);
                // A page that arrives after the stop is neither indexed nor counted.
                if (run->stopped)
                    return;
                if (got.ok)
                    run->index->setWords(page.slide, pagetext::wordsOf(got.body));
                // Failed reads count too, so an unstopped run still reaches its total.
                const int done = ++run->done;
                const int total = int(run->pages.size());
                // The flag is tested again there, as a stop may come between the post and its run.
                postToMainThread(this, [this, run, done, total] {
                    if (!run->stopped && onProgress)
                        onProgress(done, total);
                });
            }
        });
    }
}
