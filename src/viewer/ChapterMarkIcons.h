#pragma once
// The chapter tree's marks, drawn beside a chapter's text: a tick in a filled
// circle (done), a half-filled circle (started), an empty circle (not started).
#include "viewer/CourseProgress.h"

#include <QIcon>

namespace progress {
// Made once and shared; an empty icon for Mark::None.
const QIcon &markIcon(Mark mark);
} // namespace progress
