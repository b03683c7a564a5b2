#pragma once
// The generated content the benchmark serves: a catalogue with a picture
// course and a page course of the same number of slides, each with a summary.
#include <QString>

namespace bench {
// Writes the content tree into root. Course names: "Images" and "Pages".
bool writeCourses(const QString &root, int slides);
} // namespace bench
