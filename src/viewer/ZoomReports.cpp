/*
 * Keeps a running count that a waiter compares with one read earlier.
 */
#include "viewer/ZoomReports.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <atomic>

namespace viewer {
namespace {
std::atomic<quint64> reports{0};
}

void noteZoomReport()
{
    reports.fetch_add(1);
}

quint64 zoomReportCount()
{
    return reports.load();
}

bool waitForZoomReport(quint64 since, int maxMs)
{
    const QDeadlineTimer deadline(maxMs);
    // A report counted after the caller read `since` ends the wait at once, even with maxMs 0.
    while (reports.load() == since) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    }
    return true;
}

} // namespace viewer
