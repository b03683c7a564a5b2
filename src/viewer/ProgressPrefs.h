#pragma once
// A course's reading progress and place in the preference file, written while
// the learner reads (a second after a change), not only at close, so that a
// crash or a kill loses at most that second.
//
// Keys (course section): Vues, VuesTotal, VuesMaj, next to NumRendu and
// ZoomPct; [General] ActiveCours and RelPath say which course was open.
#include "settings/PreferenceStore.h"
#include "viewer/CourseProgress.h"

#include <QString>

class ProgressPrefs {
public:
    explicit ProgressPrefs(PreferenceStore &store) : store_(store) {}

    // The course's record; an empty one when the file or the keys are missing
    // (a file of an earlier version: nothing seen yet).
    progress::Record read(const QString &course);

    // Where the learner is in the course that is open.
    struct Place {
        QString course;
        QString relPath;
        int slide = 0;
        double zoomPct = 0;
    };
    // The place and the course's record in one replacement of the file; true when it is on the disk.
    bool save(const Place &place, const progress::Record &record);
    // The record of a course only (a course not open: its progress cleared).
    bool saveRecord(const QString &course, const progress::Record &record);

private:
    void writeRecord(const QString &course, const progress::Record &record);

    PreferenceStore &store_;
};
