#include "NetworkRun.h"

#include "FixtureServer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace bench {
namespace {

// The far server once more, trusted through the deployment's CaFile only (the
// company's own authority): its certificate names the content server alone,
// and the viewer's home has no NSS database (network_bench.py's CaFile run).
struct CaFileFarServer {
    FixtureServer server;
    NetworkFault relay;
    QString config;
};

bool startCaFileFarServer(const NetworkRunInput &in, const QString &dir, CaFileFarServer &s, QString &error)
{
    if (!s.server.start(in.contentDir, QStringLiteral("apprenant"), QStringLiteral("mot-de-passe"), {},
                        {QStringLiteral("--validators"), QStringLiteral("--cert"), qmfixture::contentOnlyCertFile(),
                         QStringLiteral("--key"), qmfixture::contentOnlyKeyFile()})) {
        error = s.server.errorString();
        return false;
    }
    if (!s.relay.startFarRelay(s.server.port(), kFarOneWayMs)) {
        error = s.relay.errorString();
        return false;
    }
    QDir().mkpath(dir);
    s.config = in.writeDeployment(dir, s.relay.port(), s.server.caFile());
    return true;
}

// The CaFile run's slide turn over the engine's best with the near server, beside the trusted one.
void reportCaFileFar(const QJsonObject &network, double nearBest, QJsonObject &json)
{
    const QJsonValue v = network.value(QStringLiteral("far_key_pixels_Images_cafile_ms"));
    const double ms = v.isDouble() && v.toDouble() > 0 ? v.toDouble() : std::numeric_limits<double>::quiet_NaN();
    const double ratio = ms / nearBest; // NaN when either is missing
    fprintf(stderr, "%-34s %12.1f %12.1f %8.2f  %s\n", "key to pixels, far server, CaFile", ms, nearBest, ratio,
            "ms (viewer far, CaFile only / engine's best near)");
    json["far_cafile_key_to_pixels_ms"] = ms;
    json["far_cafile_key_to_pixels_ratio"] = ratio;
}

} // namespace

QJsonObject networkRun(const NetworkRunInput &in, QString &error)
{
    QTemporaryDir dir;
    FixtureServer server;
    // Validators on the files, as nginx sends them.
    if (!server.start(in.contentDir, QStringLiteral("apprenant"), QStringLiteral("mot-de-passe"), {},
                      {QStringLiteral("--validators")})) {
        error = server.errorString();
        return {};
    }
    NetworkFault relay, silent;
    if (!relay.startFarRelay(server.port(), kFarOneWayMs) || !silent.startSilent()) {
        error = relay.errorString() + silent.errorString();
        return {};
    }
    QDir().mkpath(dir.filePath(QStringLiteral("far")));
    QDir().mkpath(dir.filePath(QStringLiteral("silent")));
    const QString far = in.writeDeployment(dir.filePath(QStringLiteral("far")), relay.port(), server.caFile());
    const QString quiet = in.writeDeployment(dir.filePath(QStringLiteral("silent")), silent.port(), server.caFile());
    CaFileFarServer caFileFar;
    if (!startCaFileFarServer(in, dir.filePath(QStringLiteral("far-cafile")), caFileFar, error))
        return {};
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(QM_SOURCE_DIR "/bench/outside/network_bench.py"), QStringLiteral("--viewer"),
                  in.buildDir + QStringLiteral("/quillmere"), QStringLiteral("--watcher"),
                  in.buildDir + QStringLiteral("/bench/quillmere-pixel-watch"), QStringLiteral("--config-far"), far,
                  QStringLiteral("--config-silent"), quiet, QStringLiteral("--delay-ms"),
                  QString::number(in.loadDelayMs), QStringLiteral("--slides"), QString::number(in.slides),
                  QStringLiteral("--moves"), QString::number(in.moves), QStringLiteral("--startups"),
                  QString::number(in.startups), QStringLiteral("--ca"), server.caFile(),
                  QStringLiteral("--config-far-cafile"), caFileFar.config});
    driver.waitForFinished(1800000);
    const QList<QByteArray> lines = driver.readAllStandardOutput().trimmed().split('\n');
    QJsonObject result = QJsonDocument::fromJson(lines.value(lines.size() - 1)).object();
    if (result.isEmpty())
        error = QStringLiteral("the network driver gave no result (exit %1)").arg(driver.exitCode());
    for (const QJsonValue &e : result.value(QStringLiteral("errors")).toArray())
        error += e.toString() + u'\n';
    result[QStringLiteral("silent_connections")] = silent.connections();
    return result;
}

void reportNetwork(const QJsonObject &network, const QJsonObject &outside, QJsonObject &json)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    auto ms = [](const QJsonObject &o, const char *key) {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isDouble() && v.toDouble() > 0 ? v.toDouble() : std::numeric_limits<double>::quiet_NaN();
    };
    // The engine's best with the near server: the faster bare window.
    const double nearBest = std::fmin(ms(outside, "key_pixels_Images_baseline_software_ms"),
                                      ms(outside, "key_pixels_Images_baseline_gpu_ms"));
    const double farKey = ms(network, "far_key_pixels_Images_viewer_ms");
    const double farStart = ms(network, "far_start_pixels_viewer_ms");
    const double nearStart = ms(outside, "start_pixels_viewer_ms");
    const double silent = ms(network, "silent_start_explanation_ms");
    const double roundTripMs = 2.0 * kFarOneWayMs;
    const double keyRatio = std::isnan(farKey) || std::isnan(nearBest) ? nan : farKey / nearBest;
    const double roundTrips = std::isnan(farStart) || std::isnan(nearStart) ? nan : (farStart - nearStart) / roundTripMs;
    fprintf(stderr, "-- far server (%d ms round trip) and silent server:\n", int(roundTripMs));
    fprintf(stderr, "%-34s %12.1f %12.1f %8.2f  %s\n", "key to pixels, far server", farKey, nearBest, keyRatio,
            "ms (viewer far / engine's best near)");
    fprintf(stderr, "%-34s %12.1f %12.1f %8.1f  %s\n", "start to pixels, far server", farStart, nearStart, roundTrips,
            "ms (far / near, viewer; ratio column: round trips)");
    fprintf(stderr, "%-34s %12.2f %12s %8s  %s\n", "silent server, start to explanation", silent / 1000.0, "", "",
            "s (default time-outs)");
    json["far_key_to_pixels_ms"] = farKey;
    json["far_start_to_pixels_ms"] = farStart;
    json["far_round_trip_ms"] = roundTripMs;
    json["far_key_to_pixels_ratio"] = keyRatio;
    json["far_start_round_trips"] = roundTrips;
    json["silent_start_to_explanation_s"] = silent / 1000.0;
    json["silent_connections"] = network.value(QStringLiteral("silent_connections"));
    reportCaFileFar(network, nearBest, json);
}

} // namespace bench
