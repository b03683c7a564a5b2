/*
 * Runs an outside Python driver against a far and a silent server, and turns the JSON it prints
 * into report figures and failure messages. networkRun starts the server, puts relays in front of
 * it, writes a deployment for each case, waits for the driver and adds the relays' own connection
 * counts to its result. reportNetwork takes that object afterwards, reads missing figures as NaN,
 * prints the table, fills the report's JSON and collects the failures. The servers and relays are
 * locals of networkRun, so they last as long as the driver needs them.
 */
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
    // The relay is declared after the server it forwards to, so it is destroyed before it.
    FixtureServer server;
    NetworkFault relay;
    QString config;
};

// The order of the steps is fixed by the ports: the relay needs the port of a started server, and
// the deployment is written for the relay's port, so that the viewer's traffic meets the delay. On
// failure error is set and config stays empty.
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

// The CaFile run's slide turn over the bare window's on the far server (trusted
// through the engine's own store), beside the trusted one; a missing sample fails.
void reportCaFileFar(const QJsonObject &network, double bareFar, QJsonObject &json, QStringList &failures)
{
    const QJsonValue v = network.value(QStringLiteral("far_key_pixels_Images_cafile_ms"));
    // Zero, a negative number and a value that is not a number all count as missing, since a real
    // slide turn takes some time.
    const double ms = v.isDouble() && v.toDouble() > 0 ? v.toDouble() : std::numeric_limits<double>::quiet_NaN();
    const double ratio = ms / bareFar; // NaN when either is missing
    fprintf(stderr, "%-34s %12.1f %12.1f %8.2f  %s\n", "key to pixels, far server, CaFile", ms, bareFar, ratio,
            "ms (viewer far, CaFile only / bare window far)");
    json["far_cafile_key_to_pixels_ms"] = ms;
    json["far_cafile_key_to_pixels_ratio"] = ratio;
    // Testing the ratio covers both figures, because a NaN on either side of the division carries
    // through. The caller passes bareFar as a positive number or NaN, so the division never meets
    // a zero.
    if (!std::isfinite(ratio))
        failures << QStringLiteral("the far CaFile run gave no slide turn (%1 ms)").arg(ms);
}

} // namespace

