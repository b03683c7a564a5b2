#pragma once
// The kind of control in focus in each page of the exam browser, pop-ups
// included, as the pages' focus reports tell it (ExamKeyRule.h). The program's
// own view of the focus has the last word: a page widget taking typed text is
// a text field, whatever a page reports.
//
// A report comes a moment after the input that moved the focus (a Tab, a
// button whose handler focuses a text area, a click). A key typed in that
// moment waits until the page has reported on every input before it, so that
// it is judged where it really lands; it waits at most a quarter of a second,
// when no report comes (a frame that runs no script), and is then judged on
// the last one.
#include "pages/ExamKeyRule.h"

class ICefBrowser;
class TChromium;

namespace exam {

constexpr int LongestKeyWaitMs = 250;

// Has every page of browser report its focus and refuse text by other ways
// than the keys; call before its first page loads.
void watchFocus(TChromium *browser);
FocusedControl focusIn(const ICefBrowser *browser);
// True while a page has not reported on every input gone to it (and not for longer than LongestKeyWaitMs).
bool mustWaitForFocus(const ICefBrowser *browser);

} // namespace exam
