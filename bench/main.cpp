// quillmere-bench: the viewer against the engine's own limits, side by side
// in one run. A table on standard error, one JSON object on standard output.
//
//   quillmere-bench [--quick] [--learner-only]
//   quillmere-bench --search     the course search's figures alone (SearchRun.h)
//
// The headline figures come from outside the program, as the learner meets
// it (bench/outside/learner_bench.py: the real executable on a private X
// server, real key presses); the in-process figures stay as diagnostics.
#include "BenchCourse.h"
#include "NetworkRun.h"
#include "SearchRun.h"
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
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The one account shared by the whole run: the fixture servers are started with it,
// writeDeployment() enciphers it into the viewer's settings, and the outside driver and the
// baseline program get it on their command lines. A comparison needs both sides to log in alike,
// so change it only here.
const QString kUser = QStringLiteral("apprenant");
const QString kPassword = QStringLiteral("mot-de-passe");

// How much each part of the run does. The values here are for the full run; main() replaces all
// but idleSeconds when --quick is given, and reads --idle-seconds after that, so the two options
// combine.
struct Options {
    bool quick = false;
    int slides = 50;
    int moves = 50;
    int loads = 10;
    int startups = 5;
    int memoryMoves = 100;
    int learnerMoves = 20;
    int learnerStartups = 4;
    int idleSeconds = 10;
};

// Found from the running executable's own directory, so this program has to stay one level below
// the build directory, beside the baseline and the pixel watcher in bench/. It needs the
// QApplication to exist already, since Qt derives the path from it.
QString buildDir()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral(".."));
}

// Runs a program until it prints the marker on standard error; the time from start to marker, in ms.
double timeUntilMarker(const QString &program, const QStringList &args, const QByteArray &marker,
                       const QProcessEnvironment &env, const QString &workDir)
{
    // A result of -1 means the marker was not seen, either because the program ended first or
    // because the 30 s limit ran out.
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workDir);
    // waitForReadyRead() watches only the current read channel, and the marker comes on standard
    // error. On the default channel the loop would not be woken by it.
    p.setReadChannel(QProcess::StandardError);
    QElapsedTimer t;
    // Started before the program is, so that creating the process counts in the figure.
    t.start();
    p.start(program, args);
    QByteArray err;
    double ms = -1;
    while (t.elapsed() < 30000) {
        // Waiting in slices of 100 ms lets the loop look at the 30 s limit and at the program's
        // state even when nothing is printed. Both conditions are needed: a program that prints
        // the marker and exits at once still has output to read, and one that is merely quiet is
        // still running.
        if (!p.waitForReadyRead(100) && p.state() == QProcess::NotRunning)
            break;
        // Output is gathered over all reads because the marker may arrive split between two of
        // them.
        err += p.readAllStandardError();
        if (err.contains(marker)) {
            // Taken in nanoseconds to keep the fraction: 1234567890 ns gives about 1234.6 ms,
            // where elapsed() would give whole milliseconds.
            ms = t.nsecsElapsed() / 1e6;
            break;
        }
    }
    // The programs timed here run an event loop and would stay open. Waiting for the end after the
    // kill keeps one start-up from overlapping the next.
    p.kill();
    p.waitForFinished(5000);
    return ms;
}

// Unlike timeUntilMarker(), this lets the program run to its own end, for up to three minutes, and
// then searches its output for the "VmHWM" line that both the memory child and the baseline's
// --navigate mode print. The result is in kB, or 0 when no such line came.
long childPeakKb(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    p.waitForFinished(180000);
    // The prefix with its space is six characters long, so mid(6) leaves the number: "VmHWM
    // 204800" gives 204800.
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (line.startsWith("VmHWM "))
            return line.mid(6).trimmed().toLong();
    return 0;
}