namespace {

// Keeps a missing figure apart from a measured zero: an absent key or a value of another type
// gives NaN, while 0 comes back as 0. The checks below depend on that difference.
double number(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    return v.isDouble() ? v.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

// A program that went straight to the server, not through its relay, measured
// the near server: each relay must have carried connections.
void checkRelaysUsed(const QJsonObject &network, QStringList &failures)
{
    for (const char *side : {"viewer", "baseline"}) {
        const double count = number(network, QStringLiteral("relay_connections_%1").arg(QLatin1String(side)));
        // Written as a negated comparison because NaN >= 1 is false: a missing count then fails
        // just as a count of 0 does. The simpler count < 1 would let NaN pass.
        if (!(count >= 1))
            failures << QStringLiteral("the far %1 made no connection through its relay (%2): its figures are not the "
                                       "far server's")
                            .arg(QLatin1String(side))
                            .arg(count);
    }
}

// A deployment that fails at once (a refused connection, a name that does not
// resolve) would show its explanation sooner than a silent server allows:
// every silent start must have waited on a connection to the silent server.
void checkSilentWaited(const QJsonObject &network, QStringList &failures)
{
    const double connections = number(network, QStringLiteral("silent_connections"));
    const double starts = number(network, QStringLiteral("silent_starts"));
    // Both halves are negated so that a missing figure fails. Three starts with two connections
    // fail, three starts with four pass. The first half is needed because no starts and no
    // connections would otherwise satisfy 0 >= 0.
    if (!(starts >= 1) || !(connections >= starts))
        failures << QStringLiteral("the silent server took %1 connection(s) for %2 start(s): a start did not wait on it")
                        .arg(connections)
                        .arg(starts);
}

// The round trips of the far start, counted in the connection log by the driver.
void checkRoundTrips(double roundTrips, QStringList &failures)
{
    // Zero round trips are accepted here; only a missing, infinite or negative figure fails.
    if (!std::isfinite(roundTrips) || roundTrips < 0)
        failures << QStringLiteral("far_start_round_trips is missing or negative (%1)").arg(roundTrips);
}

} // namespace

QJsonObject networkRun(const NetworkRunInput &in, QString &error)
{
    // Declared first, so the directory with the deployments and the connection log is removed
    // last, after the driver and the servers that use it are gone.
    QTemporaryDir dir;
    const QString connectionLog = dir.filePath(QStringLiteral("connections.txt"));
    FixtureServer server;
    // Validators on the files, as nginx sends them.
    if (!server.start(in.contentDir, in.user, in.password, {},
                      {QStringLiteral("--validators"), QStringLiteral("--connection-log"), connectionLog})) {
        error = server.errorString();
        return {};
    }
    // One relay for each side, so that each side's connection count tells that it went through.
    NetworkFault viewerRelay, bareRelay, silent;
    // The chain stops at the first relay that does not start, so the message joins the error
    // strings of the three without working out which one failed.
    if (!viewerRelay.startFarRelay(server.port(), kFarOneWayMs) || !bareRelay.startFarRelay(server.port(), kFarOneWayMs)
        || !silent.startSilent()) {
        error = viewerRelay.errorString() + bareRelay.errorString() + silent.errorString();
        return {};
    }
    QDir().mkpath(dir.filePath(QStringLiteral("far")));
    QDir().mkpath(dir.filePath(QStringLiteral("silent")));
    // Each deployment names a relay's port, not the server's own. The silent one gets the same CA
    // file, so the two differ only in their folder and in the port they reach.
    const QString far = in.writeDeployment(dir.filePath(QStringLiteral("far")), viewerRelay.port(), server.caFile());
    const QString quiet = in.writeDeployment(dir.filePath(QStringLiteral("silent")), silent.port(), server.caFile());
    CaFileFarServer caFileFar;
    if (!startCaFileFarServer(in, dir.filePath(QStringLiteral("far-cafile")), caFileFar, error))
        return {};
    QProcess driver;
    // The driver's standard error goes straight to the console, which leaves its standard output
    // free for the JSON result read below.
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The viewer reaches its relay through the deployment files, while the bare window is given
    // its relay as an address. The round trip passed on is twice the one-way delay, 2 * 40 = 80
    // ms.
    driver.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(QM_SOURCE_DIR "/bench/outside/network_bench.py"), QStringLiteral("--viewer"),
                  in.buildDir + QStringLiteral("/quillmere"), QStringLiteral("--baseline"),
                  in.buildDir + QStringLiteral("/bench/quillmere-bench-baseline"), QStringLiteral("--watcher"),
                  in.buildDir + QStringLiteral("/bench/quillmere-pixel-watch"), QStringLiteral("--config-far"), far,
                  QStringLiteral("--config-silent"), quiet, QStringLiteral("--bare-origin"),
                  QStringLiteral("https://content.localhost:%1").arg(bareRelay.port()),
                  QStringLiteral("--user"), in.user, QStringLiteral("--password"), in.password,
                  QStringLiteral("--connection-log"), connectionLog, QStringLiteral("--round-trip-ms"),
                  QString::number(2 * kFarOneWayMs), QStringLiteral("--slides"), QString::number(in.slides),
                  QStringLiteral("--moves"), QString::number(in.moves), QStringLiteral("--startups"),
                  QString::number(in.startups), QStringLiteral("--ca"), server.caFile(),
                  QStringLiteral("--config-far-cafile"), caFileFar.config});
    // Blocks for at most 30 minutes (1,800,000 ms), in place of QProcess's default of 30 seconds.
    driver.waitForFinished(1800000);
    const QList<QByteArray> lines = driver.readAllStandardOutput().trimmed().split('\n');
    // Only the last line is parsed, so the driver may print other lines before its result. With no
    // output at all, split still gives one empty item, which parses to an empty object.
    QJsonObject result = QJsonDocument::fromJson(lines.value(lines.size() - 1)).object();
    // This test must come before the connection counts are added below, as the object is never
    // empty after that.
    if (result.isEmpty())
        error = QStringLiteral("the network driver gave no result (exit %1)").arg(driver.exitCode());
    // Errors the driver reports itself are appended one a line, and the figures it did obtain are
    // still returned with them.
    for (const QJsonValue &e : result.value(QStringLiteral("errors")).toArray())
        error += e.toString() + u'\n';
    // The counts are read once the wait for the driver is over, so that they take in the
    // connections of the whole run.
    result[QStringLiteral("silent_connections")] = silent.connections();
    result[QStringLiteral("relay_connections_viewer")] = viewerRelay.connections();
    result[QStringLiteral("relay_connections_baseline")] = bareRelay.connections();
    return result;
}

