// quillmere-bench: the viewer against the engine's own limits, side by side
// in one run. A table on standard error, one JSON object on standard output.
//
//   quillmere-bench [--quick] [--learner-only]
//
// The headline figures come from outside the program, as the learner meets
// it (bench/outside/learner_bench.py: the real executable on a private X
// server, real key presses); the in-process figures stay as diagnostics.
#include "BenchCourse.h"
#include "BenchStats.h"
#include "FixtureServer.h"
#include "QmTest.h"
#include "ViewerBench.h"
#include "course/Twofish.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>

namespace {

const QString kUser = QStringLiteral("apprenant");
const QString kPassword = QStringLiteral("mot-de-passe");

struct Options {
    bool quick = false;
    int slides = 50;
    int moves = 50;
    int loads = 10;
    int startups = 5;
    int memoryMoves = 100;
    int learnerMoves = 20;
    int learnerStartups = 4;
};

// The course loading delay given to the real program in the outside run,
// subtracted from its start. Below a second the load would wait for the exam
// browser's creation timer, whose first tick comes a second after the window's
// creation: 1000 ms is the smallest delay the program is built for.
const int kLearnerLoadDelayMs = 1000;

QString buildDir()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral(".."));
}

// Runs a program until it prints the marker on standard error; the time from start to marker, in ms.
double timeUntilMarker(const QString &program, const QStringList &args, const QByteArray &marker,
                       const QProcessEnvironment &env, const QString &workDir)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workDir);
    p.setReadChannel(QProcess::StandardError);
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    QByteArray err;
    double ms = -1;
    while (t.elapsed() < 30000) {
        if (!p.waitForReadyRead(100) && p.state() == QProcess::NotRunning)
            break;
        err += p.readAllStandardError();
        if (err.contains(marker)) {
            ms = t.nsecsElapsed() / 1e6;
            break;
        }
    }
    p.kill();
    p.waitForFinished(5000);
    return ms;
}

long childPeakKb(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(180000);
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith("VmHWM "))
            return line.mid(6).trimmed().toLong();
    return 0;
}

QString writeDeployment(const QString &dir, quint16 port, const QString &caFile, int loadDelayMs = -1)
{
    QByteArray key(16, '\0');
    for (int i = 0; i < 16; ++i)
        key[i] = char(i * 29 + 7);
    const QString path = dir + QStringLiteral("/quillmere.conf");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("[Server]\nUser=%1\nPassword=%2\nHost=%3\nDomain=%4\nKey=%5\nCaFile=%6\n")
                .arg(qm::EncipherSetting(kUser, key), qm::EncipherSetting(kPassword, key),
                     qm::EncipherSetting(QStringLiteral("content"), key),
                     qm::EncipherSetting(QStringLiteral("localhost:%1").arg(port), key), qm::toUpperHex(key),
                     caFile)
                .toUtf8());
    if (loadDelayMs >= 0)
        f.write(QStringLiteral("[Timing]\nCourseLoadDelayMs=%1\n").arg(loadDelayMs).toUtf8());
    return path;
}

void row(const char *metric, double viewer, double baseline, const char *unit)
{
    fprintf(stderr, "%-34s %12.1f %12.1f %8.2f  %s\n", metric, viewer, baseline, ratio(viewer, baseline), unit);
}

