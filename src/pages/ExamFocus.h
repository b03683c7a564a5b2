#pragma once
// The kind of control in focus in each page of the exam browser, pop-ups
// included, as the pages' focus reports tell it (ExamKeyRule.h). The program's
// own view of the focus has the last word: a page widget taking typed text is
// a text field, whatever a page reports.
#include "pages/ExamKeyRule.h"

class ICefBrowser;
class TChromium;

namespace exam {

// Has every page of browser report its focus; call before its first page loads.
void watchFocus(TChromium *browser);
FocusedControl focusIn(const ICefBrowser *browser);

} // namespace exam
