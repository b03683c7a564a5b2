#pragma once
// The slides of one course that the learner has read, kept as ranges so that
// even a long course read in a scattered order stays a short line in the
// preference file: "1-12,15,20-22".
#include <QString>
#include <QtGlobal>
#include <map>
#include <optional>

class SeenSlides {
public:
    // Reads the stored form. Parts that are not a number or a range of
    // numbers (first <= last, both >= 0) are skipped; an empty text is
    // nothing seen.
    static SeenSlides fromText(const QString &text);
    // The stored form: ascending, ranges merged, "" when nothing is seen.
    QString toText() const;

    // True when the slide was not seen before.
    bool add(int slide);
    bool contains(int slide) const;
    bool isEmpty() const { return ranges_.empty(); }
    void clear() { ranges_.clear(); }

    // How many slides of first..last were seen.
    qint64 countIn(int first, int last) const;
    // Drops every slide outside first..last (a course that has shrunk); true when some went.
    bool keepWithin(int first, int last);

    // The first unseen slide after `from`, going round from last back to
    // first and ending at `from` itself; empty when all of first..last are seen.
    std::optional<int> nextUnseen(int from, int first, int last) const;

    bool operator==(const SeenSlides &other) const { return ranges_ == other.ranges_; }

private:
    // Range start -> range end (inclusive); ranges neither overlap nor touch.
    std::map<int, int> ranges_;
    void addRange(int first, int last);
    // The range holding slide, or end().
    std::map<int, int>::const_iterator rangeHolding(int slide) const;
};
