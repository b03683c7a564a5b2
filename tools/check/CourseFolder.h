#pragma once
// A course's folder on the publisher's disk, read as the viewer reads the
// course on the server: its settings file (section General), its slide range
// and each slide's file (fixed names or the slide list), and where the
// slide-text file goes (the urlTextes key, or textes.txt beside the settings).
#include <QMap>
#include <QString>

namespace qmcheck {

struct CourseFolder {
    QString folder;       // absolute, cleaned
    QString settingsFile; // absolute
    int firstSlide = 1;
    int lastSlide = 1;
    // Slide number -> its file on disk (absolute), for every slide of the range
    // whose page lies in the folder tree; the others are in notOnDisk.
    QMap<int, QString> slideFiles;
    QMap<int, QString> notOnDisk; // slide -> why its words cannot be read here
    QString textsFile;            // absolute path of the slide-text file
    bool textsNamed = false;      // false: urlTextes names none, the default name is used
};

// The name of the slide-text file when the settings name none.
inline constexpr const char *kDefaultTextsName = "textes.txt";
// More slides than this is taken for a typing slip in MaxSlides.
inline constexpr int kMaxToolSlides = 20000;

// Reads the course at path: a course folder holding one settings file, or the
// settings file itself. False with *error (French) when it cannot be read.
bool openCourseFolder(const QString &path, CourseFolder &out, QString *error);

} // namespace qmcheck