// The deployment's defaults for everything but the server, its account and its authority.
QString writeDeployment(const QString &dir, quint16 port, const QString &caFile, const QString &renderPath = QString())
{
    // A fixed key of 16 bytes, made by rule so that each run writes the same one: byte 0 is 7,
    // byte 1 is 36, and byte 15 is 442, which wraps to 186 in eight bits. It goes into the file in
    // hexadecimal beside the values enciphered with it.
    QByteArray key(16, '\0');
    for (int i = 0; i < 16; ++i)
        key[i] = char(i * 29 + 7);
    // The file name is fixed, so a second call for the same directory replaces the first file.
    // Callers that need two deployments at once must pass two directories, which have to exist
    // already.
    const QString path = dir + QStringLiteral("/quillmere.conf");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    // All six values go in with one arg() call, which replaces the markers in a single pass;
    // chained calls would also replace a "%1" that happened to stand inside a value already
    // inserted.
    f.write(QStringLiteral("[Server]\nUser=%1\nPassword=%2\nHost=%3\nDomain=%4\nKey=%5\nCaFile=%6\n")
                .arg(qm::EncipherSetting(kUser, key), qm::EncipherSetting(kPassword, key),
                     qm::EncipherSetting(QStringLiteral("content"), key),
                     qm::EncipherSetting(QStringLiteral("localhost:%1").arg(port), key), qm::toUpperHex(key),
                     caFile)
                .toUtf8());
    // Without a render path the section is left out altogether, so the viewer makes its own
    // choice. The file is flushed and closed by its destructor on return, so the caller finds it
    // complete.
    if (!renderPath.isEmpty())
        f.write(QStringLiteral("[Display]\nRenderPath=%1\n").arg(renderPath).toUtf8());
    return path;
}

// One line of the table on standard error. The column widths must match those of the heading that
// main() prints before the first row.
void row(const char *metric, double viewer, double baseline, const char *unit)
{
    fprintf(stderr, "%-34s %12.1f %12.1f %8.2f  %s\n", metric, viewer, baseline, ratio(viewer, baseline), unit);
}

// Child mode: only a course load and the slide moves, then this process's
// peak memory ("VmHWM <kB>") and the addresses shown, one a line, into a file.
// The outside run: its own content server (arrival times on the monotonic
// clock), the real program and the baseline program under the driver.
QJsonObject learnerRun(const QString &contentDir, int slides, int moves, int startups, int idleSeconds, bool startsOnly,
                       QString &error)
{
    // Holds both settings files and the arrival times, and is deleted with this object, so it has
    // to outlive the driver process.
    QTemporaryDir dir;
    const QString times = dir.filePath(QStringLiteral("arrivals.txt"));
    FixtureServer server;
    // The server itself writes the arrival time of each request into this file; the driver gets
    // the same path through --times and can so set requests against key presses.
    if (!server.start(contentDir, kUser, kPassword, {}, {QStringLiteral("--request-times"), times})) {
        error = server.errorString();
        return {};
    }
    // The deployment's default settings: the start figures are what a learner waits.
    const QString config = writeDeployment(dir.path(), server.port(), server.caFile());
    // A directory of its own for the second deployment, because writeDeployment() uses one fixed
    // file name and does not create directories.
    QDir().mkpath(dir.filePath(QStringLiteral("gpu")));
    const QString configGpu = writeDeployment(dir.filePath(QStringLiteral("gpu")), server.port(), server.caFile(),
                                              QStringLiteral("gpu"));
    QProcess driver;
    // The driver's messages go straight through to this program's standard error while it works;
    // its standard output stays captured, because the result is read from there.
    driver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList driverArgs{QStringLiteral(QM_SOURCE_DIR "/bench/outside/learner_bench.py"), QStringLiteral("--viewer"),
                  buildDir() + QStringLiteral("/quillmere"), QStringLiteral("--baseline"),
                  buildDir() + QStringLiteral("/bench/quillmere-bench-baseline"), QStringLiteral("--watcher"),
                  buildDir() + QStringLiteral("/bench/quillmere-pixel-watch"), QStringLiteral("--config"), config,
                  QStringLiteral("--config-gpu"), configGpu,
                  QStringLiteral("--times"), times,
                  QStringLiteral("--origin"), server.baseUrl(QStringLiteral("content.localhost")),
                  QStringLiteral("--user"), kUser, QStringLiteral("--password"), kPassword, QStringLiteral("--ca"),
                  server.caFile(), QStringLiteral("--slides"), QString::number(slides), QStringLiteral("--moves"),
                  QString::number(moves), QStringLiteral("--startups"), QString::number(startups),
                  QStringLiteral("--idle-seconds"), QString::number(idleSeconds)};
    if (startsOnly)
        driverArgs << QStringLiteral("--starts-only");
    // The wait below allows 30 minutes, as the driver goes through all the start-ups, moves and
    // idle times before it prints its result.
    driver.start(QStringLiteral("/usr/bin/python3"), driverArgs); // the system's, which has python3-xlib
    driver.waitForFinished(1800000);
    // The result is the last line of the output, so earlier lines do no harm. Trimming first
    // matters: a final newline would otherwise leave an empty last item.
    const QList<QByteArray> lines = driver.readAllStandardOutput().trimmed().split('\n');
    // Output that is not a JSON object, or no output at all, ends up as an empty object here,
    // which the next check turns into an error.
    const QJsonObject result = QJsonDocument::fromJson(lines.value(lines.size() - 1)).object();
    if (result.isEmpty())
        error = QStringLiteral("the outside driver gave no result (exit %1)").arg(driver.exitCode());
    // The driver may deliver figures and errors together, so these are added to the message and
    // the result is still returned. Each ends with a newline; the caller trims the last one.
    for (const QJsonValue &e : result.value(QStringLiteral("errors")).toArray())
        error += e.toString() + u'\n';
    return result;
}

