// The two full-text engines the course search could use, on the same
// generated course (bench/SearchCourse): SQLite's FTS5 in memory with the
// Snowball French stemmer, as the viewer uses it (viewer/CourseSearch: the
// result lines made too), and Xapian's in-memory database with its French
// stemmer, positions for phrases and the last word a prefix (FLAG_PARTIAL),
// fed the same folded text (only the slides' numbers fetched, no lines).
//
//   quillmere-search-engines [SLIDES]            both, each in a process of its own
//   quillmere-search-engines --engine NAME N     one (xapian or fts5), JSON on stdout
//
// Figures: index time (ms), the longest of the viewer's batches (ms: what a
// search typed meanwhile may wait; FTS5 only), memory added by the index
// (resident set, MiB), time of one query at every key of the typed queries
// (median and 95th percentile, ms).
#include <xapian.h> // before Qt's headers

#include "SearchCourse.h"
#include "viewer/CourseSearch.h"
#include "viewer/SearchFolding.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {
double residentMib()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.value(1).toDouble() * 4096.0 / (1024.0 * 1024.0);
}

struct Figures {
    double indexMs = 0;
    double batchMaxMs = 0; // the longest batch given to the index: the most a search waits meanwhile
    double memoryMib = 0;
    std::vector<double> keyMs;
    int lastHits = 0;
};

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// Every text the field holds while a query is typed, from its second character.
QStringList keystrokes()
{
    QStringList out;
    for (const QString &q : bench::searchQueries())
        for (int i = 2; i <= q.size(); ++i)
            out << q.left(i);
    return out;
}

Figures runXapian(int slides)
{
    Figures f;
    std::vector<std::string> texts;
    for (int n = 1; n <= slides; ++n)
        texts.push_back(searchfolding::fold(bench::searchSlideWords(n)).toStdString());
    malloc_trim(0);
    const double before = residentMib();
    QElapsedTimer t;
    t.start();
    Xapian::WritableDatabase db(std::string(), Xapian::DB_BACKEND_INMEMORY);
    Xapian::TermGenerator gen;
    gen.set_stemmer(Xapian::Stem("french"));
    gen.set_stemming_strategy(Xapian::TermGenerator::STEM_SOME);
    for (int n = 1; n <= slides; ++n) {
        Xapian::Document doc;
        gen.set_document(doc);
        gen.index_text(texts[size_t(n - 1)]);
        doc.set_data(std::to_string(n));
        db.add_document(doc);
    }
    f.indexMs = double(t.nsecsElapsed()) / 1e6;
    texts.clear();
    malloc_trim(0);
    f.memoryMib = residentMib() - before;
    Xapian::QueryParser parser;
    parser.set_stemmer(Xapian::Stem("french"));
    parser.set_stemming_strategy(Xapian::QueryParser::STEM_SOME);
    parser.set_database(db);
    parser.set_default_op(Xapian::Query::OP_AND);
    parser.set_max_expansion(100, Xapian::Query::WILDCARD_LIMIT_MOST_FREQUENT, Xapian::QueryParser::FLAG_PARTIAL);
    for (const QString &typed : keystrokes()) {
        t.start();
        try {
            Xapian::Enquire enquire(db);
            enquire.set_query(parser.parse_query(searchfolding::fold(typed).toStdString(),
                                                 Xapian::QueryParser::FLAG_PHRASE | Xapian::QueryParser::FLAG_PARTIAL));
            const Xapian::MSet found = enquire.get_mset(0, 100);
            f.lastHits = 0;
            for (auto it = found.begin(); it != found.end(); ++it)
                f.lastHits += it.get_document().get_data().empty() ? 0 : 1;
        } catch (const Xapian::Error &) {
            f.lastHits = -1;
        }
        f.keyMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return f;
}

Figures runCourseSearch(int slides)
{
    Figures f;
    QVector<SlideText> texts;
    for (int n = 1; n <= slides; ++n)
        texts << SlideText{n, QString(), QString(), bench::searchSlideWords(n)};
    malloc_trim(0);
    const double before = residentMib();
    QElapsedTimer t;
    t.start();
    CourseSearch search;
    QElapsedTimer batch;
    for (int at = 0; at < texts.size(); at += CourseSearch::IndexBatch) {
        batch.start();
        search.add(texts.mid(at, CourseSearch::IndexBatch));
        f.batchMaxMs = std::max(f.batchMaxMs, double(batch.nsecsElapsed()) / 1e6);
    }
    f.indexMs = double(t.nsecsElapsed()) / 1e6;
    malloc_trim(0);
    // The index keeps the slides' words for its result lines: counted in.
    f.memoryMib = residentMib() - before;
    texts.clear();
    for (const QString &typed : keystrokes()) {
        t.start();
        f.lastHits = int(search.search(typed).size());
        f.keyMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int engineAt = int(args.indexOf(QStringLiteral("--engine")));
    if (engineAt > 0) {
        const QString engine = args.value(engineAt + 1);
        const int slides = args.value(engineAt + 2).toInt();
        const Figures f = engine == QLatin1String("xapian") ? runXapian(slides) : runCourseSearch(slides);
        QJsonObject o{{QStringLiteral("engine"), engine},
                      {QStringLiteral("slides"), slides},
                      {QStringLiteral("index_ms"), f.indexMs},
                      {QStringLiteral("batch_max_ms"), f.batchMaxMs},
                      {QStringLiteral("memory_mib"), f.memoryMib},
                      {QStringLiteral("key_median_ms"), percentile(f.keyMs, 0.5)},
                      {QStringLiteral("key_p95_ms"), percentile(f.keyMs, 0.95)},
                      {QStringLiteral("keys"), int(f.keyMs.size())}};
        printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
        return 0;
    }
    const QString slides = args.size() > 1 ? args.at(1) : QStringLiteral("2000");
    printf("%-8s %8s %10s %10s %12s %12s %10s\n", "engine", "slides", "index ms", "batch max", "memory MiB", "key median",
           "key p95");
    for (const char *engine : {"fts5", "xapian"}) {
        QProcess p;
        p.start(app.applicationFilePath(), {QStringLiteral("--engine"), QLatin1String(engine), slides});
        p.waitForFinished(600000);
        const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        if (o.isEmpty() || p.exitCode() != 0) {
            fprintf(stderr, "%s: no figures (exit %d)\n", engine, p.exitCode());
            return 1;
        }
        const double batchMax = o.value(QStringLiteral("batch_max_ms")).toDouble();
        printf("%-8s %8d %10.1f %10s %12.1f %12.2f %10.2f\n", engine, o.value(QStringLiteral("slides")).toInt(),
               o.value(QStringLiteral("index_ms")).toDouble(),
               batchMax > 0 ? qPrintable(QString::number(batchMax, 'f', 1)) : "-", o.value(QStringLiteral("memory_mib")).toDouble(),
               o.value(QStringLiteral("key_median_ms")).toDouble(), o.value(QStringLiteral("key_p95_ms")).toDouble());
    }
    return 0;
}
