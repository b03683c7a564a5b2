/*
 * Checks how slide texts, one "number=words" line per slide, are read from bytes and written back.
 * read() runs once per row of read_data(), hands the bytes and the slide range to readSlideTexts,
 * and compares the words kept, the lines counted and the problem sentence. The other tests build
 * their input in code: lines past the length limit, and maps sent through slideTextsFileBytes,
 * alone or followed by a read. A faulty line costs at most itself; the lines after it are still
 * read.
 */
#include "QmTest.h"

#include "course/SlideTexts.h"

#include <climits>

namespace {
// "n=words" for every slide read, in slide order: one text to compare.
QStringList shown(const QMap<int, QString> &words)
{
    QStringList out;
    // QMap iterates in ascending key order, so the list comes out in slide order whatever the
    // order of the lines read.
    for (auto it = words.cbegin(); it != words.cend(); ++it)
        out << QString::number(it.key()) + u'=' + it.value();
    return out;
}
} // namespace

class TestSlideTexts : public QObject {
    Q_OBJECT
private slots:
    void read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("firstSlide");
        QTest::addColumn<int>("lastSlide");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("problem"); // a part of the problem text; empty: none at all

        const QStringList ab{"1=abeille", "2=bourdon"};
        QTest::newRow("plain") << QByteArray("1=abeille\n2=bourdon\n") << 1 << 2 << ab << 2 << "";
        // The literal is split after the mark because a hex escape takes in every hex digit that
        // follows: \xBF1 would be one escape.
        QTest::newRow("mark and CR LF") << QByteArray("\xEF\xBB\xBF" "1=abeille\r\n2=bourdon\r\n") << 1 << 2 << ab << 2 << "";
        QTest::newRow("no last line end") << QByteArray("1=abeille\n2=bourdon") << 1 << 2 << ab << 2 << "";
        // Blank lines, even of spaces and tabs, are left out of the line count: five line ends
        // here, but lines is 2.
        QTest::newRow("blank lines say nothing") << QByteArray("\n1=abeille\n \t\n2=bourdon\n\n") << 1 << 2 << ab << 2 << "";
        QTest::newRow("accents kept") << QByteArray("1=Sécurité des ruches\n") << 1 << 1
                                      << QStringList{"1=Sécurité des ruches"} << 1 << "";
        // A no-break space (C2 A0) and a lone CR fold like other whitespace; the CR does not end
        // the line.
        QTest::newRow("whitespace folded") << QByteArray("1=  la \t reine\xC2\xA0vit \r ans  \r\n") << 1 << 1
                                           << QStringList{"1=la reine vit ans"} << 1 << "";
        // Only the first equals sign splits the line; later ones belong to the words.
        QTest::newRow("equals in the words") << QByteArray("1=a=b ; c\n") << 1 << 1 << QStringList{"1=a=b ; c"} << 1 << "";
        QTest::newRow("label with spaces") << QByteArray(" 1 =abeille\n") << 1 << 1 << QStringList{"1=abeille"} << 1 << "";
        // A label with nothing after the equals sign still gives the slide an entry, with empty
        // words, so it is not reported as missing.
        QTest::newRow("no words is a slide") << QByteArray("1=\n2=bourdon\n") << 1 << 2
                                             << QStringList{"1=", "2=bourdon"} << 2 << "";
        // Slide 0 is accepted because firstSlide is 0; the row "below the first slide" refuses the
        // same line when firstSlide is 1.
        QTest::newRow("slide zero course") << QByteArray("0=titre\n1=abeille\n") << 0 << 1
                                           << QStringList{"0=titre", "1=abeille"} << 2 << "";