// Where the viewer's start goes, step by step (medians over the start-ups, ms
// from process start), beside the bare windows' request and pixels: a diagnostic.
void printStartTrace(const QJsonObject &r, QJsonObject &json)
{
    const QJsonObject trace = r.value(QStringLiteral("start_trace")).toObject();
    json["start_trace"] = trace;
    // A JSON object is walked in the order of its key names, which says nothing about time. Pairs
    // with the time first sort into the order of events, and steps with equal times fall back to
    // their names.
    QList<std::pair<double, QString>> steps;
    const QJsonObject viewer = trace.value(QStringLiteral("viewer")).toObject();
    for (auto it = viewer.constBegin(); it != viewer.constEnd(); ++it)
        steps.append({it.value().toDouble(), it.key()});
    std::sort(steps.begin(), steps.end());
    fprintf(stderr, "-- the viewer's start, step by step (ms from process start, medians):\n");
    for (const auto &[ms, step] : steps)
        fprintf(stderr, "   %8.1f  %s\n", ms, qPrintable(step));
    // The bare windows' steps are printed unsorted, in the order of their names, with the side
    // after each.
    for (const char *side : {"baseline_software", "baseline_gpu"}) {
        const QJsonObject bare = trace.value(QLatin1String(side)).toObject();
        for (auto it = bare.constBegin(); it != bare.constEnd(); ++it)
            fprintf(stderr, "   %8.1f  %s (%s)\n", it.value().toDouble(), qPrintable(it.key()), side);
    }
}

