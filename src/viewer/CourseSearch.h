#pragma once
// The course's full-text index: every slide's words and titles, held in
// memory only (SQLite's FTS5 in a database in memory, with the Snowball French
// stemmer: docs/performance.md says why not Xapian), searched as the learner types.
//
// Text is folded (SearchFolding) before it is indexed and before a query is
// parsed, so case and accents never count; words are stemmed by the French
// stemmer ("abeilles" finds "abeille"); the query's last word is a prefix
// unless a space follows it; words in double quotes are a phrase. A query
// is read afresh every time: its results depend on its text and the index,
// never on the queries before it.
//
// Safe to use from any thread: the index is built off the window's thread
// while the window searches what is already in it.
#include <QMutex>
#include <QString>
#include <QVector>
#include <memory>

struct SlideText {
    qint32 slide = 0;
    QString title;   // the slide list's title of the slide
    QString chapter; // the chapter's title where the slide starts one, else empty
    QString words;   // the slide's own words (slide-text file or page text)
};

struct SearchHit {
    qint32 slide = 0;
    QString plain; // "12 · chapter title — … words around the match …"
    QString rich;  // the same as HTML, the matched words in bold
    QString mark;  // the first matched word of the slide's text as written there, for the page's find
};

class CourseSearch {
public:
    // Results shown at most for one query: the best ones.
    static constexpr int MostHits = 100;
    // Slides a course's index is given at a time (add), off the window's
    // thread: a search typed meanwhile waits for one batch at most.
    static constexpr int IndexBatch = 100;

    CourseSearch();
    ~CourseSearch();
    CourseSearch(const CourseSearch &) = delete;
    CourseSearch &operator=(const CourseSearch &) = delete;

    // Adds the slides or replaces those already there (a slide is its number).
    void add(const QVector<SlideText> &slides);
    // Gives a slide its words, keeping its titles.
    void setWords(qint32 slide, const QString &words);
    // The best slides for query, best first; empty for a query with fewer than
    // two letters or digits. A line's heading is the chapter the slide is in
    // (the last one started at or before it), else the slide's own title.
    QVector<SearchHit> search(const QString &query) const;

    // The words known for a slide (empty when none).
    QString wordsOf(qint32 slide) const;
    int slideCount() const;

private:
    struct Impl;
    mutable QMutex mutex_;
    std::unique_ptr<Impl> d;
};
