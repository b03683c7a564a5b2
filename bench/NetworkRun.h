#pragma once
// The outside run on a far and a silent content server
// (bench/outside/network_bench.py), and the figures it adds to the report.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace bench {

constexpr int kFarOneWayMs = 40; // an 80 ms round trip

struct NetworkRunInput {
    QString contentDir;
    int slides = 0;
    int moves = 0;
    int startups = 0;
    QString buildDir;
    QString user, password; // the content server's account, for the bare window
    // Writes deployment settings for a server on 127.0.0.1:port into dir; returns the file.
    std::function<QString(const QString &dir, quint16 port, const QString &caFile)> writeDeployment;
};

QJsonObject networkRun(const NetworkRunInput &in, QString &error);

// far_key_to_pixels_ratio (the viewer and the bare window, both behind a relay),
// far_start_round_trips (counted in the connection log) and
// silent_start_to_explanation_s into json; returns what makes the run fail.
QStringList reportNetwork(const QJsonObject &network, QJsonObject &json);

} // namespace bench