// The outside run's figures: the viewer against the engine's best on this
// machine, the faster of the bare window's two render paths for each figure.
void reportOutside(const QJsonObject &r, QJsonObject &json)
{
    // The names of the programs and render paths measured, as the driver lists them. They are the
    // middle part of the figure names and the columns of the last table.
    QStringList sides;
    for (const QJsonValue &v : r.value(QStringLiteral("sides")).toArray())
        sides << v.toString();
    // Looks up any figure by name, whatever its unit, the MiB ones too. A missing figure reads as
    // 0.
    auto ms = [&r](const QString &key) { return r.value(key).toDouble(); };
    // The lower of the two bare windows' figures, and 0 unless both are there. With 180 ms in
    // software and 150 ms on the GPU the viewer is held against 150.
    auto best = [&](const QString &prefix, const QString &suffix) {
        const double a = ms(prefix + QStringLiteral("baseline_software") + suffix);
        const double b = ms(prefix + QStringLiteral("baseline_gpu") + suffix);
        return a > 0 && b > 0 ? qMin(a, b) : 0.0; // an empty baseline leaves the ratio uncomputable
    };
    // One row of the table. The driver's figure is named prefix, side, suffix, as in
    // "start_pixels_" + "viewer" + "_ms"; the json member is the stem of the name under which the
    // row goes into the output.
    struct Line {
        const char *label, *prefix, *suffix, *json, *unit;
    };
    const Line lines[] = {
        {"key to pixels, pictures", "key_pixels_Images_", "_ms", "key_to_pixels_pictures", "ms (median, settled frame)"},
        {"key to pixels, pages", "key_pixels_Pages_", "_ms", "key_to_pixels_pages", "ms (median, settled frame)"},
        {"key to first changed pixels, pict.", "key_pixels_first_Images_", "_ms", "key_to_first_pixels_pictures", "ms (diagnostic)"},
        {"key to first changed pixels, pages", "key_pixels_first_Pages_", "_ms", "key_to_first_pixels_pages", "ms (diagnostic)"},
        {"key to request, pictures", "key_request_Images_", "_ms", "key_to_request_pictures", "ms (median)"},
        {"key to request, pages", "key_request_Pages_", "_ms", "key_to_request_pages", "ms (median)"},
        {"key to load finished, pictures", "key_shown_Images_", "_ms", "key_to_shown_pictures", "ms (diagnostic)"},
        {"key to load finished, pages", "key_shown_Pages_", "_ms", "key_to_shown_pages", "ms (diagnostic)"},
        {"start to first slide on screen", "start_pixels_", "_ms", "start_to_pixels", "ms (median, from process start)"},
        {"start to first slide's request", "start_request_", "_ms", "start_to_first_slide", "ms (median, from process start)"},
        {"memory side by side, tree (PSS)", "memory_tree_", "_mib", "memory_tree", "MiB (four programs up, after the moves)"},
        {"memory alone, tree (PSS)", "memory_alone_", "_mib", "memory_alone", "MiB (alone, first slide shown)"},
    };
    QJsonObject bySide;
    for (const Line &l : lines) {
        const QString prefix = QLatin1String(l.prefix), suffix = QLatin1String(l.suffix);
        const double v = ms(prefix + QStringLiteral("viewer") + suffix);
        const double b = best(prefix, suffix);
        row(l.label, v, b, l.unit);
        // The unit closes the output name, after "_baseline" where there is one: the stem
        // "memory_tree" gives "memory_tree_mib" and "memory_tree_baseline_mib".
        const QString unit = suffix == QLatin1String("_mib") ? QStringLiteral("_mib") : QStringLiteral("_ms");
        json[QLatin1String(l.json) + unit] = v;
        json[QLatin1String(l.json) + QStringLiteral("_baseline") + unit] = b;
        QJsonObject perSide;
        // The raw value is copied, not the number from ms(), so a figure the driver left out stays
        // out of the JSON instead of appearing as a measured 0.
        for (const QString &side : sides)
            perSide[side] = r.value(prefix + side + suffix);
        bySide[QLatin1String(l.json) + unit] = perSide;
    }
    // The worse of pictures and pages; NaN when either is missing.
    auto worst = [&](const char *pictures, const char *pages) {
        // Each kind of slide is compared with its own best baseline before the two ratios are
        // compared. Pictures at 120 against 100 ms and pages at 90 against 100 ms give 1.2 and
        // 0.9, so 1.2 is reported.
        const double a = ratio(ms(QLatin1String(pictures) + QStringLiteral("viewer_ms")), best(QLatin1String(pictures), QStringLiteral("_ms")));
        const double b = ratio(ms(QLatin1String(pages) + QStringLiteral("viewer_ms")), best(QLatin1String(pages), QStringLiteral("_ms")));
        // The test for NaN has to be explicit: qMax() keeps its first argument when a comparison
        // with NaN fails, so missing pages would hide behind a good figure for pictures.
        return std::isnan(a) || std::isnan(b) ? std::numeric_limits<double>::quiet_NaN() : qMax(a, b);
    };
    // The ending "_ratio" has a meaning here: finish() fails the run when a value under such a
    // name is not a finite number. Figures that are only for information need another ending.
    json["key_to_pixels_ratio"] = worst("key_pixels_Images_", "key_pixels_Pages_");
    json["key_to_request_ratio"] = worst("key_request_Images_", "key_request_Pages_");
    json["key_to_shown_ratio"] = worst("key_shown_Images_", "key_shown_Pages_");
    json["start_to_pixels_ratio"] = ratio(ms("start_pixels_viewer_ms"), best(QStringLiteral("start_pixels_"), QStringLiteral("_ms")));
    json["start_to_first_slide_ratio"] = ratio(ms("start_request_viewer_ms"), best(QStringLiteral("start_request_"), QStringLiteral("_ms")));
    json["memory_tree_ratio"] = ratio(ms("memory_tree_viewer_mib"), best(QStringLiteral("memory_tree_"), QStringLiteral("_mib")));
    // Idle CPU: an idle program may well use nothing, so no ratio; the target is the baseline's plus 10 ms/s.
    const double idleViewer = ms("idle_cpu_viewer_ms_per_s");
    const double idleBase = qMin(ms("idle_cpu_baseline_software_ms_per_s"), ms("idle_cpu_baseline_gpu_ms_per_s"));
    // The ratio column is filled with an empty string to keep the units aligned, which is why this
    // line does not go through row().
    fprintf(stderr, "%-34s %12.1f %12.1f %8s  %s\n", "idle CPU, whole process tree", idleViewer, idleBase, "",
            "ms per s over the idle time");
    json["idle_cpu_ms_per_s"] = idleViewer;
    json["idle_cpu_baseline_ms_per_s"] = idleBase;
    QJsonObject idle;
    for (const QString &side : sides)
        idle[side] = r.value(QStringLiteral("idle_cpu_%1_ms_per_s").arg(side));
    bySide["idle_cpu_ms_per_s"] = idle;
    json["by_render_path"] = bySide;

    printStartTrace(r, json);

    // The same figures side by side, each program on each render path.
    fprintf(stderr, "-- by render path (viewer: the path it chose by itself; viewer_gpu: forced by its setting):\n");
    fprintf(stderr, "%-34s", "metric");
    for (const QString &side : sides)
        fprintf(stderr, " %17s", qPrintable(side));
    fprintf(stderr, "\n");
    // Walks the collected figures in the order of their names, the idle CPU among them. A side
    // without a figure shows as 0.0 in this table, though it is absent from the JSON.
    for (auto it = bySide.constBegin(); it != bySide.constEnd(); ++it) {
        fprintf(stderr, "%-34s", qPrintable(it.key()));
        for (const QString &side : sides)
            fprintf(stderr, " %17.1f", it.value().toObject().value(side).toDouble());
        fprintf(stderr, "\n");
    }
}

