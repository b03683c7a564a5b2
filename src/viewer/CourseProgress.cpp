/*
 * Turns the record of slides read into counts, French texts and chapter marks. The record's
 * figures all start from seenCount, which percent and catalogueDescription build on. chapterMarks
 * works apart from the record: it reads each chapter's first slide from the summary lines, infers
 * where the chapter ends from the next start, and counts the slides seen between. Nothing is
 * cached, so each call reflects the data it is given.
 */
#include "viewer/CourseProgress.h"

#include "common/TextRules.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace progress {

int Record::seenCount() const
{
    // The set holds only slides of the course (kept within its range on each load).
    return isKnown() ? int(std::min<qint64>(seen.countIn(0, INT_MAX), total)) : 0;
}

int Record::percent() const
{
    // The division rounds down: 39 of 40 gives 97, and 100 appears only once every slide has been
    // seen.
    return isKnown() ? int(qint64(seenCount()) * 100 / total) : 0;
}

QString countText(int seen, int total)
{
    return QStringLiteral("%1 / %2").arg(seen).arg(total);
}

QString catalogueDescription(const Record &record)
{
    if (!record.isKnown())
        return QString();
    // The bare percent sign before "des" is followed by a space, so arg() does not take it for a
    // placeholder.
    QString text = QStringLiteral("%1 % des diapositives vues (%2 sur %3)")
                       .arg(record.percent())
                       .arg(record.seenCount())
                       .arg(record.total);
    if (record.lastChange.isValid()) {
        const QDateTime local = record.lastChange.toLocalTime();
        text += QStringLiteral(", lu pour la dernière fois le %1 à %2")
                    .arg(local.toString(QStringLiteral("dd/MM/yyyy")), local.toString(QStringLiteral("HH:mm")));
    }
    return text;
}

QString counterName(int seen, int total)
{
    return QStringLiteral("diapositives vues : %1 sur %2").arg(seen).arg(total);
}

QString allSeenText()
{
    return QStringLiteral("Toutes les diapositives de ce cours ont été vues");
}

QString markText(Mark mark)
{
    switch (mark) {
    case Mark::Done: return QStringLiteral("terminé");
    case Mark::Started: return QStringLiteral("commencé");
    case Mark::NotStarted: return QStringLiteral("non commencé");
    case Mark::None: break;
    }
    return QString();
}

namespace {
// The chapter's first slide: what follows the value's last ";", when a number.
std::optional<int> chapterStart(const QString &line)
{
    // A value such as "Intro; 12" gives 12; without a semicolon, or with no number after the last
    // one, the chapter has no start.
    const QString value = qm::valuePart(line);
    const qsizetype semi = value.lastIndexOf(QLatin1Char(';'));
    if (semi < 0)
        return std::nullopt;
    bool ok = false;
    const int n = value.mid(semi + 1).trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}
} // namespace

std::vector<Mark> chapterMarks(const QStringList &summaryLines, int nodeCount, int firstSlide, int lastSlide,
                               const SeenSlides &seen)
{
    // starts keeps one entry per line, empty ones included, so that its index matches the node's;
    // sorted holds only the real numbers, for finding the next chapter.
    std::vector<std::optional<int>> starts;
    std::vector<int> sorted;
    // Stops at the shorter of the two, so nodes without a summary line keep Mark::None.
    for (int i = 0; i < nodeCount && i < summaryLines.size(); ++i) {
        starts.push_back(chapterStart(summaryLines.at(i)));
        if (starts.back())
            sorted.push_back(*starts.back());
    }
    std::sort(sorted.begin(), sorted.end());

    std::vector<Mark> marks(size_t(std::max(nodeCount, 0)), Mark::None);
    for (size_t i = 0; i < starts.size(); ++i) {
        if (!starts[i])
            continue;
        const int first = std::max(*starts[i], firstSlide);
        // upper_bound skips equal starts: with starts 1, 5, 5, 9 and last slide 12, both chapters
        // at 5 run to 8 and the one at 9 runs to 12. The search uses the unclipped start, as
        // sorted does.
        const auto next = std::upper_bound(sorted.begin(), sorted.end(), *starts[i]);
        const int last = std::min(next == sorted.end() ? lastSlide : *next - 1, lastSlide);
        if (first > last)
            continue; // outside the course
        const qint64 read = seen.countIn(first, last);
        // For slides 5 to 8, none read is NotStarted, all four is Done, and one to three is
        // Started.
        marks[i] = read == 0 ? Mark::NotStarted : read == qint64(last) - first + 1 ? Mark::Done : Mark::Started;
    }
    return marks;
}

} // namespace progress
