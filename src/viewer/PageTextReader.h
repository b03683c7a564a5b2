#pragma once
// A page course's text, read for the search where the course has no
// slide-text file: each page slide fetched once by the program's own client
// (at most MostAtOnce at a time, each request marked as a fetch ahead, as the
// browser's own fetches ahead are), its words put in the index, in memory
// only. Reads go on off the window's thread; the window hears of each page.
#include "common/ProxyData.h"
#include "course/HttpClient.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVector>
#include <functional>
#include <memory>

class CourseSearch;

class PageTextReader : public QObject {
public:
    static constexpr int MostAtOnce = 4;
    static constexpr int MaxPageBytes = 512 * 1024; // as much of a page as the pictures ahead read
    static constexpr int ReadTimeoutS = 20;

    struct Page {
        qint32 slide = 0;
        QString url;
        QString user;
        QString password;
    };

    PageTextReader(QObject *parent, const HttpOptions &options);
    // Waits for the reads under way (each bounded by ReadTimeoutS).
    ~PageTextReader() override;

    // Reads pages into index, in order; the reads of a course before stop.
    void start(const QVector<Page> &pages, const ProxyData &proxy, std::shared_ptr<CourseSearch> index);
    // The reads under way stop at their next page.
    void stop();

    // On the window's thread: a page read (its words in the index or not), of total.
    std::function<void(int done, int total)> onProgress;

private:
    struct Run;
    HttpOptions options_;
    QThreadPool pool_;
    std::shared_ptr<Run> run_;
};