// Prints the JSON; any ratio that could not be computed, or any failure met,
// fails the run with its message.
int finish(const QJsonObject &json, QStringList failures)
{
    // The default of NaN catches a null or non-numeric value as well, so a ratio fails here
    // whichever way the JSON value holds a NaN. The new messages go into this function's own copy
    // of the list.
    for (auto it = json.constBegin(); it != json.constEnd(); ++it)
        if (it.key().endsWith(QLatin1String("_ratio")) && !std::isfinite(it.value().toDouble(std::nan(""))))
            failures << QStringLiteral("%1 cannot be computed (a figure or its baseline is missing)").arg(it.key());
    // Compact form keeps the object on a single line, and it is printed even when the run failed,
    // so the figures that were obtained are not lost.
    printf("%s\n", QJsonDocument(json).toJson(QJsonDocument::Compact).constData());
    fflush(stdout);
    for (const QString &f : failures)
        fprintf(stderr, "FAILED: %s\n", qPrintable(f));
    // Done here for the callers, who can return this function's value straight from main(): 0 only
    // when no failure was collected.
    qmtest::shutdown();
    return failures.isEmpty() ? 0 : 1;
}

// Runs in a process of its own because the peak is a high-water mark that does not fall again; in
// the main process it would include all the earlier measurements. The child starts its own server
// over the parent's courses.
int memoryChild(const QStringList &args)
{
    // The value of an option is the argument after it. The parent passes all three options, and
    // these lookups rely on that.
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
    // Read directly after the moves, before the list of addresses is built and written, so that
    // this work is not in the figure.
    printf("VmHWM %ld\n", peakResidentKb());
    fflush(stdout);
    QStringList paths; // the parent's server has another port
    for (const QString &address : shown)
        paths << QUrl(address).path();
    QFile list(addresses);
    if (list.open(QIODevice::WriteOnly))
        list.write(paths.join(u'\n').toUtf8());
    // The first slide counts as well as the moves: 100 moves must have shown at least 101
    // addresses.
    return shown.size() > moves ? 0 : 1;
}

} // namespace

// The course search's figures alone: one JSON object, a missing sample an error.
int searchOnly()
{
    bench::SearchRunInput in;
    in.buildDir = buildDir();
    // The lambda supplies the form with three parameters; a default argument is not part of a
    // function's type, so writeDeployment() itself still takes four when called through a pointer
    // or function object.
    in.writeDeployment = [](const QString &dir, quint16 port, const QString &caFile) {
        return writeDeployment(dir, port, caFile);
    };
    QString error;
    QJsonObject json = bench::searchRun(in, error);
    QStringList failures;
    // An error does not stop the output: the JSON is still printed with what was measured, and the
    // message makes the exit code 1.
    if (!error.isEmpty())
        failures << QStringLiteral("search run: ") + error.trimmed();
    return finish(json, failures);
}

