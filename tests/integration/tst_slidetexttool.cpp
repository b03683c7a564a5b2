// quillmere-check --textes on a course folder holding a page slide, a PDF slide
// and two picture slides with words drawn in them (tests/fixtures/courses/publication;
// the PDF and the pictures are made here): the words found, only a changed slide
// read again, a hand-corrected line kept until --textes-tout. The tool is the
// installed program's own, run as a publisher runs it.
#include "QmTest.h"

#include "check/PageText.h"
#include "course/SlideTexts.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The outcome of one run of the tool. rc keeps -1 after a timeout or a crash, which matches
// neither the 0 nor the 2 the tests expect, so such a run fails them.
struct Run {
    int rc = -1;
    QString out;
    QString err;
};

// Goes from the test binary's folder to its sibling tools folder, so both must keep this layout in
// the build tree. It needs a live application object, hence a function and not a constant.
QString toolPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/quillmere-check");
}

// Large dark words on a light slide, as an exported presentation draws them.
void drawPicture(const QString &path, const QStringList &lines)
{
    QImage image(1024, 768, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the fill must come before any painting.
    image.fill(QColor(0xfb, 0xf7, 0xec));
    QPainter p(&image);
    p.fillRect(0, 0, 1024, 140, QColor(0xd9, 0x96, 0x1a));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(44);
    p.setFont(font);
    p.setPen(QColor(0x3b, 0x2f, 0x1e));
    // y is the text baseline, not the top of the letters. Two lines land at 260 and 350, clear of
    // the band that ends at 140. Six lines fit in the 768 pixels (the sixth at 710); a seventh, at
    // 800, would be cut off.
    int y = 260;
    for (const QString &line : lines) {
        p.drawText(60, y, line);
        y += 90;
    }
    // The painter is still in scope here, so it is ended by hand to finish the drawing before the
    // image is saved.
    p.end();
    // QVERIFY returns only from this helper: a failed save marks the running test as failed, but
    // the caller goes on with its next line.
    QVERIFY(image.save(path));
}

// Writes real text through a painter, not an image of it. The painter is declared after the
// writer, so it is destroyed first and ends the document while the writer still exists.
void writePdf(const QString &path, const QString &text)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(18);
    p.setFont(font);
    p.drawText(QRect(0, 0, writer.width(), writer.height() / 2), Qt::AlignLeft | Qt::TextWordWrap, text);
}

// A file that is missing or can't be opened gives the same empty array as an empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The state file's record of each slide, as JSON text.
QMap<QString, QByteArray> stateRecords(const QString &path)
{
    // Each step of this chain yields an empty object on bad input, so a missing state file, broken
    // JSON or an absent key ends in an empty map, which the size check in the first run then
    // catches.
    const QJsonObject slides = QJsonDocument::fromJson(readAll(path)).object().value(QStringLiteral("diapositives")).toObject();
    QMap<QString, QByteArray> out;
    for (auto it = slides.begin(); it != slides.end(); ++it)
        out.insert(it.key(), QJsonDocument(it.value().toObject()).toJson(QJsonDocument::Compact));
    // Compact JSON with QJsonObject's sorted keys gives equal bytes for equal records, so the
    // tests can compare them as plain arrays.
    return out;
}

} // namespace

