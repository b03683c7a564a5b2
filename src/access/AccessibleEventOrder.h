#pragma once
// The order in which a screen reader hears of a page's text field taking the
// focus. The engine reports the field's caret before its focus; a screen
// reader that gets the caret first takes the field as the focus already, and
// then says nothing of the focus event (neither the field's name nor its
// role). A caret report from a field whose focus has not been reported yet is
// left out: the focus report that follows says where the caret is. And a
// page that takes the focus as a whole reports the focus inside it, where a
// screen reader can read on.

// Call once the application object exists. Calling it again does nothing.
void installAccessibleEventOrder();