// Child mode: only a course load and the slide moves, then this process's
// peak memory ("VmHWM <kB>") and the addresses shown, one a line, into a file.
// The outside run: its own content server (arrival times on the monotonic
// clock), the real program and the baseline program under the driver.
QJsonObject learnerRun(const QString &contentDir, int slides, int moves, int startups, QString &error)
{
    QTemporaryDir dir;
    const QString times = dir.filePath(QStringLiteral("arrivals.txt"));
    FixtureServer server;
    if (!server.start(contentDir, kUser, kPassword, {}, {QStringLiteral("--request-times"), times})) {
        error = server.errorString();
        return {};
    }
    const QString config = writeDeployment(dir.path(), server.port(), server.caFile(), kLearnerLoadDelayMs);
    QProcess driver;
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    driver.start(QStringLiteral("/usr/bin/python3"), // the system's, which has python3-xlib
                 {QStringLiteral(QM_SOURCE_DIR "/bench/outside/learner_bench.py"), QStringLiteral("--viewer"),
                  buildDir() + QStringLiteral("/quillmere"), QStringLiteral("--baseline"),
                  buildDir() + QStringLiteral("/bench/quillmere-bench-baseline"), QStringLiteral("--config"), config,
                  QStringLiteral("--delay-ms"), QString::number(kLearnerLoadDelayMs), QStringLiteral("--times"), times,
                  QStringLiteral("--origin"), server.baseUrl(QStringLiteral("content.localhost")),
                  QStringLiteral("--user"), kUser, QStringLiteral("--password"), kPassword, QStringLiteral("--ca"),
                  server.caFile(), QStringLiteral("--slides"), QString::number(slides), QStringLiteral("--moves"),
                  QString::number(moves), QStringLiteral("--startups"), QString::number(startups)});
    driver.waitForFinished(600000);
    const QList<QByteArray> lines = driver.readAllStandardOutput().trimmed().split('\n');
    const QJsonObject result = QJsonDocument::fromJson(lines.value(lines.size() - 1)).object();
    if (result.isEmpty())
        error = QStringLiteral("the outside driver gave no result (exit %1)").arg(driver.exitCode());
    for (const QJsonValue &e : result.value(QStringLiteral("errors")).toArray())
        error += e.toString() + u'\n';
    return result;
}

