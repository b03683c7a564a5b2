#pragma once
// Waiting for the browsers. The engine runs its own tasks on this thread, so
// a wait must let the event loop run freely: Qt Test's waits sleep between
// polls and slow every page load down to a crawl.
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

namespace qmtest {

template <typename Predicate> bool waitUntil(Predicate done, int timeoutMs = 15000)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QDeadlineTimer deadline(timeoutMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // Objects deleted later (closed windows) go now, as they would at the top level.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    poll.start(2);
    loop.exec();
    return done();
}

// Lets the event loop run for a while.
inline void pause(int ms)
{
    waitUntil([] { return false; }, ms);
}

} // namespace qmtest

// QTRY_COMPARE and QTRY_VERIFY for conditions that wait on the browsers.
#define QM_TRY_COMPARE(expr, expected)                                                                             \
    do {                                                                                                           \
        qmtest::waitUntil([&] { return (expr) == (expected); }, 20000);                                            \
        QCOMPARE(expr, expected);                                                                                  \
    } while (false)
#define QM_TRY_VERIFY(expr)                                                                                        \
    do {                                                                                                           \
        qmtest::waitUntil([&] { return bool(expr); }, 20000);                                                      \
        QVERIFY(expr);                                                                                             \
    } while (false)