QStringList reportNetwork(const QJsonObject &network, QJsonObject &json)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Stricter than number: a duration of 0 also becomes NaN. Round trips and file counts are read
    // with number instead, because zero is a value to keep there.
    auto ms = [](const QJsonObject &o, const char *key) {
        const double v = number(o, QLatin1String(key));
        return v > 0 ? v : std::numeric_limits<double>::quiet_NaN();
    };
    const double farKey = ms(network, "far_key_pixels_Images_viewer_ms");
    const double farKeyBare = ms(network, "far_key_pixels_Images_baseline_ms");
    const double farStart = ms(network, "far_start_pixels_viewer_ms");
    const double roundTrips = number(network, QStringLiteral("far_start_round_trips"));
    const double files = number(network, QStringLiteral("far_start_files"));
    const double silent = ms(network, "silent_start_explanation_ms");
    const double roundTripMs = 2.0 * kFarOneWayMs;
    const double keyRatio = std::isnan(farKey) || std::isnan(farKeyBare) ? nan : farKey / farKeyBare;
    fprintf(stderr, "-- far server (%d ms round trip) and silent server:\n", int(roundTripMs));
    fprintf(stderr, "%-34s %12.1f %12.1f %8.2f  %s\n", "key to pixels, far server", farKey, farKeyBare, keyRatio,
            "ms (viewer / bare window, both behind a relay)");
    fprintf(stderr, "%-34s %12.1f %12s %8s  %s\n", "start to pixels, far server", farStart, "", "",
            "ms (viewer, from process start)");
    // The target follows from the run's own file count: 12 distinct files allow 17 round trips. A
    // missing count makes the target NaN.
    fprintf(stderr, "%-34s %12.1f %12.1f %8s  %s\n", "start round trips, far server", roundTrips, files + 5, "",
            "(connection log; target: distinct files + 5)");
    fprintf(stderr, "%-34s %12.2f %12.0f %8s  %s\n", "silent server, start to explanation", silent / 1000.0,
            number(network, QStringLiteral("silent_connections")), "", "s (default time-outs; connections)");
    // NaN figures are stored as they are; Qt writes them as null when the JSON becomes text, so a
    // missing figure cannot be read as 0.
    json["far_key_to_pixels_ms"] = farKey;
    json["far_key_to_pixels_baseline_ms"] = farKeyBare;
    json["far_start_to_pixels_ms"] = farStart;
    json["far_round_trip_ms"] = roundTripMs;
    json["far_key_to_pixels_ratio"] = keyRatio;
    json["far_start_round_trips"] = roundTrips;
    json["far_start_files"] = files;
    json["far_start_round_trips_target"] = files + 5;
    json["silent_start_to_explanation_s"] = silent / 1000.0;
    json["silent_connections"] = network.value(QStringLiteral("silent_connections"));
    json["relay_connections_viewer"] = network.value(QStringLiteral("relay_connections_viewer"));
    json["relay_connections_baseline"] = network.value(QStringLiteral("relay_connections_baseline"));

    QStringList failures;
    // Every check runs and appends to the same list, so one run shows all its failures together.
    // The bare window's far figure is passed in because it is the divisor for the CaFile run as
    // well.
    reportCaFileFar(network, farKeyBare, json, failures);
    checkRelaysUsed(network, failures);
    checkSilentWaited(network, failures);
    checkRoundTrips(roundTrips, failures);
    return failures;
}

} // namespace bench