// Qt Test runs initTestCase first wherever it stands, then the other slots in the order they are
// declared. The slots from firstRun to handCorrectedLine share course_ and the files the tool
// leaves there, so they can't be reordered or run alone. pageText and whereTheFileGoes don't
// depend on that state.
class TestSlideTextTool : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Set once in initTestCase, inside dir_, and so deleted with it when the test object goes.
    QString course_;

    // Runs the tool to its end and collects both output streams as UTF-8. It makes no check
    // itself: each test judges rc and the texts.
    Run run(const QStringList &args)
    {
        QProcess p;
        p.start(toolPath(), args);
        Run r;
        // waitForFinished also returns false when the program could not be started, so that case
        // ends here too, with rc at -1.
        if (!p.waitForFinished(240000)) {
            p.kill();
            // kill() only asks for the end; this second wait lets the process finish before the
            // QProcess is destroyed.
            p.waitForFinished();
            r.err = QStringLiteral("no end in 240 s");
            return r;
        }
        // exitCode() means something only after a normal exit, so a crash is turned into -1.
        r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // Reads the file afresh at each call, so it shows what the last run, or the test itself,
    // wrote. The 4 matches the number of slides in this course.
    QMap<int, QString> words() const
    {
        return readSlideTexts(readAll(course_ + QStringLiteral("/textes.txt")), 4).words;
    }
    QString statePath() const { return course_ + QStringLiteral("/.textes.txt.etat"); }

private slots:
    void pageText_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QString>("words"); // folded
        QTest::newRow("text and alt") << QByteArray("<p>Une <img src=a.png alt='ruche vide'> ici</p>") << "Une ruche vide ici";
        QTest::newRow("script and style left out")
            << QByteArray("<style>p{}</style><SCRIPT type=x>a<b</SCRIPT >vu<script>x</script>") << "vu";
        // A named and a hexadecimal reference both have to become é, and the closing b tag must
        // not leave a space after the S.
        QTest::newRow("inline tags join a word") << QByteArray("<p><b>S</b>&eacute;curit&#xE9;</p>") << "Sécurité";
        QTest::newRow("blocks part words") << QByteArray("<li>un</li><li>deux</li>un<br>deux") << "un deux un deux";
        QTest::newRow("comment and title") << QByteArray("<title>T</title><!-- a <p>b</p> -->c") << "c";
        QTest::newRow("a lone less-than") << QByteArray("3 < 5 &amp; 5 > 3") << "3 < 5 & 5 > 3";
        QTest::newRow("unknown reference kept") << QByteArray("a &zorg; b &#0; c") << "a &zorg; b \uFFFD c";
        // The literal is cut after \xE9 because a hexadecimal escape takes every hex digit that
        // follows, and the c of "curit" is one. The UTF-8 row below is cut for the same reason.
        QTest::newRow("declared Latin-1")
            << QByteArray("<meta charset=\"iso-8859-1\"><p>s\xE9" "curit\xE9</p>") << "sécurité";
        QTest::newRow("no charset is UTF-8") << QByteArray("<p>s\xC3\xA9" "curit\xC3\xA9</p>") << "sécurité";
        QTest::newRow("image button alt, other inputs not")
            << QByteArray("<input type=image alt=Envoyer><input type=text alt=non value=x>") << "Envoyer";
        QTest::newRow("tag never closed") << QByteArray("avant <p class=\"x") << "avant";
        QTest::newRow("script never closed") << QByteArray("avant <script>var a;") << "avant";
        QTest::newRow("SVG text") << QByteArray("<svg><text x=1>Reine</text><text>ponte</text></svg>") << "Reine ponte";
    }
    void pageText()
    {
        QFETCH(QByteArray, html);
        QFETCH(QString, words);
        // Only the result is folded, so the expected words in the table must be written already
        // folded, with single spaces.
        QCOMPARE(foldSlideWords(qmcheck::pageText(html)), words);
    }

    // Builds the course all later steps work on: the fixture's files are copied, so the tool never
    // writes into the source tree, then slides 2 to 4 are drawn. The digit in each name is the
    // slide number the tests expect, for example diapo3.png for slide 3.
    void initTestCase()
    {
        QVERIFY(QFile::exists(toolPath()));
        QVERIFY(dir_.isValid());
        course_ = dir_.filePath(QStringLiteral("textes"));
        QVERIFY(QDir().mkpath(course_));
        const QDir fixture(QStringLiteral(QM_FIXTURES_DIR "/courses/publication"));
        for (const QString &name : fixture.entryList(QDir::Files))
            QVERIFY(QFile::copy(fixture.filePath(name), course_ + u'/' + name));
        writePdf(course_ + QStringLiteral("/fiche2.pdf"), QStringLiteral("Fiche réflexe : protéger, alerter, secourir."));
        drawPicture(course_ + QStringLiteral("/diapo3.png"), {QStringLiteral("Le frelon asiatique"), QStringLiteral("attaque les ruches")});
        drawPicture(course_ + QStringLiteral("/diapo4.png"), {QStringLiteral("La grappe d'hiver"), QStringLiteral("garde la reine au chaud")});
    }

    // In order: each step starts from what the one before left.
    void firstRun_findsTheWordsOfEveryKindOfSlide()
    {
        const Run r = run({QStringLiteral("--textes"), course_});
        QVERIFY2(r.rc == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("relues : 4 (1-4)")), qPrintable(r.out));
        // The two pictures went through character recognition; the PDF's text layer did not need it.
        QVERIFY2(r.out.contains(QStringLiteral("reconnaissance des caractères : 2 image(s)")), qPrintable(r.out));
        // Progress, slide N of M and the time left.
        QVERIFY2(r.err.contains(QStringLiteral("Diapositive 4 sur 4 lue")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("temps restant")), qPrintable(r.err));
        // The settings name no file: the default one, and the line to add.
        QVERIFY2(r.out.contains(QStringLiteral("ajoutez à sa section [General] la ligne\n  urlTextes=textes.txt")),
                 qPrintable(r.out));

        const QMap<int, QString> w = words();
        QCOMPARE(w.keys(), (QList<int>{1, 2, 3, 4}));
        for (const char *seen : {"Sécurité au rucher", "vareuse", "Un défibrillateur mural", "Enfumoir", "Lève-cadre"})
            QVERIFY2(w.value(1).contains(QString::fromUtf8(seen)), qPrintable(w.value(1)));
        for (const char *hidden : {"onglet", "cramoisi", "scriptinvisible", "commentaireinvisible", "noscriptinvisible"})
            QVERIFY2(!w.value(1).contains(QLatin1String(hidden)), qPrintable(w.value(1)));
        QVERIFY2(w.value(2).contains(QStringLiteral("protéger, alerter, secourir")), qPrintable(w.value(2)));
        // Words are looked for one by one, not as whole lines, so a misread elsewhere in the line
        // or a different line break does not fail the test.
        for (const char *drawn : {"frelon", "asiatique", "ruches"})
            QVERIFY2(w.value(3).contains(QLatin1String(drawn)), qPrintable(w.value(3)));
        for (const char *drawn : {"grappe", "hiver", "reine", "chaud"})
            QVERIFY2(w.value(4).contains(QLatin1String(drawn)), qPrintable(w.value(4)));
        QCOMPARE(stateRecords(statePath()).size(), 4);
    }

    void secondRun_readsNothing()
    {
        // Taken before the run, so the comparison at the end shows that the file's bytes stay the
        // same when nothing is read again.
        const QByteArray before = readAll(course_ + QStringLiteral("/textes.txt"));
        const Run r = run({QStringLiteral("--textes"), course_});
        QVERIFY2(r.rc == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("relues : 0 ")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("inchangées : 4")), qPrintable(r.out));
        QCOMPARE(readAll(course_ + QStringLiteral("/textes.txt")), before);
    }

    void oneSlideChanged_onlyItIsReadAgain()
    {
        // The state must be read before the run, since the tool updates that file. One slide read
        // again and three unchanged then account for all four.
        const QMap<QString, QByteArray> before = stateRecords(statePath());
        drawPicture(course_ + QStringLiteral("/diapo3.png"), {QStringLiteral("Le pollen des fleurs"), QStringLiteral("nourrit les larves")});
        const Run r = run({QStringLiteral("--textes"), course_});
        QVERIFY2(r.rc == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("relues : 1 (3)")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("inchangées : 3")), qPrintable(r.out));
        const QMap<int, QString> w = words();
        QVERIFY2(w.value(3).contains(QStringLiteral("pollen")) && !w.value(3).contains(QStringLiteral("frelon")),
                 qPrintable(w.value(3)));
        // The state tells the same: only slide 3's record moved.
        const QMap<QString, QByteArray> after = stateRecords(statePath());
        // value() gives an empty array for an unknown key, so two missing records would compare
        // equal. Checking the keys first makes the comparisons below mean something.
        QCOMPARE(after.keys(), before.keys());
        for (const QString &n : {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4")})
            QCOMPARE(after.value(n), before.value(n));
        QVERIFY(after.value(QStringLiteral("3")) != before.value(QStringLiteral("3")));
    }

    // Four runs on slide 4: a correction on an unchanged slide, the same correction once the
    // picture has changed, a forced reading of everything, then a change after that reading.
    void handCorrectedLine_keptThenReplacedOnRequest()
    {
        const QString file = course_ + QStringLiteral("/textes.txt");
        QMap<int, QString> w = words();
        const QString corrected = QStringLiteral("La grappe d'hiver garde la reine au chaud (corrigé à la main)");
        w.insert(4, corrected);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(slideTextsFileBytes(w));
        // Closing flushes the text to disk before the tool, a separate process, opens the file.
        f.close();

        Run r = run({QStringLiteral("--textes"), course_});
        QVERIFY2(r.rc == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("corrigées à la main, gardées : 1 (4)")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("relues : 0 ")), qPrintable(r.out));
        QCOMPARE(words().value(4), corrected);

        // The slide changes: the correction still holds, and the publisher is told.
        drawPicture(course_ + QStringLiteral("/diapo4.png"), {QStringLiteral("La grappe d'hiver"), QStringLiteral("mange le miel")});
        r = run({QStringLiteral("--textes"), course_});
        QVERIFY2(r.rc == 0, qPrintable(r.out + r.err));
        QCOMPARE(words().value(4), corrected);
        QVERIFY2(r.out.contains(QStringLiteral("diapositive(s) 4 changée(s) depuis la correction")), qPrintable(r.out));

        r = run({QStringLiteral("--textes"), course_, QStringLiteral("--textes-tout")});
        QVERIFY2(r.rc == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("relues : 4 (1-4)")), qPrintable(r.out));
        const QString line = words().value(4);
        // Both halves are needed: the correction's mark must be gone, and "miel" is in the new
        // picture but not in the corrected line, so it can only come from a fresh reading.
        QVERIFY2(!line.contains(QStringLiteral("corrigé")) && line.contains(QStringLiteral("miel")), qPrintable(line));

        // Read by the tool again, the line is the tool's: a change of the slide replaces it.
        drawPicture(course_ + QStringLiteral("/diapo4.png"), {QStringLiteral("La grappe d'hiver"), QStringLiteral("tremble pour chauffer")});
        r = run({QStringLiteral("--textes"), course_});
        QVERIFY2(r.out.contains(QStringLiteral("relues : 1 (4)")), qPrintable(r.out));
        QVERIFY2(words().value(4).contains(QStringLiteral("tremble")), qPrintable(words().value(4)));
    }

    // Where the file goes: the urlTextes key, never outside the course folder.
    void whereTheFileGoes_data()
    {
        QTest::addColumn<QString>("key");       // the urlTextes line, empty for none
        QTest::addColumn<int>("rc");
        QTest::addColumn<QString>("written");   // relative to the course folder; empty: nothing
        QTest::addColumn<QString>("says");
        QTest::newRow("named") << "urlTextes=mots.txt" << 0 << "mots.txt" << "Fichier des textes écrit";
        QTest::newRow("outside the folder") << "urlTextes=../dehors.txt" << 2 << "" << "ne nomme pas un fichier du dossier";
        QTest::newRow("complete address") << "urlTextes=https://ailleurs.example/t.txt" << 2 << "" << "ne nomme pas un fichier du dossier";
        // This value is no settings line but a mark for the test body, which then gives the tool a
        // folder that does not exist.
        QTest::newRow("no such course") << "absent" << 2 << "" << "n'existe pas";
    }
    void whereTheFileGoes()
    {
        QFETCH(QString, key);
        QFETCH(int, rc);
        QFETCH(QString, written);
        QFETCH(QString, says);
        QTemporaryDir root;
        // The course sits one level below root, so ../dehors.txt would land in root itself, where
        // the last listing would find it.
        const QString folder = root.filePath(QStringLiteral("cours"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(QStringLiteral(QM_FIXTURES_DIR "/courses/publication/page1.htm"), folder + QStringLiteral("/page1.htm")));
        QFile ini(folder + QStringLiteral("/cours.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // One slide, so page1.htm is the only page the course needs. The row's key becomes the
        // last line of the section, for example urlTextes=mots.txt.
        ini.write("[General]\nMaxSlides=1\nDiapName=page\nDiapExt=htm\n" + key.toUtf8() + "\n");
        ini.close();
        const Run r = run({QStringLiteral("--textes"), key == QLatin1String("absent") ? root.filePath(QStringLiteral("x")) : folder});
        QCOMPARE(r.rc, rc);
        // The two streams are joined because the expected sentence may come on either one, success
        // or refusal.
        QVERIFY2((r.out + r.err).contains(says), qPrintable(r.out + r.err));
        // Without QDir::Hidden the listing leaves out dot files on Unix, so a state file named
        // like the one in statePath() does not count here.
        QStringList made = QDir(folder).entryList(QDir::Files);
        made.removeAll(QStringLiteral("cours.ini"));
        made.removeAll(QStringLiteral("page1.htm"));
        // The whole list is compared, so a refused key must leave no new visible file, and an
        // accepted one exactly the file it names.
        QCOMPARE(made, written.isEmpty() ? QStringList() : QStringList{written});
        QCOMPARE(QDir(root.path()).entryList(QDir::Files), QStringList());
        if (!written.isEmpty())
            QVERIFY(readAll(folder + u'/' + written).startsWith("1=Sécurité au rucher"));
    }
};

QM_TEST_MAIN(TestSlideTextTool)
#include "tst_slidetexttool.moc"
