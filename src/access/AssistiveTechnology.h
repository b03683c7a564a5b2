#pragma once
// Screen readers on the desktop's accessibility bus (AT-SPI).

// When the bus reports an assistive technology at start, turns the engine's
// web-content accessibility on (it costs time on large pages, so it stays off
// otherwise). Call after the application object exists, before any browser.
void enableWebAccessibilityForAssistiveTechnology();

// Whether the engine puts web content on the bus (as decided above, or by
// the environment). Asking a page's accessible for its content turns it on.
bool webContentOnAccessibilityBus();
