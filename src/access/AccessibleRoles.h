#pragma once
// The roles the window shows a screen reader where Qt's own are misleading:
// a plain panel (QFrame) reaches the accessibility bus as a "frame", which
// screen readers take for a top-level window of its own (and ignore the focus
// inside it while that "window" is not active), and a top-level QWidget
// reaches it as a "filler". Here a panel is a panel, and the main window the
// one frame, named after its title.

// Call once the application object exists: the factory installed last is
// asked first, so these roles come before Qt's own widget roles. Calling it
// again does nothing.
void installAccessibleRoles();
