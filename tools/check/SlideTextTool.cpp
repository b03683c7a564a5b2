/*
 * Builds a course's slide-text file from the slides on disk, reusing what it can of the last run.
 * For each slide slideTextMain weighs the line now in the file, the record in the state file and
 * the slide's present fingerprint, then keeps a hand-made line, reuses its own or queues a
 * Reading. A thread pool fills the readings through readOne while the main thread shows progress.
 * Only when the pool is done are the results merged, the texts and then the state written, and a
 * report printed.
 */
#include "SlideTextTool.h"

#include "CourseFolder.h"
#include "PageText.h"
#include "PdfText.h"
#include "PictureText.h"
#include "SlideTextState.h"
#include "common/AtomicFile.h"
#include "common/TextRules.h"
#include "course/SlideTexts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace qmcheck {

namespace {

const char *const kUsage =
    "Usage : quillmere-check --textes DOSSIER [--textes-tout]\n"
    "Écrit le fichier des textes des diapositives d'un cours (une ligne par diapositive,\n"
    "« N=les mots de la diapositive ») dans DOSSIER, le dossier du cours sur le disque, qui\n"
    "contient son fichier de paramètres (ou DOSSIER/fichier.ini pour nommer celui-ci) :\n"
    "le fichier que nomme la clé urlTextes, sinon textes.txt.\n"
    "Pages : le texte affiché et le texte de remplacement des images ; PDF : le texte du\n"
    "document ; images : reconnaissance des caractères (Tesseract, français et anglais).\n"
    "Seules les diapositives changées depuis le dernier passage sont relues ; les lignes\n"
    "corrigées à la main sont gardées.\n"
    "  --textes-tout   relit toutes les diapositives et remplace aussi les lignes corrigées\n"
    "Code de sortie : 0 fichier écrit, 1 écrit mais des diapositives illisibles, 2 rien d'écrit.\n";

enum class SlideKind { Page, Pdf, Picture, Other };

// Goes by the extension alone, in either case; the content is not looked at. SVG counts as a page
// because its text stands in markup and needs no recognition.
SlideKind kindOf(const QString &file)
{
    const QString ext = qm::asciiUpper(QFileInfo(file).suffix());
    if (ext == QLatin1String("HTM") || ext == QLatin1String("HTML") || ext == QLatin1String("XHTML")
        || ext == QLatin1String("SVG"))
        return SlideKind::Page;
    if (ext == QLatin1String("PDF"))
        return SlideKind::Pdf;
    static const QStringList pictures{"JPG", "JPEG", "PNG", "GIF", "BMP", "WEBP", "TIF", "TIFF"};
    return pictures.contains(ext) ? SlideKind::Picture : SlideKind::Other;
}

// One slide waiting to be read. The main thread sets the first fields before the pool starts and
// one worker fills the others, so no lock is needed.
struct Reading {
    int slide = 0;
    QString file;
    SlideSource source;
    SlideKind kind = SlideKind::Other;
    // filled by the worker
    QString words;
    QString error;
    bool recognised = false; // characters were recognised (a picture, or a PDF page without text)
};

// Runs on a pool thread and touches only its own item. A failure goes to r.error and does not stop
// the other slides.
void readOne(Reading &r)
{
    switch (r.kind) {
    case SlideKind::Page: {
        QFile f(r.file);
        if (!f.open(QIODevice::ReadOnly))
            r.error = QStringLiteral("page illisible : %1").arg(f.errorString());
        else
            r.words = pageText(f.readAll());
        break;
    }
    case SlideKind::Pdf:
        r.words = pdfFileText(r.file, &r.error, &r.recognised);
        break;
    case SlideKind::Picture:
        r.recognised = true;
        r.words = pictureFileText(r.file, &r.error);
        break;
    case SlideKind::Other:
        r.error = QStringLiteral("type de fichier dont l'outil ne lit pas les mots (%1)").arg(QFileInfo(r.file).fileName());
        break;
    }
    // The folded words go to both the file and the state, whose lines the next run compares as
    // strings.
    r.words = foldSlideWords(r.words);
}

// "3, 5, 7-12": slide numbers, runs joined.
QString numbers(QList<int> slides)
{
    std::sort(slides.begin(), slides.end());
    QStringList parts;
    // Each turn takes the run from i to j. Three or more numbers are joined, a pair is written
    // out: 3, 5, 6, 8, 9, 10 gives "3, 5, 6, 8-10".
    for (int i = 0; i < slides.size();) {
        int j = i;
        while (j + 1 < slides.size() && slides.at(j + 1) == slides.at(j) + 1)
            ++j;
        parts << (j - i >= 2 ? QStringLiteral("%1-%2").arg(slides.at(i)).arg(slides.at(j))
                             : QString::number(slides.at(i)) + (j > i ? QStringLiteral(", %1").arg(slides.at(j)) : QString()));
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

QString duration(qint64 ms)
{
    // Rounded up, so that 1 ms shows as 1 s: 61200 ms gives 62 s, written "1 min 02 s".
    const qint64 s = (ms + 999) / 1000;
    return s < 60 ? QStringLiteral("%1 s").arg(s) : QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The tool writes files the web server serves: readable by all, as the umask allows.
bool writePublished(const QString &path, const QByteArray &bytes, QString *error)
{
    if (!qm::writeFileAtomically(path, bytes, error))
        return false;
    // The mask can only be read by setting it, so it is put back at once. It belongs to the whole
    // process, but the workers have finished by then. With 022 the file gets 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(path).constData(), 0666 & ~mask);
    return true;
}

struct Options {
    QString folder;
    bool rereadAll = false;
};

// Returns the exit code when the program should stop, or -1 to go on. --textes needs a value and
// is accepted once; a second one falls to the last branch and is refused.
int parse(const QStringList &arguments, Options &options, QTextStream &out, QTextStream &err)
{
    QStringList args = arguments;
    if (args.contains(QLatin1String("-h")) || args.contains(QLatin1String("--help"))) {
        out << kUsage;
        return 0;
    }
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--textes") && !args.isEmpty() && options.folder.isEmpty()) {
            options.folder = args.takeFirst();
        } else if (arg == QLatin1String("--textes-tout")) {
            options.rereadAll = true;
        } else {
            err << "quillmere-check : argument inconnu ou incomplet : " << arg << "\n" << kUsage;
            return 2;
        }
    }
    if (options.folder.isEmpty()) {
        err << "quillmere-check : --textes attend le dossier du cours\n" << kUsage;
        return 2;
    }
    return -1;
}

} // namespace

// Scans the raw arguments, so it can run before any application object exists; slideTextMain makes
// its own.
bool wantsSlideTexts(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--textes") == 0 || std::strcmp(argv[i], "--textes-tout") == 0)
            return true;
    return false;
}

// execv does not come back when it succeeds, and the restarted program finds OMP_THREAD_LIMIT set,
// so it does not restart again. This has to stay ahead of the other work, which would otherwise be
// done twice.
int slideTextMain(int argc, char **argv)
{
    // One recognizer a thread, each on one core: Tesseract's own OpenMP threads
    // on top of them cost twice the time. OpenMP reads its limit when the program
    // starts, so the program starts again with it (unless the caller chose one).
    if (!std::getenv("OMP_THREAD_LIMIT")) {
        ::setenv("OMP_THREAD_LIMIT", "1", 1);
        ::execv("/proc/self/exe", argv);
        // No /proc: carry on, only slower.
    }
    // On Unix, Qt takes the C library's locale from the environment while this object is made, so
    // LC_NUMERIC has to be reset after it.
    QCoreApplication app(argc, argv);
    // Tesseract reads its numbers with the C library.
    std::setlocale(LC_NUMERIC, "C");
    QTextStream out(stdout);
    QTextStream err(stderr);
    Options options;
    if (const int rc = parse(app.arguments().mid(1), options, out, err); rc >= 0)
        return rc;

    CourseFolder course;
    QString error;
    if (!openCourseFolder(options.folder, course, &error)) {
        err << "quillmere-check : " << error << "\n";
        return 2;
    }

    // What the last run wrote, and what the publisher made of it since.
    SlideTexts old;
    // No file yet is an ordinary first run. One that exists but cannot be opened stops the run,
    // since writing over it would lose the lines corrected by hand.
    if (QFile::exists(course.textsFile)) {
        QFile f(course.textsFile);
        if (!f.open(QIODevice::ReadOnly)) {
            err << "quillmere-check : " << course.textsFile << " illisible : " << f.errorString() << "\n";
            return 2;
        }
        old = readSlideTexts(f.readAll(), course.lastSlide, course.firstSlide);
        if (!old.problem.isEmpty() && !old.problem.startsWith(QStringLiteral("diapositives sans ligne")))
            err << "quillmere-check : " << course.textsFile << " : " << old.problem << "\n";
    }
    const QString statePath = slideTextStatePath(course.textsFile);
    QString stateProblem;
    const SlideTextState previous = options.rereadAll ? SlideTextState() : readSlideTextState(statePath, &stateProblem);
    if (!stateProblem.isEmpty())
        err << "quillmere-check : " << stateProblem << "\n";

    QMap<int, QString> words;
    SlideTextState state;
    QList<int> unchanged, kept, keptThoughChanged, unreadable;
    QStringList failures;
    std::vector<Reading> readings;
    for (int n = course.firstSlide; n <= course.lastSlide; ++n) {
        // How byHand comes out: if the record says the tool wrote "a b" and the file holds "a b
        // c", the line is the publisher's. Without a record, a line with words is taken as the
        // publisher's, an empty one is not. With a record, even a line emptied by hand counts as a
        // correction.
        const bool hasOld = old.words.contains(n);
        const QString oldLine = old.words.value(n);
        const auto before = previous.constFind(n);
        const bool known = before != previous.constEnd();
        // A line the tool did not write as it stands is the publisher's.
        const bool byHand = !options.rereadAll && hasOld && !(known && before->madeByTool && before->line == oldLine)
                            && (known || !oldLine.isEmpty());

        SlideSource source;
        QString why = course.notOnDisk.value(n);
        const bool onDisk = why.isEmpty() && describeSlideSource(course.slideFiles.value(n), course.folder, source, &why);
        if (byHand) {
            words.insert(n, oldLine);
            kept << n;
            // A known record keeps its line and madeByTool, by which the next run sees the
            // correction again. Its source moves on to the present file, so a change is announced
            // by the run that first sees it.
            SlideRecord r = known ? *before : SlideRecord();
            r.source = onDisk ? source : r.source;
            state.insert(n, r);
            if (known && onDisk && before->source != source)
                keptThoughChanged << n;
            continue;
        }
        // Slides with a kept line have left the loop by now, so a missing file is a failure only
        // for the others. No record is stored, and the empty line makes the next run try again.
        if (!onDisk) {
            words.insert(n, QString());
            unreadable << n;
            failures << QStringLiteral("diapositive %1 : %2").arg(n).arg(why);
            continue;
        }
        // The reading is skipped only for the tool's own record with the same path, size and hash.
        // A line missing from the texts file is restored from that record.
        if (!options.rereadAll && known && before->madeByTool && before->source == source
            && (!hasOld || oldLine == before->line)) {
            words.insert(n, before->line);
            state.insert(n, *before);
            unchanged << n;
            continue;
        }
        Reading r;
        r.slide = n;
        r.file = course.slideFiles.value(n);
        r.source = source;
        r.kind = kindOf(r.file);
        readings.push_back(r);
    }

    // Every core reads; this thread shows how far it is.
    QThreadPool pool;
    pool.setMaxThreadCount(QThread::idealThreadCount());
    std::atomic<int> done{0};
    std::atomic<int> lastDone{0};
    QElapsedTimer clock;
    clock.start();
    for (Reading &r : readings)
        pool.start([&r, &done, &lastDone] {
            readOne(r);
            // Stored before the count goes up, so that a progress line with a count above 0 has a
            // slide number to show.
            lastDone = r.slide;
            ++done;
        });
    const bool terminal = ::isatty(STDERR_FILENO);
    const int total = int(readings.size());
    int shown = -1;
    auto showProgress = [&] {
        // One copy, so that the count and the estimate agree while workers go on. 10 slides of 40
        // read in 20 s leave 20 x 30 / 10 = 60 s; a count of 0 is set apart because it would
        // divide by zero.
        const int d = done;
        if (d == shown)
            return;
        shown = d;
        const QString left = d == 0 ? QStringLiteral("temps restant : estimation en cours")
                                    : QStringLiteral("temps restant : environ %1")
                                          .arg(duration(clock.elapsed() * (total - d) / d));
        const QString text = QStringLiteral("Diapositive %1 sur %2 lue (n° %3) — %4").arg(d).arg(total).arg(lastDone.load()).arg(left);
        if (terminal)
            err << "\r\033[K" << text << Qt::flush;
        else if (d > 0)
            err << text << "\n" << Qt::flush;
    };
    if (total > 0 && terminal)
        showProgress();
    // Returns false after 200 ms if work remains, so the wait also paces the display.
    while (!pool.waitForDone(200))
        showProgress();
    showProgress();
    if (terminal && total > 0)
        err << "\r\033[K" << Qt::flush;
    const qint64 readMs = clock.elapsed();

    QList<int> read, empty;
    int pictures = 0;
    for (const Reading &r : readings) {
        words.insert(r.slide, r.words);
        read << r.slide;
        pictures += r.recognised ? 1 : 0;
        if (!r.error.isEmpty()) {
            unreadable << r.slide;
            failures << QStringLiteral("diapositive %1 : %2").arg(r.slide).arg(r.error);
            continue; // read again next time
        }
        state.insert(r.slide, SlideRecord{r.source, true, r.words});
    }
    // words now holds every slide of the range, so kept and reused lines without words are listed
    // too; failed slides are reported apart.
    for (auto it = words.cbegin(); it != words.cend(); ++it)
        if (it->isEmpty() && !unreadable.contains(it.key()))
            empty << it.key();

    // The texts go first: if they cannot be written, the old state stays and still goes with the
    // old file.
    if (!writePublished(course.textsFile, slideTextsFileBytes(words), &error)) {
        err << "quillmere-check : " << course.textsFile << " non écrit : " << error << "\n";
        return 2;
    }
    if (!writePublished(statePath, slideTextStateBytes(state), &error))
        err << "quillmere-check : " << statePath << " non écrit : " << error
            << " ; le prochain passage relira toutes les diapositives\n";

    const int slides = course.lastSlide - course.firstSlide + 1;
    out << "Fichier des textes écrit : " << course.textsFile << " (" << slides << " diapositives)\n";
    out << "  relues : " << read.size() << (read.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(numbers(read)))
        << " en " << duration(readMs) << "\n";
    // Elapsed time shared out, not the length of one recognition: 40 pictures in 20 s show 0.5 s.
    // It includes the time spent on other slides, and a PDF counts once, however many of its pages
    // were scanned.
    if (pictures > 0)
        out << "  reconnaissance des caractères : " << pictures << " image(s), "
            << QString::number(double(readMs) / 1000.0 / pictures, 'f', 1) << " s par image avec "
            << pool.maxThreadCount() << " fil(s)\n";
    out << "  inchangées : " << unchanged.size() << "\n";
    if (!kept.isEmpty())
        out << "  corrigées à la main, gardées : " << kept.size() << " (" << numbers(kept)
            << ") ; --textes-tout les remplace\n";
    if (!keptThoughChanged.isEmpty())
        out << "  attention : diapositive(s) " << numbers(keptThoughChanged)
            << " changée(s) depuis la correction à la main ; --textes-tout pour les relire\n";
    if (!empty.isEmpty())
        out << "  sans mots : " << numbers(empty) << "\n";
    for (const QString &f : failures)
        out << "  illisible : " << f << "\n";
    if (!course.textsNamed)
        out << "Le fichier de paramètres " << QFileInfo(course.settingsFile).fileName()
            << " ne nomme pas ce fichier : ajoutez à sa section [General] la ligne\n  urlTextes="
            << QLatin1String(kDefaultTextsName) << "\n";
    // A hand-made line whose slide file is gone does not lead to 1, as the loop never adds it to
    // unreadable.
    return unreadable.isEmpty() ? 0 : 1;
}

} // namespace qmcheck
