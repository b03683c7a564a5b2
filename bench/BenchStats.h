#pragma once
// Small statistics over measured durations.
#include <QList>
#include <algorithm>
#include <limits>

struct Sample {
    QList<double> values;

    void add(double v) { values << v; }
    double percentile(double p) const
    {
        if (values.isEmpty())
            return 0;
        QList<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const int index = qBound(0, int(p * (sorted.size() - 1) + 0.5), int(sorted.size()) - 1);
        return sorted[index];
    }
    double median() const { return percentile(0.5); }
    double p95() const { return percentile(0.95); }
};

// NaN when either figure is missing: the run then fails, it never shows a ratio of 0.
inline double ratio(double viewer, double baseline)
{
    return viewer > 0 && baseline > 0 ? viewer / baseline : std::numeric_limits<double>::quiet_NaN();
}
