/*
 * Checks the small text rules: splitting a "label=title;target" line, taking the last part of an
 * address, ASCII upper case, strict integer conversion and INI reading and writing. The first
 * three splitting functions are chained as a caller would chain them, the value part feeding the
 * title and target parts. The INI tests parse text held in memory, so no file is touched, and the
 * writing test parses its own output again.
 */
#include "QmTest.h"

#include "common/Errors.h"
#include "common/IniFile.h"
#include "common/TextRules.h"

class TestTextRules : public QObject {
    Q_OBJECT
private slots:
    void lineParts_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("target");
        QTest::newRow("label, title and number") << "3=Chapitre 2;12" << "Chapitre 2;12" << "Chapitre 2" << "12";
        QTest::newRow("no label") << "Chapitre 2;12" << "Chapitre 2;12" << "Chapitre 2" << "12";
        // The label ends at the first equals sign, so the second stays in the value and in the
        // title.
        QTest::newRow("two equals") << "a=b=c;d" << "b=c;d" << "b=c" << "d";
        // Without a semicolon the whole value serves as both title and target.
        QTest::newRow("no semicolon") << "1=page.htm" << "page.htm" << "page.htm" << "page.htm";
        // A semicolon with nothing after it gives an empty target, not the title as in the row
        // above.
        QTest::newRow("empty target") << "1=Titre;" << "Titre;" << "Titre" << "";
        QTest::newRow("empty line") << "" << "" << "" << "";
        // The first semicolon splits; the target keeps the second.
        QTest::newRow("two semicolons") << "x;y;z" << "x;y;z" << "x" << "y;z";
    }
    void lineParts()
    {
        QFETCH(QString, line);
        QFETCH(QString, value);
        QFETCH(QString, title);
        QFETCH(QString, target);
        QCOMPARE(qm::valuePart(line), value);
        QCOMPARE(qm::titlePart(qm::valuePart(line)), title);
        QCOMPARE(qm::targetPart(qm::valuePart(line)), target);
    }

    void fileNamePart_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        // The name starts after the last slash, backslash or colon; a fragment such as #p2 stays
        // attached.
        QTest::newRow("path") << "https://h.example/c/diapo12.jpg#p2" << "diapo12.jpg#p2";
        QTest::newRow("backslash") << "c\\d\\e.htm" << "e.htm";
        QTest::newRow("colon last") << "about:blank" << "blank";
        QTest::newRow("none") << "plain" << "plain";
        // Nothing follows the last separator, so the name is empty rather than "b".
        QTest::newRow("trailing slash") << "a/b/" << "";
    }
    void fileNamePart()
    {
        QFETCH(QString, address);
        QFETCH(QString, name);
        QCOMPARE(qm::fileNamePart(address), name);
    }

    // The é must stay as it is: a full Unicode upper case would turn it into É.
    void asciiUpper_foldsOnlyAsciiLetters() { QCOMPARE(qm::asciiUpper(QStringLiteral("htm-é-i")), QStringLiteral("HTM-é-I")); }

    void strToInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "12" << true << 12;
        // Spaces are accepted in front of the number but refused after it, as the row "trailing
        // space" shows.
        QTest::newRow("leading spaces") << "  7" << true << 7;
        QTest::newRow("negative") << "-3" << true << -3;
        QTest::newRow("max") << "2147483647" << true << 2147483647;
        // The literal is long long because 2147483648 does not fit an int; the cast gives the int
        // that the column's type requires.
        QTest::newRow("min") << "-2147483648" << true << int(-2147483648LL);
        // One above the int maximum must fail rather than wrap round. The 0 in the failing rows is
        // a filler that the test does not compare.
        QTest::newRow("too big") << "2147483648" << false << 0;
        QTest::newRow("trailing space") << "12 " << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("letters") << "1a" << false << 0;
        QTest::newRow("sign only") << "-" << false << 0;
    }
    void strToInt()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        if (ok) {
            QCOMPARE(qm::strToInt(text), value);
        } else {
            try {
                qm::strToInt(text);
                // Reached only when strToInt returned without throwing.
                QFAIL("no conversion error");
            } catch (const EConvertError &e) {
                // The message quotes the text untouched: for "12 " the space stays inside the
                // quotes.
                QCOMPARE(e.text(), QStringLiteral("\"%1\" is an invalid integer").arg(text));
            }
        }
    }

    void ini_readsWithTheFileRules()
    {
        // The text holds a mark, a comment, a line without an equals sign, a repeated key and a
        // repeated section. The first match wins for both repeats: Path gives p1, neither "second"
        // nor "later section".
        const IniFile ini = IniFile::fromText("\xEF\xBB\xBF; comment\r\n[cours]\r\nA=Premier\r\nDeuxieme\r\n"
                                              "x=a=b\r\n\r\n[Premier]\r\n  Path = p1 \r\ninifile=p.ini\r\n"
                                              "PATH=second\r\n[premier]\r\nPath=later section\r\n");
        // Section lines come back whole and in order, "Deuxieme" included, without the blank line
        // that follows them.
        QCOMPARE(ini.sectionLines("COURS"), QStringList({"A=Premier", "Deuxieme", "x=a=b"}));
        QCOMPARE(ini.readString("PREMIER", "path", "1"), QStringLiteral("p1"));
        QCOMPARE(ini.readString("Premier", "INIFILE", "error"), QStringLiteral("p.ini"));
        QCOMPARE(ini.readString("Premier", "missing", "error"), QStringLiteral("error"));
        QCOMPARE(ini.readString("Nowhere", "Path", "1"), QStringLiteral("1"));
        // The section name must match as a whole; a stray semicolon is not ignored.
        QVERIFY(!ini.hasSection("Cours;"));
    }

    void ini_caseFoldsAsciiOnly()
    {
        const IniFile ini = IniFile::fromText("[Éte]\nclé=1\n");
        // CL folds to cl and é is the same on both sides, so the key matches. In the next check É
        // and é differ, so the section is not found and the default comes back.
        QCOMPARE(ini.readString("Éte", "CLé", "d"), QStringLiteral("1"));
        QCOMPARE(ini.readString("éte", "clé", "d"), QStringLiteral("d"));
    }

    void ini_writeKeepsOtherLinesAndRoundTrips()
    {
        IniFile ini = IniFile::fromText("[General]\nActiveCours=A\nFuture=kept\n[A]\nNumRendu=3\n");
        // The names differ in case from the stored ones, yet the existing line must be replaced. A
        // second section added at the end would lose to the first when read back, giving A.
        ini.writeString("general", "activecours", "B");
        // Section B does not exist yet, so the write has to create it and leave NumRendu in
        // section A at 3.
        ini.writeString("B", "NumRendu", "7");
        const IniFile back = IniFile::fromText(ini.toText());
        QCOMPARE(back.readString("General", "ActiveCours", ""), QStringLiteral("B"));
        QCOMPARE(back.readString("General", "Future", ""), QStringLiteral("kept"));
        QCOMPARE(back.readString("A", "NumRendu", ""), QStringLiteral("3"));
        QCOMPARE(back.readString("B", "NumRendu", ""), QStringLiteral("7"));
    }
};

QM_TEST_MAIN(TestTextRules)
#include "tst_textrules.moc"
