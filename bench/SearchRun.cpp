/*
 * Measures the course search by running an outside Python driver against generated courses on a
 * local server. searchRun writes the content, starts the server on it, writes a deployment for its
 * port, waits for the driver and parses the JSON it prints. It then adds the load average, prints
 * a table and returns the figures; problems go into error.
 */
#include "SearchRun.h"

#include "FixtureServer.h"
#include "SearchCourse.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

namespace bench {

QJsonObject searchRun(const SearchRunInput &in, QString &error)
{
    // Declared before the server and the driver, so both directories are still there until those
    // two have been destroyed.
    QTemporaryDir content, dir;
    if (!writeSearchCourses(content.path(), in.slides)) {
        error = QStringLiteral("cannot write the search courses");
        return {};
    }
    FixtureServer server;
    if (!server.start(content.path(), QStringLiteral("apprenant"), QStringLiteral("mot-de-passe"))) {
        error = server.errorString();
        return {};
    }
    const QString config = in.writeDeployment(dir.path(), server.port(), server.caFile());
    // Read before the driver starts, so it shows how busy the machine was without the benchmark's
    // own work. The first three fields are kept: "0.42 0.35 0.30 1/512 1234" becomes "0.42 0.35
    // 0.30".
    QFile load(QStringLiteral("/proc/loadavg"));
    const QString loadAverage = load.open(QIODevice::ReadOnly) ? QString::fromLatin1(load.readAll()).section(u' ', 0, 2)
                                                               : QString();
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QStringLiteral("/usr/bin/python3"), // the system's, which has python3-xlib
                 {QStringLiteral(QM_SOURCE_DIR "/bench/outside/search_bench.py"), QStringLiteral("--viewer"),
                  in.buildDir + QStringLiteral("/quillmere"), QStringLiteral("--watcher"),
                  in.buildDir + QStringLiteral("/bench/quillmere-pixel-watch"), QStringLiteral("--config"), config,
                  QStringLiteral("--slides"), QString::number(in.slides), QStringLiteral("--rounds"),
                  QString::number(in.rounds)});
    driver.waitForFinished(1800000);
    const QList<QByteArray> lines = driver.readAllStandardOutput().trimmed().split('\n');
    // The result is the last line printed; anything before it is ignored.
    QJsonObject result = QJsonDocument::fromJson(lines.value(lines.size() - 1)).object();
    // Must be tested before the load average is inserted, which would make the object non-empty.
    if (result.isEmpty())
        error = QStringLiteral("the search driver gave no result (exit %1)").arg(driver.exitCode());
    for (const QJsonValue &e : result.value(QStringLiteral("errors")).toArray())
        error += e.toString() + u'\n';
    result[QStringLiteral("load_average_before")] = loadAverage;
    // A figure absent from the result prints as 0.0 in this table, while the returned JSON simply
    // lacks it.
    fprintf(stderr, "-- course search, %d slides (load average before: %s):\n", in.slides, qPrintable(loadAverage));
    fprintf(stderr, "%-34s %12.1f  %s\n", "search key to results", result.value(QStringLiteral("search_key_to_results_ms")).toDouble(),
            "ms (median, settled frame; goal 50)");
    fprintf(stderr, "%-34s %12.1f  %s\n", "search index", result.value(QStringLiteral("search_index_ms")).toDouble(),
            "ms (median, off the window's thread; goal 300)");
    fprintf(stderr, "%-34s %12.1f  %s\n", "search memory", result.value(QStringLiteral("search_memory_mib")).toDouble(),
            "MiB (median, main process PSS with less without; goal 30)");
    fprintf(stderr, "%-34s %12.1f  %s\n", "slide turn, no search", result.value(QStringLiteral("slide_turn_ms")).toDouble(),
            "ms (median, settled frame)");
    fprintf(stderr, "%-34s %12.1f  %s\n", "slide turn, results on screen",
            result.value(QStringLiteral("search_slide_turn_ms")).toDouble(), "ms (median, settled frame)");
    fprintf(stderr, "%-34s %12.2f  %s\n", "slide turn ratio while searching",
            result.value(QStringLiteral("search_slide_turn_ratio")).toDouble(), "(with over without; unchanged: about 1)");
    return result;
}

} // namespace bench