int memoryChild(const QStringList &args)
{
    const QString contentDir = args.value(args.indexOf(QStringLiteral("--content")) + 1);
    const QString addresses = args.value(args.indexOf(QStringLiteral("--addresses")) + 1);
    const int moves = args.value(args.indexOf(QStringLiteral("--moves")) + 1).toInt();
    FixtureServer server;
    if (!server.start(contentDir, kUser, kPassword))
        return 1;
    ViewerBench bench(server, kUser, kPassword);
    if (!bench.open())
        return 1;
    const QStringList shown = bench.loadAndMove(QStringLiteral("Images"), moves);
    printf("VmHWM %ld\n", peakResidentKb());
    fflush(stdout);
    QStringList paths; // the parent's server has another port
    for (const QString &address : shown)
        paths << QUrl(address).path();
    QFile list(addresses);
    if (list.open(QIODevice::WriteOnly))
        list.write(paths.join(u'\n').toUtf8());
    return shown.size() > moves ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    qmtest::prepareEnvironment();
    QApplication app(argc, argv);
    Options o;
    const QStringList args = QApplication::arguments();
    if (args.contains(QStringLiteral("--profile-loads"))) {
        // Only course loads, many of them: for a profiler.
        QTemporaryDir dir;
        bench::writeCourses(dir.path(), 50);
        FixtureServer server;
        if (!server.start(dir.path(), kUser, kPassword))
            return 1;
        ViewerBench bench(server, kUser, kPassword);
        if (!bench.open())
            return 1;
        const CourseLoadResult r = bench.courseLoad(QStringLiteral("Pages"), args.value(args.indexOf("--profile-loads") + 1).toInt());
        fprintf(stderr, "course load median %.1f ms, baseline %.1f ms\n", r.viewerMs.median(), r.baselineMs.median());
        qmtest::shutdown();
        return 0;
    }
    if (args.contains(QStringLiteral("--memory-child"))) {
        const int rc = memoryChild(args);
        qmtest::shutdown();
        return rc;
    }
    if (args.contains(QStringLiteral("--quick"))) {
        o.quick = true;
        o.slides = 20;
        o.moves = 15;
        o.loads = 3;
        o.startups = 2;
        o.memoryMoves = 30;
        o.learnerMoves = 8;
        o.learnerStartups = 2;
    }
    const bool learnerOnly = args.contains(QStringLiteral("--learner-only"));

    QTemporaryDir content;
    if (!bench::writeCourses(content.path(), o.slides)) {
        fprintf(stderr, "cannot write the generated courses\n");
        return 1;
    }
    FixtureServer server, slowServer;
    if (!server.start(content.path(), kUser, kPassword) ||
        !slowServer.start(content.path(), kUser, kPassword, {}, {QStringLiteral("--delay-ms"), QStringLiteral("20")})) {
        fprintf(stderr, "fixture server: %s%s\n", qPrintable(server.errorString()), qPrintable(slowServer.errorString()));
        return 1;
    }

    fprintf(stderr, "%-34s %12s %12s %8s\n", "metric", "viewer", "baseline", "ratio");
    QJsonObject json;

    // As the learner meets it: the real program on an X server, real keys.
    double keyRequestRatio = 0, keyShownRatio = 0, startRatio = 0;
    {
        QString error;
        const QJsonObject r = learnerRun(content.path(), o.slides, o.learnerMoves, o.learnerStartups, error);
        if (!error.isEmpty())
            fprintf(stderr, "outside run: %s\n", qPrintable(error));
        auto ms = [&r](const QString &key) { return r.value(key + QStringLiteral("_ms")).toDouble(); };
        struct Line {
            const char *label, *key, *json;
        };
        const Line lines[] = {
            {"key to request, pictures", "key_request_Images", "key_to_request_pictures"},
            {"key to request, pages", "key_request_Pages", "key_to_request_pages"},
            {"key to shown, pictures", "key_shown_Images", "key_to_shown_pictures"},
            {"key to shown, pages", "key_shown_Pages", "key_to_shown_pages"},
        };
        for (const Line &l : lines) {
            const double v = ms(QLatin1String(l.key) + QStringLiteral("_viewer"));
            const double b = ms(QLatin1String(l.key) + QStringLiteral("_baseline"));
            row(l.label, v, b, "ms (median, X key press)");
            json[QLatin1String(l.json) + QStringLiteral("_ms")] = v;
            json[QLatin1String(l.json) + QStringLiteral("_baseline_ms")] = b;
        }
        keyRequestRatio = qMax(ratio(ms("key_request_Images_viewer"), ms("key_request_Images_baseline")),
                               ratio(ms("key_request_Pages_viewer"), ms("key_request_Pages_baseline")));
        keyShownRatio = qMax(ratio(ms("key_shown_Images_viewer"), ms("key_shown_Images_baseline")),
                             ratio(ms("key_shown_Pages_viewer"), ms("key_shown_Pages_baseline")));
        row("start to first slide", ms("start_viewer"), ms("start_baseline"), "ms (median, delay subtracted)");
        startRatio = ratio(ms("start_viewer"), ms("start_baseline"));
        json["start_to_first_slide_ms"] = ms("start_viewer");
        json["start_to_first_slide_baseline_ms"] = ms("start_baseline");
        json["key_to_request_ratio"] = keyRequestRatio;
        json["key_to_shown_ratio"] = keyShownRatio;
        json["start_to_first_slide_ratio"] = startRatio;
        if (learnerOnly) {
            printf("%s\n", QJsonDocument(json).toJson(QJsonDocument::Compact).constData());
            qmtest::shutdown();
            return error.isEmpty() ? 0 : 1;
        }
        fprintf(stderr, "%-34s\n", "-- diagnostics, inside the program (offscreen):");
    }

    // Slide switch and course load, in this process.
    double slideRatio = 0, loadRatio = 0, connections = 0, handshakes = 0;
    {
        ViewerBench bench(server, kUser, kPassword);
        if (!bench.open()) {
            fprintf(stderr, "viewer: %s\n", qPrintable(bench.error));
            return 1;
        }
        const SlideSwitchResult pictures = bench.slideSwitch(QStringLiteral("Images"), o.moves);
        const SlideSwitchResult pages = bench.slideSwitch(QStringLiteral("Pages"), o.moves);
        if (!bench.error.isEmpty())
            fprintf(stderr, "viewer: %s\n", qPrintable(bench.error));
        row("slide switch, pictures, median", pictures.viewerMs.median(), pictures.baselineMs.median(), "ms");
        row("slide switch, pictures, p95", pictures.viewerMs.p95(), pictures.baselineMs.p95(), "ms");
        row("slide switch, pages, median", pages.viewerMs.median(), pages.baselineMs.median(), "ms");
        row("slide switch, pages, p95", pages.viewerMs.p95(), pages.baselineMs.p95(), "ms");
        slideRatio = qMax(ratio(pictures.viewerMs.median(), pictures.baselineMs.median()),
                          ratio(pages.viewerMs.median(), pages.baselineMs.median()));
        json["slide_switch_pictures_ms"] = pictures.viewerMs.median();
        json["slide_switch_pages_ms"] = pages.viewerMs.median();
        json["slide_switch_p95_ms"] = qMax(pictures.viewerMs.p95(), pages.viewerMs.p95());

        const CourseLoadResult load = bench.courseLoad(QStringLiteral("Pages"), o.loads);
        row("course load, median", load.viewerMs.median(), load.baselineMs.median(), "ms");
        loadRatio = ratio(load.viewerMs.median(), load.baselineMs.median());
        connections = load.connectionsPerLoad;
        handshakes = load.handshakesPerLoad;
        fprintf(stderr, "%-34s %12.1f %12s %8s  (TLS handshakes %.1f, requests %.1f)\n", "connections per load",
                connections, "1", "", handshakes, load.requestsPerLoad);
        json["course_load_ms"] = load.viewerMs.median();
        json["tls_handshakes_per_load"] = handshakes;
        json["requests_per_load"] = load.requestsPerLoad;
    }
    double slowLoadMs = 0;
    {
        ViewerBench bench(slowServer, kUser, kPassword);
        if (bench.open()) {
            const CourseLoadResult load = bench.courseLoad(QStringLiteral("Pages"), qMax(2, o.loads / 2));
            slowLoadMs = load.viewerMs.median();
            row("course load, 20 ms per answer", load.viewerMs.median(), load.baselineMs.median(), "ms");
        }
    }

    // Start-up, as separate processes.
    QTemporaryDir work;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLMERE_CONFIG"), writeDeployment(work.path(), server.port(), server.caFile()));
    env.insert(QStringLiteral("QUILLMERE_REPORT_READY"), QStringLiteral("1"));
    Sample startViewer, startBase;
    for (int i = 0; i < o.startups; ++i) {
        startViewer.add(timeUntilMarker(buildDir() + QStringLiteral("/quillmere"), {}, "quillmere-ready", env, work.path()));
        startBase.add(timeUntilMarker(buildDir() + QStringLiteral("/bench/quillmere-bench-baseline"),
                                      {QStringLiteral("--startup")}, "baseline-ready", env, work.path()));
    }
    row("start-up, median", startViewer.median(), startBase.median(), "ms");

    // Memory: a process that only loads a course and moves through it, against
    // the bare program after the same navigations.
    double memoryRatio = 0;
    {
        const QString list = work.filePath(QStringLiteral("addresses.txt"));
        const long viewerKb = childPeakKb(QCoreApplication::applicationFilePath(),
                                          {QStringLiteral("--memory-child"), QStringLiteral("--content"), content.path(),
                                           QStringLiteral("--addresses"), list, QStringLiteral("--moves"),
                                           QString::number(o.memoryMoves)},
                                          QProcessEnvironment::systemEnvironment());
        QFile paths(list);
        QStringList urls;
        if (paths.open(QIODevice::ReadOnly))
            for (const QByteArray &path : paths.readAll().split('\n'))
                urls << server.url(QString::fromUtf8(path), QStringLiteral("content.localhost"));
        paths.close();
        const QString urlList = work.filePath(QStringLiteral("urls.txt"));
        QFile out(urlList);
        if (out.open(QIODevice::WriteOnly))
            out.write(urls.join(u'\n').toUtf8());
        out.close();
        const long baseKb = childPeakKb(buildDir() + QStringLiteral("/bench/quillmere-bench-baseline"),
                                        {QStringLiteral("--navigate"), urlList, QStringLiteral("--user"), kUser,
                                         QStringLiteral("--password"), kPassword, QStringLiteral("--ca"), server.caFile()},
                                        env);
        row("peak memory, main process", viewerKb / 1024.0, baseKb / 1024.0, "MiB");
        memoryRatio = ratio(viewerKb, baseKb);
        json["memory_kb"] = double(viewerKb);
        json["memory_baseline_kb"] = double(baseKb);
    }

    json["slide_switch_in_process_ratio"] = slideRatio;
    json["course_load_ratio"] = loadRatio;
    json["connections_per_load"] = connections;
    json["startup_in_process_ratio"] = ratio(startViewer.median(), startBase.median());
    json["memory_ratio"] = memoryRatio;
    json["course_load_ms_20ms_rtt"] = slowLoadMs;
    json["quick"] = o.quick;
    printf("%s\n", QJsonDocument(json).toJson(QJsonDocument::Compact).constData());
    qmtest::shutdown();
    return 0;
}
