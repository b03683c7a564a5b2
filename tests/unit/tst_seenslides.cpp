// The slides read: their stored ranges, a course that shrinks, "next unseen",
// the 1.5 s rule, the chapter marks and the preference file's new keys.
#include "QmTest.h"

#include "settings/PreferenceStore.h"
#include "viewer/ProgressPrefs.h"
#include "settings/UserPrefs.h"
#include "viewer/CourseProgress.h"
#include "viewer/ReadingClock.h"
#include "viewer/SeenSlides.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <numeric>

using progress::Mark;
// Marks are compared in a data-driven test, so the vector type needs declaring as well as the
// enum.
Q_DECLARE_METATYPE(Mark)
Q_DECLARE_METATYPE(std::vector<Mark>)

namespace {
// Slides shown one after the other: (slide, time in ms); slide -1 hides.
using Showings = QList<QPair<int, qint64>>;

// Writes the bytes unchanged, without text mode, so the line ends in a test's string reach the
// file as given. The returned name is valid as long as dir lives.
QString writeFile(const QTemporaryDir &dir, const QByteArray &text)
{
    const QString name = dir.filePath(QStringLiteral("pref_user.ini"));
    QFile f(name);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return name;
}
} // namespace

// Tests the chain from single slides to the stored file: SeenSlides holds the ranges, ReadingClock
// decides when a slide counts as read, chapterMarks() sums ranges up by chapter, and ProgressPrefs
// saves them through a PreferenceStore.
class TestSeenSlides : public QObject {
    Q_OBJECT
private slots:
    void storedForm_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("readBack");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << "" << "" << 0;
        QTest::newRow("one") << "7" << "7" << 1;
        QTest::newRow("ranges") << "1-12,15,20-22" << "1-12,15,20-22" << 16;
        // 1-5 and 3-12 overlap and become 1-12; with 15 and 20-22 that is 12 + 1 + 3 = 16 slides.
        QTest::newRow("unsorted and overlapping") << "20-22,1-5,3-12,15" << "1-12,15,20-22" << 16;
        // Neighbours merge without overlapping, since 3 and 4 are consecutive; this gives each set
        // a single written form.
        QTest::newRow("touching ranges merge") << "1-3,4-6,7" << "1-7" << 7;
        QTest::newRow("single slides merge") << "3,1,2,5" << "1-3,5" << 4;
        QTest::newRow("spaces") << " 1 - 3 , 5 " << "1-3,5" << 4;
        // A bad part is dropped on its own and does not spoil the others: "x", "5-2", "-4" and
        // "7-" go, leaving 1-3 and 8, four slides.
        QTest::newRow("garbage skipped") << "x,1-3,5-2,-4,7-,8" << "1-3,8" << 4;
        QTest::newRow("reversed range skipped") << "9-4" << "" << 0;
        QTest::newRow("empty parts") << ",,4,," << "4" << 1;
        // Ranges must be kept as pairs of ends; storing each slide would need two billion entries
        // for this one line of text.
        QTest::newRow("huge range stays cheap") << "1-2000000000" << "1-2000000000" << 2000000000;
        QTest::newRow("not a number") << "abc" << "" << 0;
    }
    void storedForm()
    {
        QFETCH(QString, stored);
        QFETCH(QString, readBack);
        QFETCH(int, count);
        const SeenSlides seen = SeenSlides::fromText(stored);
        QCOMPARE(seen.toText(), readBack);
        QCOMPARE(seen.countIn(0, INT_MAX), qint64(count));
        // The written form must read back as an equal object, so saving again and again cannot
        // drift.
        QCOMPARE(SeenSlides::fromText(seen.toText()), seen);
    }

    void addInAnyOrder_givesSameRanges()
    {
        // Slides 1 to 40 without 15, in a shuffled order: the gap has to survive however the
        // ranges grow and join around it.
        QVector<int> slides(40);
        std::iota(slides.begin(), slides.end(), 1);
        slides.removeAll(15);
        // A fixed seed keeps the sequence of random numbers the same from run to run, so a failure
        // can be repeated.
        QRandomGenerator random(12345);
        std::shuffle(slides.begin(), slides.end(), random);
        SeenSlides seen;
        for (int n : slides)
            QVERIFY(seen.add(n));
        // add() returns whether the set changed, so a second add of the same slide gives false.
        QVERIFY(!seen.add(slides.first())); // already there
        QCOMPARE(seen.toText(), QStringLiteral("1-14,16-40"));
        QVERIFY(!seen.contains(15));
        QVERIFY(seen.contains(14) && seen.contains(16));
    }

    void shrinkingCourse_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("changed");
        QTest::newRow("course unchanged") << "1-12,15" << 1 << 40 << "1-12,15" << false;
        QTest::newRow("shrunk below a range") << "1-12,15,20-22" << 1 << 10 << "1-10" << true;
        // The end falls inside 20-22, so that range is cut to 20-21 and not dropped.
        QTest::newRow("shrunk inside a range") << "1-12,15,20-22" << 1 << 21 << "1-12,15,20-21" << true;
        QTest::newRow("shrunk to a gap") << "1-12,15,20-22" << 1 << 17 << "1-12,15" << true;
        QTest::newRow("first slide moved up") << "1-12" << 5 << 40 << "5-12" << true;
        QTest::newRow("all gone") << "30-40" << 1 << 20 << "" << true;
        // New slides at the end leave the set as it was; the false result tells that nothing was
        // cut.
        QTest::newRow("grown") << "1-12" << 1 << 80 << "1-12" << false;
    }
    void shrinkingCourse()
    {
        QFETCH(QString, stored);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, kept);
        QFETCH(bool, changed);
        SeenSlides seen = SeenSlides::fromText(stored);
        // keepWithin() changes the object, so it has to run before the text is compared.
        QCOMPARE(seen.keepWithin(first, last), changed);
        QCOMPARE(seen.toText(), kept);
    }

    void nextUnseen_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("next"); // -1: none
        // The search starts after the current slide, so from slide 1 it offers 2 although 1 is
        // unseen as well.
        QTest::newRow("nothing seen") << "" << 1 << 1 << 10 << 2;
        QTest::newRow("skips a run") << "1-5" << 1 << 1 << 10 << 6;
        QTest::newRow("after a gap") << "1-5,7-9" << 5 << 1 << 10 << 6;
        // From 5, slides 6 to 10 are seen; the search goes on from the first slide and finds 1.
        QTest::newRow("wraps round") << "2-10" << 5 << 1 << 10 << 1;
        QTest::newRow("wraps past the start") << "1-3,6-10" << 7 << 1 << 10 << 4;
        // The current slide is tried last, after a full turn: 1 to 9 are seen, so 10 itself is the
        // answer.
        QTest::newRow("at the last slide") << "1-9" << 10 << 1 << 10 << 10;
        QTest::newRow("only the one on screen") << "1-4,6-10" << 5 << 1 << 10 << 5;
        QTest::newRow("all seen") << "1-10" << 4 << 1 << 10 << -1;
        // Stored slides may lie outside the course on both sides; they must be neither offered nor
        // counted as gaps.
        QTest::newRow("seen beyond the course") << "0-20" << 4 << 1 << 10 << -1;
        // 0 is a valid slide number, which is why the result is an optional and not a number with
        // 0 for none.
        QTest::newRow("first slide zero") << "1-5" << 3 << 0 << 5 << 0;
        QTest::newRow("one slide course, unseen") << "" << 1 << 1 << 1 << 1;
        // A last slide below the first means an empty course, where the search has to stop at
        // once.
        QTest::newRow("empty course") << "" << 1 << 1 << 0 << -1;
    }
    void nextUnseen()
    {
        QFETCH(QString, stored);
        QFETCH(int, from);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, next);
        const std::optional<int> got = SeenSlides::fromText(stored).nextUnseen(from, first, last);
        QCOMPARE(got.value_or(-1), next);
    }

    // (slide, time) events, then the slide read at a given time.
    void readingClock_data()
    {
        QTest::addColumn<Showings>("shown"); // slide -1: hidden
        QTest::addColumn<qint64>("at");
        QTest::addColumn<int>("read"); // -1: none
        using E = Showings;
        QTest::newRow("1.5 s exactly") << E{{3, 1000}} << qint64(2500) << 3;
        QTest::newRow("just under") << E{{3, 1000}} << qint64(2499) << -1;
        // Slide 5 came at 80 ms, so at 1000 ms it has been up for 920 ms; 3 and 4 stayed 40 ms
        // each.
        QTest::newRow("passed under a held key") << E{{3, 0}, {4, 40}, {5, 80}} << qint64(1000) << -1;
        // 80 + 1500 = 1580 ms is the first moment when slide 5 counts as read.
        QTest::newRow("where the held key stops, after 1.5 s") << E{{3, 0}, {4, 40}, {5, 80}} << qint64(1580) << 5;
        QTest::newRow("where the held key stops, too soon") << E{{3, 0}, {4, 40}, {5, 80}} << qint64(1500) << -1;
        // Showing the same slide again, as a redraw might, must not restart its time: 1500 is
        // counted from 0, not from 1000.
        QTest::newRow("shown again keeps its start") << E{{3, 0}, {3, 1000}} << qint64(1500) << 3;
        QTest::newRow("hidden") << E{{3, 0}, {-1, 500}} << qint64(5000) << -1;
        // Hiding drops the time gathered so far: counted from the return at 1000, only 1000 ms
        // have passed at 2000. The next row reaches 1500.
        QTest::newRow("hidden then back counts anew") << E{{3, 0}, {-1, 500}, {3, 1000}} << qint64(2000) << -1;
        QTest::newRow("back long enough") << E{{3, 0}, {-1, 500}, {3, 1000}} << qint64(2500) << 3;
        QTest::newRow("nothing shown") << E{} << qint64(5000) << -1;
    }
    void readingClock()
    {
        QFETCH(Showings, shown);
        QFETCH(qint64, at);
        QFETCH(int, read);
        ReadingClock clock;
        // Events are replayed in time order, as the clock has no time source of its own and uses
        // the values passed in.
        for (const auto &[slide, t] : shown) {
            if (slide < 0)
                clock.hidden();
            else
                clock.shown(slide, t);
        }
        QCOMPARE(clock.readAt(at).value_or(-1), read);
        // The waiting time must agree with readAt(): 0 once the slide is read, and above 0 while
        // it is not. A clock showing nothing may give no value at all.
        if (read >= 0)
            QCOMPARE(clock.msUntilRead(at).value_or(-1), qint64(0));
        else if (clock.msUntilRead(at))
            QVERIFY(*clock.msUntilRead(at) > 0);
    }

    void chapterMarks_data()
    {
        QTest::addColumn<QStringList>("summary");
        QTest::addColumn<int>("lastSlide");
        QTest::addColumn<QString>("seen");
        QTest::addColumn<std::vector<Mark>>("marks");
        // The number after the semicolon is the chapter's first slide. With 12 slides the chapters
        // cover 1-4, 5-8 and 9-12, since each ends just before the next one starts; the last line
        // only closes the list.
        const QStringList three{QStringLiteral("1=Intro;1"), QStringLiteral("2=Chapitre 2;5"),
                                QStringLiteral("3=Chapitre 3;9"), QStringLiteral("fin")};
        QTest::newRow("nothing read") << three << 12 << ""
                                      << std::vector<Mark>{Mark::NotStarted, Mark::NotStarted, Mark::NotStarted};
        // 1-4 fills the first chapter, and slide 6 alone is enough to mark 5-8 as started.
        QTest::newRow("first done, second started")
            << three << 12 << "1-4,6" << std::vector<Mark>{Mark::Done, Mark::Started, Mark::NotStarted};
        // The last chapter has no successor to end it, so slide 12 is still missing here.
        QTest::newRow("last runs to the course's end")
            << three << 12 << "9-11" << std::vector<Mark>{Mark::NotStarted, Mark::NotStarted, Mark::Started};
        QTest::newRow("last done") << three << 12 << "9-12"
                                   << std::vector<Mark>{Mark::NotStarted, Mark::NotStarted, Mark::Done};
        QTest::newRow("all done") << three << 12 << "1-12"
                                  << std::vector<Mark>{Mark::Done, Mark::Done, Mark::Done};
        // A chapter's end comes from the next higher start, not from the next line: A covers 1-4
        // and B 5-8. The marks stay in the order of the lines.
        QTest::newRow("chapters out of order")
            << QStringList{QStringLiteral("B;5"), QStringLiteral("A;1"), QStringLiteral("fin")} << 8 << "1-4"
            << std::vector<Mark>{Mark::NotStarted, Mark::Done};
        // The line without a number gets no mark and does not end the chapter before it: A runs
        // over 1-3, up to the start of C.
        QTest::newRow("line without a number")
            << QStringList{QStringLiteral("A;1"), QStringLiteral("Annexe"), QStringLiteral("C;4"),
                           QStringLiteral("fin")}
            << 6 << "1-3" << std::vector<Mark>{Mark::Done, Mark::None, Mark::NotStarted};
        // B starts at 20, beyond the last slide 10, so it has no slides to judge; A takes the
        // whole course.
        QTest::newRow("chapter beyond a shrunk course")
            << QStringList{QStringLiteral("A;1"), QStringLiteral("B;20"), QStringLiteral("fin")} << 10 << "1-10"
            << std::vector<Mark>{Mark::Done, Mark::None};
        // Both chapters start at 1, so neither may end the other: each covers 1-2, up to the start
        // of B.
        QTest::newRow("two chapters on one slide")
            << QStringList{QStringLiteral("A;1"), QStringLiteral("A bis;1"), QStringLiteral("B;3"),
                           QStringLiteral("fin")}
            << 4 << "1-2" << std::vector<Mark>{Mark::Done, Mark::Done, Mark::NotStarted};
    }
    void chapterMarks()
    {
        QFETCH(QStringList, summary);
        QFETCH(int, lastSlide);
        QFETCH(QString, seen);
        QFETCH(std::vector<Mark>, marks);
        const int nodes = int(summary.size()) - 1; // every line but the last
        const std::vector<Mark> got =
            progress::chapterMarks(summary, nodes, 1, lastSlide, SeenSlides::fromText(seen));
        // The sizes are compared first because a failing QCOMPARE leaves the test, which keeps the
        // loop below within got.
        QCOMPARE(got.size(), marks.size());
        for (size_t i = 0; i < marks.size(); ++i)
            QVERIFY2(got[i] == marks[i], qPrintable(QStringLiteral("chapter %1").arg(i)));
    }

    void texts()
    {
        QCOMPARE(progress::counterName(12, 40), QStringLiteral("diapositives vues : 12 sur 40"));
        QCOMPARE(progress::countText(12, 40), QStringLiteral("12 / 40"));
        QCOMPARE(progress::markText(Mark::Done), QStringLiteral("terminé"));
        QCOMPARE(progress::markText(Mark::Started), QStringLiteral("commencé"));
        progress::Record r;
        r.seen = SeenSlides::fromText(QStringLiteral("1-12"));
        r.total = 40;
        r.lastChange = QDateTime(QDate(2026, 12, 17), QTime(18, 2), Qt::LocalTime);
        // 12 of 40 slides gives 100 * 12 / 40 = 30 %.
        QCOMPARE(progress::catalogueDescription(r),
                 QStringLiteral("30 % des diapositives vues (12 sur 40), lu pour la dernière fois le 17/12/2026 à 18:02"));
        // A default record has a total of 0, so there is no percentage to work out and the
        // description stays empty.
        QCOMPARE(progress::catalogueDescription(progress::Record()), QString());
    }

    // 2000 slides read in a scattered order, every other one first: the file stays small.
    void scatteredReading_keepsFileSmall()
    {
        QTemporaryDir dir;
        PreferenceStore store(dir.filePath(QStringLiteral("pref_user.ini")));
        ProgressPrefs prefs(store);
        QVector<int> order(2000);
        std::iota(order.begin(), order.end(), 1);
        QRandomGenerator random(7);
        std::shuffle(order.begin(), order.end(), random);
        progress::Record record;
        record.total = 2000;
        qint64 largest = 0;
        for (int i = 0; i < order.size(); ++i) {
            record.seen.add(order[i]);
            // Saving at each of the 2000 steps would be slow; every 50th, from 0 to 1950, plus the
            // last gives 41 samples of the file size.
            if (i % 50 == 0 || i == order.size() - 1) {
                QVERIFY(prefs.save({QStringLiteral("Cours"), QString(), order[i], 100}, record));
                largest = std::max(largest, QFileInfo(store.fileName()).size());
            }
        }
        // Once the gaps are filled the many ranges collapse into one, which is why the finished
        // file is so small.
        QCOMPARE(prefs.read(QStringLiteral("Cours")).seen.toText(), QStringLiteral("1-2000"));
        QVERIFY2(QFileInfo(store.fileName()).size() < 200, qPrintable(QString::fromUtf8(store.text())));
        // Half read in a scattered order is the worst case of ranges, and it is bounded by the course.
        qInfo("largest file while reading: %lld bytes", largest);
        // The bound is 12000 bytes, 6 for each slide. A lone slide of up to four digits takes 5
        // with its comma, and neighbouring slides share a range.
        QVERIFY(largest < 2000 * 6);
    }

    // A file of an earlier version: nothing seen yet, the place as it always was;
    // the new keys are added beside the old ones, which stay.
    void earlierVersionFile_readsAsNothingSeen()
    {
        QTemporaryDir dir;
        // The section has a place and a zoom but no progress keys, next to a key and sections that
        // progress saving must leave alone.
        const QByteArray earlier = "[General]\r\nActiveCours=Anglais\r\nRelPath=/langues\r\n"
                                   "[Anglais]\r\nNumRendu=14\r\nZoomPct=120\r\ntreeview.width=300\r\n"
                                   "[Proxy]\r\nProxyHost=\r\nProxyPort=80\r\n";
        PreferenceStore store(writeFile(dir, earlier));
        ProgressPrefs progressPrefs(store);
        const progress::Record record = progressPrefs.read(QStringLiteral("Anglais"));
        // Missing keys must read as an empty set, a total of 0 and an invalid date, not as an
        // error.
        QVERIFY(record.seen.isEmpty());
        QCOMPARE(record.total, 0);
        QVERIFY(!record.lastChange.isValid());

        UserPrefs prefs(store, [](const QString &, const QString &) {});
        CourseState state;
        ProxyData proxy;
        QVERIFY(prefs.load(QString(), state, proxy).fileFound);
        QCOMPARE(state.NumDiapo, 14);
        QCOMPARE(state.ZoomPct, 120.0);

        progress::Record now;
        now.seen = SeenSlides::fromText(QStringLiteral("14-15"));
        now.total = 40;
        now.lastChange = QDateTime::currentDateTimeUtc();
        // The place is saved along with the record: slide 15 replaces the 14 in NumRendu.
        QVERIFY(progressPrefs.save({QStringLiteral("Anglais"), QStringLiteral("/langues"), 15, 120}, now));
        const QString text = QString::fromUtf8(store.text());
        QVERIFY2(text.contains(QStringLiteral("Vues=14-15")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("treeview.width=300")), qPrintable(text));
        // A second store on the same file shows that the values reached the disk and are not just
        // held in the first one.
        PreferenceStore again(store.fileName());
        const progress::Record back = ProgressPrefs(again).read(QStringLiteral("Anglais"));
        QCOMPARE(back.seen.toText(), QStringLiteral("14-15"));
        QCOMPARE(back.total, 40);
        // The current time has milliseconds, so the comparison is made in whole seconds.
        QCOMPARE(back.lastChange.toSecsSinceEpoch(), now.lastChange.toSecsSinceEpoch());
        QCOMPARE(again.readString(QStringLiteral("Anglais"), QStringLiteral("NumRendu"), QString()), QStringLiteral("15"));
    }

    // Reading a course's progress with no file must not make the preferences'
    // own load take a missing file for an empty one (ZoomPct stays 0).
    void missingFile_staysMissing()
    {
        QTemporaryDir dir;
        PreferenceStore store(dir.filePath(QStringLiteral("pref_user.ini")));
        // The progress is read first, through the same store that load() uses next; the order
        // matters, since this read is what could make the file look present.
        QVERIFY(ProgressPrefs(store).read(QStringLiteral("Cours")).seen.isEmpty());
        UserPrefs prefs(store, [](const QString &, const QString &) {});
        CourseState state;
        ProxyData proxy;
        QVERIFY(!prefs.load(QString(), state, proxy).fileFound);
        QCOMPARE(state.ZoomPct, 0.0);
    }
};

QM_TEST_MAIN(TestSeenSlides)
#include "tst_seenslides.moc"
