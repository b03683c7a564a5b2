#pragma once
// The course browser's zoom reports, counted so that the loader can wait for
// the next one instead of sleeping a fixed time.
#include <QtGlobal>

namespace viewer {

void noteZoomReport();
quint64 zoomReportCount();
// Waits, handling events but no input, until a report newer than `since`
// has arrived or maxMs have passed. True when it arrived.
bool waitForZoomReport(quint64 since, int maxMs);

} // namespace viewer