        QTest::newRow("out of order kept") << QByteArray("2=bourdon\n1=abeille\n") << 1 << 2 << ab << 2
                                           << "lignes hors d'ordre (ligne 2)";
        // The refused line still counts, so lines is 3 while only two slides are kept.
        QTest::newRow("more lines than slides") << QByteArray("1=abeille\n2=bourdon\n3=frelon\n") << 1 << 2 << ab << 3
                                                << "1 ligne non lue (ligne 3 : la diapositive 3 n'est pas dans le cours (1 à 2))";
        QTest::newRow("below the first slide") << QByteArray("0=titre\n1=abeille\n2=bourdon\n") << 1 << 2 << ab << 3
                                               << "la diapositive 0 n'est pas dans le cours";
        QTest::newRow("no equals") << QByteArray("1=abeille\nfrelon\n2=bourdon\n") << 1 << 2 << ab << 3
                                   << "1 ligne non lue (ligne 2 : pas de « = »)";
        QTest::newRow("label not a number") << QByteArray("1=abeille\ndeux=frelon\n2=bourdon\n") << 1 << 2 << ab << 3
                                            << "« deux » n'est pas un numéro de diapositive";
        // One mark is dropped at the start of the bytes. The second stays in the label, which is
        // then no number, so slide 1 gets no words.
        QTest::newRow("second mark is a character") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "1=frelon\n2=bourdon\n") << 1 << 2
                                                     << QStringList{"2=bourdon"} << 2 << "n'est pas un numéro";
        QTest::newRow("repeated slide: the first holds") << QByteArray("1=abeille\n1=frelon\n2=bourdon\n") << 1 << 2 << ab << 3
                                                         << "la diapositive 1 a déjà sa ligne";
        // E9 alone is not valid UTF-8. The literal is split before "curit" because c is a hex
        // digit and would join the escape.
        QTest::newRow("invalid UTF-8 line left out") << QByteArray("1=s\xE9" "curit\xE9\n2=bourdon\n") << 1 << 2
                                                     << QStringList{"2=bourdon"} << 2 << "ligne 1 : UTF-8 non valide";
        QTest::newRow("sequence cut at the line end") << QByteArray("1=caf\xC3\n2=bourdon\n") << 1 << 2
                                                      << QStringList{"2=bourdon"} << 2 << "UTF-8 non valide";
        // ED A0 80 would encode U+D800, half of a surrogate pair, which UTF-8 does not allow.
        QTest::newRow("surrogate encoded") << QByteArray("1=\xED\xA0\x80\n2=bourdon\n") << 1 << 2
                                           << QStringList{"2=bourdon"} << 2 << "UTF-8 non valide";
        QTest::newRow("several faults, one sentence")
            << QByteArray("x\n1=abeille\ny\n") << 1 << 1 << QStringList{"1=abeille"} << 3
            << "2 lignes non lues (la première : ligne 1 : pas de « = »)";
        // Slides 2 and 4 of 1 to 4 have no line: two missing, the first being 2.
        QTest::newRow("missing slides") << QByteArray("1=abeille\n3=frelon\n") << 1 << 4
                                        << QStringList{"1=abeille", "3=frelon"} << 2
                                        << "diapositives sans ligne : 2 (la première : 2)";
        QTest::newRow("one missing slide") << QByteArray("2=bourdon\n") << 1 << 2 << QStringList{"2=bourdon"} << 1
                                           << "diapositives sans ligne : 1 (la première : 1)";
        QTest::newRow("empty file") << QByteArray() << 1 << 3 << QStringList() << 0
                                    << "diapositives sans ligne : 3 (la première : 1)";
        // The range holds 2147483647 slides and one has a line, which leaves 2147483646. An int
        // counter stepped past lastSlide would overflow here.
        QTest::newRow("a course claiming every number") << QByteArray("1=abeille\n") << 1 << INT_MAX
                                                        << QStringList{"1=abeille"} << 1
                                                        << "diapositives sans ligne : 2147483646 (la première : 2)";
        // With lastSlide below firstSlide the range is empty, so even slide 1 is outside it.
        QTest::newRow("no slides at all") << QByteArray("1=abeille\n") << 1 << 0 << QStringList() << 1
                                          << "n'est pas dans le cours";
    }
    void read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, firstSlide);
        QFETCH(int, lastSlide);
        QFETCH(QStringList, words);
        QFETCH(int, lines);
        QFETCH(QString, problem);
        // The last slide comes before the first in the call, unlike in the columns; both are int,
        // so a swap would compile.
        const SlideTexts texts = readSlideTexts(bytes, lastSlide, firstSlide);
        QCOMPARE(shown(texts.words), words);
        QCOMPARE(texts.lines, lines);
        // An empty expectation needs an exact comparison, since contains() is true of an empty
        // string for any problem text.
        if (problem.isEmpty())
            QCOMPARE(texts.problem, QString());
        else
            QVERIFY2(texts.problem.contains(problem), qPrintable(texts.problem));
    }

    // A 10 MB line costs one cut line and its report, never the lines after it.
    void hugeLineCutAtASpace()
    {
        QByteArray bytes = "1=";
        while (bytes.size() < 10 * 1024 * 1024)
            bytes += "ruche ";
        bytes += "\n2=bourdon\n";
        const SlideTexts texts = readSlideTexts(bytes, 2);
        QCOMPARE(texts.words.size(), 2);
        const QString first = texts.words.value(1);
        QVERIFY(first.size() <= MaxSlideTextChars);
        // The cut goes back to a space: 16666 words take 99995 characters and the next would pass
        // 100000, so fewer than 10 are lost.
        QVERIFY(first.size() > MaxSlideTextChars - 10);
        QVERIFY(first.endsWith(QStringLiteral("ruche")));
        QCOMPARE(texts.words.value(2), QStringLiteral("bourdon"));
        QVERIFY2(texts.problem.contains(QStringLiteral("ligne 1 trop longue, coupée à 100000 caractères")),
                 qPrintable(texts.problem));
    }

    // A word longer than the limit is cut whole, never through a character.
    void hugeWordNeverSplitsACharacter()
    {
        // With the single "a" in front, pairs start at odd positions. The 100000th unit is then
        // the first half of a pair, and the cut must fall one unit earlier.
        QString word = QStringLiteral("a"); // then pairs: the limit falls after a first half
        while (word.size() < MaxSlideTextChars + 10)
            word += QStringLiteral("😀");
        const QString folded = foldSlideWords(word);
        QVERIFY(folded.size() <= MaxSlideTextChars);
        QVERIFY(!folded.back().isHighSurrogate());
        // Written and read back, the long word must equal what foldSlideWords gives, so cutting
        // already cut words changes nothing.
        QCOMPARE(readSlideTexts(slideTextsFileBytes({{1, word}}), 1).words.value(1), folded);
    }

    void writeFoldsAndOrders()
    {
        // Line breaks inside words must become spaces, or "reine" would start a line of its own in
        // the file. The map sorts the slides, and empty words still get their "3=" line.
        const QMap<int, QString> words{{2, QStringLiteral("la\nreine\r\n vit\t")}, {1, QStringLiteral("Sécurité")}, {3, QString()}};
        QCOMPARE(slideTextsFileBytes(words), QByteArray("1=Sécurité\n2=la reine vit\n3=\n"));
    }

    // What is written reads back as it was, without a problem.
    void writeThenRead()
    {
        // U+FEFF opens the words of slide 2 but not the file, so it is kept as a character. The
        // outer spaces of slide 1 are folded away.
        const QMap<int, QString> words{{1, QStringLiteral("  a = b  ")}, {2, QStringLiteral("\xFEFF mark")}, {3, QString()}};
        const SlideTexts texts = readSlideTexts(slideTextsFileBytes(words), 3);
        QCOMPARE(texts.problem, QString());
        QCOMPARE(shown(texts.words), (QStringList{"1=a = b", QString::fromUtf8("2=\xEF\xBB\xBF mark"), "3="}));
    }
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file.
QM_TEST_MAIN(TestSlideTexts)
#include "tst_slidetexts.moc"
