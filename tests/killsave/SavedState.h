#pragma once
// The learner's state that the kill test's saver writes at its step n: every
// value differs from one step to the next, so a file that mixes two steps, or
// holds only part of one, shows.
#include "common/ProxyData.h"
#include "course/CourseState.h"
#include "viewer/CourseProgress.h"

#include <QString>

namespace killsave {

const QString Course = QStringLiteral("Cours");

inline void stateAt(int n, CourseState &state, ProxyData &proxy, int &treeWidth)
{
    state.ActiveCours = Course;
    state.RelPath = QStringLiteral("/dossier/%1").arg(n);
    state.NumDiapo = n;
    state.ZoomActuel = 100 + n % 50;
    treeWidth = 200 + n % 100;
    proxy.Host = QStringLiteral("proxy-%1.example").arg(n);
    proxy.Port = quint16(1000 + n % 60000);
    proxy.UserName = QStringLiteral("user-%1").arg(n);
    proxy.Password = QStringLiteral("pw-%1").arg(n);
}

// The slides read at step n: scattered over a long course, one more each step,
// so that the ranges both grow and merge.
inline progress::Record progressAt(int n)
{
    progress::Record record;
    record.total = 1000;
    for (int k = 0; k <= n; ++k)
        record.seen.add(1 + (k * 7) % 1000);
    record.lastChange = QDateTime::fromSecsSinceEpoch(1'800'000'000 + n, Qt::UTC);
    return record;
}

} // namespace killsave
