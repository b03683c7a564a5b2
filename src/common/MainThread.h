#pragma once
// The hand-over to the main thread: a handler answers its caller at once and
// queues the change it makes, so that changes keep the order they were asked in.
#include <QObject>
#include <functional>

// Runs fn on the main thread after the current event, keeping the order of calls.
void postToMainThread(QObject *context, std::function<void()> fn);
