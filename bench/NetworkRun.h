#pragma once
// The outside run on a far and a silent content server
// (bench/outside/network_bench.py), and the figures it adds to the report.
#include <QJsonObject>
#include <QString>
#include <functional>

namespace bench {

constexpr int kFarOneWayMs = 40; // an 80 ms round trip

struct NetworkRunInput {
    QString contentDir;
    int slides = 0;
    int moves = 0;
    int startups = 0;
    int loadDelayMs = 0;
    QString buildDir;
    // Writes deployment settings for a server on 127.0.0.1:port into dir; returns the file.
    std::function<QString(const QString &dir, quint16 port, const QString &caFile)> writeDeployment;
};

QJsonObject networkRun(const NetworkRunInput &in, QString &error);

// far_key_to_pixels_ratio, far_start_round_trips and silent_start_to_explanation_s, from the
// network run and the near run's figures (outside: learner_bench.py's result).
void reportNetwork(const QJsonObject &network, const QJsonObject &outside, QJsonObject &json);

} // namespace bench
