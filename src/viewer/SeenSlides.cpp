/*
 * Keeps a set of slide numbers as a sorted map of inclusive ranges, and answers membership, counts
 * and the next gap from it. Parsed text and single additions both go through addRange, which
 * merges so that ranges neither overlap nor touch. The lookups rely on that: one range at most can
 * hold a slide, and the number just after a range's end is unseen.
 */
#include "viewer/SeenSlides.h"

#include <QStringList>
#include <algorithm>
#include <climits>

namespace {
bool readNumber(const QString &text, int &value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < 0)
        return false;
    value = v;
    return true;
}
} // namespace

SeenSlides SeenSlides::fromText(const QString &text)
{
    SeenSlides seen;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const qsizetype dash = part.indexOf(QLatin1Char('-'));
        int first = 0;
        int last = 0;
        if (dash < 0) {
            if (!readNumber(part, first))
                continue;
            last = first;
        } else if (!readNumber(part.left(dash), first) || !readNumber(part.mid(dash + 1), last) || last < first) {
            // "-5" has its dash at 0, so its empty left side fails to parse; "7-3" is dropped as
            // reversed.
            continue;
        }
        seen.addRange(first, last);
    }
    return seen;
}

QString SeenSlides::toText() const
{
    QStringList parts;
    for (const auto &[first, last] : ranges_)
        parts << (first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last));
    return parts.join(QLatin1Char(','));
}

std::map<int, int>::const_iterator SeenSlides::rangeHolding(int slide) const
{
    // upper_bound gives the first range starting after slide, so only the one before it can hold
    // it. With 1-12 and 15-15, slide 13 finds 1-12, which ends too early.
    auto it = ranges_.upper_bound(slide);
    if (it == ranges_.begin())
        return ranges_.end();
    --it;
    return it->second >= slide ? it : ranges_.end();
}

bool SeenSlides::contains(int slide) const
{
    return rangeHolding(slide) != ranges_.end();
}

void SeenSlides::addRange(int first, int last)
{
    // Merge with every range that overlaps or touches first..last.
    auto it = ranges_.upper_bound(first);
    if (it != ranges_.begin()) {
        auto before = std::prev(it);
        // 64 bits, since an end of INT_MAX plus one would overflow an int.
        if (qint64(before->second) + 1 >= first)
            it = before;
    }
    // With 1-3 and 5-7 stored, adding 4 absorbs both, as each touches it, and leaves 1-7.
    while (it != ranges_.end() && qint64(it->first) <= qint64(last) + 1) {
        first = std::min(first, it->first);
        last = std::max(last, it->second);
        it = ranges_.erase(it);
    }
    ranges_.emplace(first, last);
}

bool SeenSlides::add(int slide)
{
    if (slide < 0 || contains(slide))
        return false;
    addRange(slide, slide);
    return true;
}

qint64 SeenSlides::countIn(int first, int last) const
{
    qint64 count = 0;
    for (const auto &[a, b] : ranges_) {
        const int lo = std::max(a, first);
        const int hi = std::min(b, last);
        if (lo <= hi)
            count += qint64(hi) - lo + 1;
    }
    return count;
}

bool SeenSlides::keepWithin(int first, int last)
{
    std::map<int, int> kept;
    for (const auto &[a, b] : ranges_) {
        const int lo = std::max(a, first);
        const int hi = std::min(b, last);
        if (lo <= hi)
            kept.emplace(lo, hi);
    }
    // Compared before the move, which gives up kept's contents.
    const bool changed = kept != ranges_;
    ranges_ = std::move(kept);
    return changed;
}

std::optional<int> SeenSlides::nextUnseen(int from, int first, int last) const
{
    if (last < first)
        return std::nullopt;
    from = std::clamp(from, first, last);
    // The first unseen slide at or after `start`, up to last.
    auto unseenFrom = [this, last](int start) -> std::optional<int> {
        int s = start;
        while (s <= last) {
            const auto it = rangeHolding(s);
            if (it == ranges_.end())
                return s;
            // Stopping here also keeps the step past the range's end from overflowing.
            if (it->second >= last)
                return std::nullopt;
            s = it->second + 1;
        }
        return std::nullopt;
    };
    if (from < last)
        if (const std::optional<int> after = unseenFrom(from + 1))
            return after;
    // With 1-3 and 5 seen of 1..5, from 5 wraps to 1, jumps past 3 and returns 4.
    if (const std::optional<int> round = unseenFrom(first); round && *round <= from)
        return round;
    return std::nullopt;
}
