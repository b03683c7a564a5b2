#pragma once
// Which keys reach the exam page and its pop-ups. The page is locked down:
// nothing can be typed, copied or looked up in it. F5 reloads it; Tab and
// Shift+Tab move through its fields and out of it; besides these, only the
// keys that operate the control in focus pass, without Ctrl or Alt: Space and
// the arrows on a radio button or a check box, Space and Enter on a button or
// a link. A text field (or anything else) gets nothing more.
#include "browser/CefTypes.h"

#include <QString>
#include <optional>

namespace exam {

enum class FocusedControl { Nothing, TextField, Choice, Button, Link, Other };

// Presses, releases and characters alike.
bool keyPasses(const TCefKeyEvent &key, FocusedControl focused);

// The script that reports, at each focus change in a page, the kind of control
// in focus: one console line, read back by focusReportFrom.
QString focusReportScript();
// The kind a console line reports; nothing for any other line.
std::optional<FocusedControl> focusReportFrom(const QString &consoleLine);

} // namespace exam
