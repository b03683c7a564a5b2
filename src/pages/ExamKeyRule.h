#pragma once
// Which keys reach the exam page and its pop-ups. The page is locked down:
// nothing can be typed, copied or looked up in it. F5 reloads it; Tab and
// Shift+Tab move through its fields and out of it; besides these, only the
// keys that operate the control in focus pass, without Ctrl or Alt: Space and
// the arrows on a radio button or a check box, Space and Enter on a button or
// a link, the arrows, Space and Enter on a drop-down list. A text field (or
// anything else) gets nothing more, and text that comes without a key (an
// input method's, a composed character) is never let in.
#include "browser/CefTypes.h"

#include <QString>
#include <optional>

namespace exam {

enum class FocusedControl { Nothing, TextField, Choice, Button, Link, List, Other };

// Presses, releases and characters alike.
bool keyPasses(const TCefKeyEvent &key, FocusedControl focused);

// The script that reports, in each frame of a page, the kind of control in
// focus at each focus change, and after each key or mouse button the frame
// sees: one console line, read back by focusReportFrom.
QString focusReportScript();

struct FocusReport {
    // Nothing when the focus is in a frame within, which reports for itself.
    std::optional<FocusedControl> focused;
    QString frame;      // the document that reports
    qint64 inputs = 0;  // the keys and mouse buttons (presses and releases) it has seen
};
// The report a console line carries; nothing for any other line.
std::optional<FocusReport> focusReportFrom(const QString &consoleLine);

// The script that turns away, in the page itself, whatever would put text in a
// field or take it out by another way than the keys filtered above (the menu's
// paste in a pop-up, a drop, an assistive tool's edit).
QString fieldGuardScript();

} // namespace exam
