#pragma once
// The course settings file (section General): slide count and naming, and the
// course's six addresses.
#include "common/IniFile.h"
#include "course/CourseState.h"

#include <QString>

namespace coursesettings {

// Server path of a course's settings file: coursBase + "/" + name.
QString settingsServerPath(const QString &coursBase, const QString &name);

// The address rule of the six address keys: absent, empty or "1" gives empty; a value
// beginning with "http" (case-sensitive) is used unchanged; anything else is
// coursBase + "/" + value.
QString resolveAddress(const QString &value, const QString &coursBase);

// Reads section General into state, in this order: MaxSlides, MinSlide (integers,
// default 1; a value that is not one raises EConvertError and leaves what was read
// before it in state), DiapName, DiapExt (default "1"), AvecListeSlides := false,
// the six addresses by the rule above (joined to state.CoursBase), then
// AvecListeSlides := urlListeSlides is not empty; last, urlTextes by the same rule.
void applyCourseSettings(const IniFile &settings, CourseState &state);

// The window caption for a course ("Quill Mere - " + course, or the no-course text).
QString windowTitle(const QString &course);

} // namespace coursesettings
