#pragma once
// The page-loading texts of the status line ("Charge... N%"), applied at most
// every kIntervalMs, the latest text winning. A load that ends within that
// time leaves the line as it was, with no paint at all: each paint of the
// large window is costly and would hold up the very load it reports.
#include <QObject>
#include <QString>

class QLabel;
class QTimer;

class LoadingStatus : public QObject {
public:
    static constexpr int kIntervalMs = 100;

    explicit LoadingStatus(QLabel *line);
    // The newest loading text; shown when the interval ends.
    void report(const QString &text);
    // Another writer has just set the line: the loading text waiting is older, dropped.
    void drop();

private:
    QLabel *line_;
    QTimer *timer_;
    QString pending_;
};