int main(int argc, char **argv)
{
    // Has to come before the QApplication, which reads its environment while it is being
    // constructed.
    qmtest::prepareEnvironment();
    QApplication app(argc, argv);
    Options o;
    const QStringList args = QApplication::arguments();
    // The special modes are tested in turn and return at once, so the options read further down,
    // --quick among them, have no effect on them.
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
        // The number of loads is the argument after --profile-loads.
        const CourseLoadResult r = bench.courseLoad(QStringLiteral("Pages"), args.value(args.indexOf("--profile-loads") + 1).toInt());
        fprintf(stderr, "course load median %.1f ms, baseline %.1f ms\n", r.viewerMs.median(), r.baselineMs.median());
        qmtest::shutdown();
        return 0;
    }
    if (args.contains(QStringLiteral("--search")))
        return searchOnly();
    // The child has to branch off before the courses are written and the two servers are started
    // below, or these would add to the memory it is there to measure.
    if (args.contains(QStringLiteral("--memory-child"))) {
        const int rc = memoryChild(args);
        qmtest::shutdown();
        return rc;
    }
    if (args.contains(QStringLiteral("--quick"))) {
        // Changes nothing by itself; it is passed on in the JSON so that a reader can tell short
        // runs from full ones.
        o.quick = true;
        o.slides = 20;
        o.moves = 15;
        o.loads = 3;
        o.startups = 2;
        o.memoryMoves = 30;
        o.learnerMoves = 8;
        o.learnerStartups = 2;
    }
    // At least one second: a value that is not a number converts to 0 and is raised to 1.
    if (args.contains(QStringLiteral("--idle-seconds")))
        o.idleSeconds = qMax(1, args.value(args.indexOf(QStringLiteral("--idle-seconds")) + 1).toInt());
    const bool learnerOnly = args.contains(QStringLiteral("--learner-only"));
    // Only the start-ups from outside, step by step: for looking into the start.
    const bool startsOnly = args.contains(QStringLiteral("--starts-only"));

    // The generated courses serve the rest of the run, including the servers started by
    // learnerRun() and by the memory child, so this directory must live until main() returns.
    QTemporaryDir content;
    if (!bench::writeCourses(content.path(), o.slides)) {
        fprintf(stderr, "cannot write the generated courses\n");
        return 1;
    }
    // Two servers over the same courses, the second holding back its answers by 20 ms. Its figures
    // show what waiting for answers costs, apart from the work itself.
    FixtureServer server, slowServer;
    if (!server.start(content.path(), kUser, kPassword) ||
        !slowServer.start(content.path(), kUser, kPassword, {}, {QStringLiteral("--delay-ms"), QStringLiteral("20")})) {
        // The condition does not tell which of the two failed, so both messages are printed; the
        // slow server is not even started when the first one fails.
        fprintf(stderr, "fixture server: %s%s\n", qPrintable(server.errorString()), qPrintable(slowServer.errorString()));
        return 1;
    }

    fprintf(stderr, "%-34s %12s %12s %8s\n", "metric", "viewer", "baseline", "ratio");
    QJsonObject json;
    QStringList failures;

    // As the learner meets it: the real program on an X server, real keys.
    {
        QString error;
        const QJsonObject r = learnerRun(content.path(), o.slides, o.learnerMoves, o.learnerStartups, o.idleSeconds,
                                         startsOnly, error);
        if (startsOnly) {
            printStartTrace(r, json);
            fprintf(stderr, "start to first slide on screen: viewer %.1f ms, bare windows %.1f / %.1f ms\n",
                    r.value(QStringLiteral("start_pixels_viewer_ms")).toDouble(),
                    r.value(QStringLiteral("start_pixels_baseline_software_ms")).toDouble(),
                    r.value(QStringLiteral("start_pixels_baseline_gpu_ms")).toDouble());
            // A look, not a verdict: the figures the full run judges are missing.
            return finish(json, {QStringLiteral("--starts-only measures the start-ups only")});
        }
        // A failure here is noted and the run goes on. Missing figures then read as 0 in the
        // report, and the ratios that cannot be formed from them add failures of their own.
        if (!error.isEmpty())
            failures << QStringLiteral("outside run: ") + error.trimmed();
        reportOutside(r, json);
        // The same viewer on a far and on a silent content server.
        bench::NetworkRunInput in;
        in.contentDir = content.path();
        in.slides = o.slides;
        // Half the moves of the outside run, and for the start-ups half but at least two: the full
        // run uses 10 moves and 2 start-ups, the quick one 4 and, as 2 / 2 would be 1, also 2.
        in.moves = o.learnerMoves / 2;
        in.startups = qMax(2, o.learnerStartups / 2);
        in.buildDir = buildDir();
        in.user = kUser;
        in.password = kPassword;
        in.writeDeployment = [](const QString &dir, quint16 port, const QString &caFile) {
            return writeDeployment(dir, port, caFile);
        };
        QString networkError;
        const QJsonObject n = bench::networkRun(in, networkError);
        if (!networkError.isEmpty())
            failures << QStringLiteral("far and silent run: ") + networkError.trimmed();
        failures << bench::reportNetwork(n, json);
        // These two are plain figures without a baseline, so their names do not end in "_ratio"
        // and finish() would not notice them missing.
        for (const char *figure : {"far_start_round_trips", "silent_start_to_explanation_s"})
            if (!std::isfinite(json.value(QLatin1String(figure)).toDouble(std::nan(""))))
                failures << QStringLiteral("%1 cannot be computed (a figure is missing)").arg(QLatin1String(figure));
        if (learnerOnly)
            return finish(json, failures);
        fprintf(stderr, "%-34s\n", "-- diagnostics, inside the program (offscreen):");
    }

    // Slide switch and course load, in this process.
    double slideRatio = 0, loadRatio = 0, connections = 0, handshakes = 0;
    {
        // The block ends this window's life before the next one is opened on the slow server.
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
        // The worse of the two kinds of slide, by median. The p95 figures are shown and written
        // out, but no ratio is made from them.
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
        // The baseline's "1" is fixed text, not a measurement: its requests go over one warm
        // connection by design. No ratio is made either.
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
            // Fewer loads, since each is slower here: 10 / 2 = 5 in the full run, and 2 in the
            // quick one, where 3 / 2 would leave a single load.
            const CourseLoadResult load = bench.courseLoad(QStringLiteral("Pages"), qMax(2, o.loads / 2));
            slowLoadMs = load.viewerMs.median();
            row("course load, 20 ms per answer", load.viewerMs.median(), load.baselineMs.median(), "ms");
        }
    }

    // Start-up, as separate processes.
    QTemporaryDir work;
    // A copy of this process's environment as it stands after prepareEnvironment(), with the
    // deployment's path added. The settings file lies in the work directory, which must therefore
    // outlast the start-ups.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUILLMERE_CONFIG"), writeDeployment(work.path(), server.port(), server.caFile()));
    env.insert(QStringLiteral("QUILLMERE_REPORT_READY"), QStringLiteral("1"));
    Sample startViewer, startBase;
    // Viewer and baseline take turns, each time in a new process, so that a machine growing slower
    // or faster touches both samples alike.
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
        // Starts this same executable again in its child mode. It gets the plain environment,
        // without the deployment's path, because the child opens its window on a server of its
        // own.
        const long viewerKb = childPeakKb(QCoreApplication::applicationFilePath(),
                                          {QStringLiteral("--memory-child"), QStringLiteral("--content"), content.path(),
                                           QStringLiteral("--addresses"), list, QStringLiteral("--moves"),
                                           QString::number(o.memoryMoves)},
                                          QProcessEnvironment::systemEnvironment());
        // The child has left only paths, since its server's port is gone with it. They are joined
        // to this process's server here, so the baseline visits the same slides in the same order.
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
        // Converted for the table only, 204800 kB being shown as 200.0 MiB; the ratio and the JSON
        // use the kB values.
        row("peak memory, main process", viewerKb / 1024.0, baseKb / 1024.0, "MiB");
        memoryRatio = ratio(viewerKb, baseKb);
        // The cast picks the constructor: a long fits several of QJsonValue's numeric ones equally
        // well, and the call would be ambiguous.
        json["memory_kb"] = double(viewerKb);
        json["memory_baseline_kb"] = double(baseKb);
    }

    // The ratios of the in-process part are written last, when all its blocks have run. A
    // --learner-only run returns earlier, so its JSON lacks these names and finish() does not ask
    // for them.
    json["slide_switch_in_process_ratio"] = slideRatio;
    json["course_load_ratio"] = loadRatio;
    json["connections_per_load"] = connections;
    json["startup_in_process_ratio"] = ratio(startViewer.median(), startBase.median());
    json["memory_ratio"] = memoryRatio;
    json["course_load_ms_20ms_rtt"] = slowLoadMs;
    json["quick"] = o.quick;
    return finish(json, failures);
}
