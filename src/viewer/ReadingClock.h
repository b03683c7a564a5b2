#pragma once
// When a slide counts as read: it has stayed on screen, without a break, for
// at least ReadMs. Decided from time stamps only (milliseconds of a monotonic
// clock), so that a held key or a jump that passes a slide within less than
// that never counts it.
#include <QtGlobal>
#include <optional>

class ReadingClock {
public:
    static constexpr qint64 ReadMs = 1500;

    // `slide` is on screen from now. The same slide shown again keeps its start.
    void shown(int slide, qint64 nowMs);
    // Nothing is on screen from now (another tab in front, no course).
    void hidden();

    // The slide on screen that has been read by now.
    std::optional<int> readAt(qint64 nowMs) const;
    // How long until the slide on screen counts; empty when nothing is on screen.
    std::optional<qint64> msUntilRead(qint64 nowMs) const;

private:
    std::optional<int> slide_;
    qint64 since_ = 0;
};
