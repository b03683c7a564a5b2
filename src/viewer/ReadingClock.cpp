/*
 * Holds one slide and its start time, and works out from the caller's time stamps whether and when
 * it counts.
 */
#include "viewer/ReadingClock.h"

#include <algorithm>

void ReadingClock::shown(int slide, qint64 nowMs)
{
    if (slide_ == slide)
        return;
    slide_ = slide;
    since_ = nowMs;
}

void ReadingClock::hidden()
{
    slide_.reset();
}

std::optional<int> ReadingClock::readAt(qint64 nowMs) const
{
    if (slide_ && nowMs - since_ >= ReadMs)
        return slide_;
    return std::nullopt;
}

std::optional<qint64> ReadingClock::msUntilRead(qint64 nowMs) const
{
    if (!slide_)
        return std::nullopt;
    // Shown at 1000, asked at 1800: 1500 - 800 leaves 700.
    return std::max<qint64>(0, ReadMs - (nowMs - since_));
}
