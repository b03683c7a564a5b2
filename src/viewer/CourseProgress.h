#pragma once
// What the learner is shown of a course's progress: the chapter marks of the
// tree, the catalogue's "12 / 40" with its tool tip, the counter's accessible
// name. Plain values and texts; the window only puts them on its controls.
#include "viewer/SeenSlides.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace progress {

// One course's record, as the preference file keeps it.
struct Record {
    SeenSlides seen;
    int total = 0;        // slides in the course when last read (0: unknown)
    QDateTime lastChange; // when the seen slides last changed (invalid: never)

    bool isKnown() const { return total > 0; }
    int seenCount() const;
    int percent() const;
};

// "12 / 40"
QString countText(int seen, int total);
// "30 % des diapositives vues, lues pour la dernière fois le 17/12/2026 à 18:02"
QString catalogueDescription(const Record &record);
// "diapositives vues : 12 sur 40"
QString counterName(int seen, int total);
// Said on the status line when "next unseen" finds none.
QString allSeenText();

enum class Mark { None, NotStarted, Started, Done };
// "terminé", "commencé", "non commencé"; empty for None.
QString markText(Mark mark);

// The mark of every chapter of a summary: node i stands for line i; a chapter
// runs from its first slide to the slide before the next chapter's start, the
// last one to lastSlide. A line without a slide number gets None.
std::vector<Mark> chapterMarks(const QStringList &summaryLines, int nodeCount, int firstSlide, int lastSlide,
                               const SeenSlides &seen);

} // namespace progress
