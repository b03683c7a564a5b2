/*
 * Checks the rules that turn catalogue, settings and line-file texts into entries, paths, slide
 * addresses and tree titles. The texts are built in memory with IniFile::fromText or as string
 * lists, so no course folder has to exist. Settings go into a CourseState, and the address
 * functions read their folder, name pattern and current slide from that same state, so it has to
 * be filled before they are called. Bad numbers and bad indexes are expected as exceptions whose
 * exact text is compared.
 */
#include "QmTest.h"

#include "common/Errors.h"
#include "course/CatalogueReader.h"
#include "course/CourseSettings.h"
#include "course/LineFiles.h"

namespace {

// A course in folder /f with slides diapo<N>.jpg.
void setCourse(CourseState &s)
{
    // Fills just the fields that the fixed slide address is made of; the extension is held without
    // its dot. With these values slide 12 is /f/diapo12.jpg. Fields such as NumDiapo or
    // ListeSlides are left for the test to set.
    s.CoursBase = QStringLiteral("/f");
    s.DiapName = QStringLiteral("diapo");
    s.DiapExt = QStringLiteral("jpg");
}

// Error has to be named by the caller, since it can't be deduced from f. An exception of another
// type is not caught here and fails the test. A normal return gives "<no error>", so a missing
// exception shows up as a text mismatch.
template <typename Error, typename F>
QString errorText(F &&f)
{
    try {
        f();
    } catch (const Error &e) {
        return e.text();
    }
    return QStringLiteral("<no error>");
}

} // namespace

// Qt Test runs the private slots as tests, and a slot named like a test plus _data supplies its
// rows. Both names must change together, or the test finds no columns to fetch.
class TestCourseLogic : public QObject {
    Q_OBJECT
private slots:
    // --- catalogue ---------------------------------------------------------

    void catalogueEntries_data()
    {
        // The column type must match the QFETCH in the test. A bare literal streamed into a row is
        // stored as a QString, which is why the rows of this column wrap their text in QByteArray.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QStringList>("entries");
        // An entry is what follows the first "=", or the whole line if there is none: "c1=Course
        // A" gives "Course A", "Folder B" gives itself, and "x=a=b" gives "a=b". The next section
        // header ends the list, so "Path=a" is no entry.
        const QByteArray cat = "[Cours]\nc1=Course A\nFolder B\nx=a=b\n[Course A]\nPath=a\n";
        QTest::newRow("root, normal") << cat << "" << "" << QStringList{"Course A", "Folder B", "a=b"};
        // ".." comes first when base differs from root. The dev rows, whose root is not empty,
        // show that the comparison is with root and not with an empty string.
        QTest::newRow("folder, normal") << cat << "/b" << "" << QStringList{"..", "Course A", "Folder B", "a=b"};
        QTest::newRow("root, dev") << cat << "http://localhost/e" << "http://localhost/e"
                                   << QStringList{"Course A", "Folder B", "a=b"};
        QTest::newRow("folder, dev") << cat << "http://localhost/e/b" << "http://localhost/e"
                                     << QStringList{"..", "Course A", "Folder B", "a=b"};
        QTest::newRow("unreadable at root") << QByteArray() << "" << "" << QStringList();
        // Even with nothing to list, ".." remains inside a folder, so there is still a way back
        // up.
        QTest::newRow("unreadable in folder") << QByteArray() << "/b" << "" << QStringList{".."};
        QTest::newRow("section name any case, spaces") << QByteArray("[COURS]\n1 = Spaced \n") << "" << ""
                                                       << QStringList{"Spaced"};
    }
    void catalogueEntries()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, base);
        QFETCH(QString, root);
        QFETCH(QStringList, entries);
        QCOMPARE(catalogue::catalogueEntries(IniFile::fromText(text), base, root), entries);
    }

    void coursPathAndParam_data()
    {
        QTest::addColumn<QString>("course");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("inifile");
        QTest::newRow("course") << "Course A" << "/cat/a" << "a.ini";
        QTest::newRow("section in other case") << "course a" << "/cat/a" << "a.ini";
        // The defaults differ: a missing Path counts as "1", hence /cat/1, while a missing inifile
        // gives the text "error". A section without the keys and no section at all give the same
        // result.
        QTest::newRow("no Path, no inifile") << "Bare" << "/cat/1" << "error";
        QTest::newRow("no section") << "Nowhere" << "/cat/1" << "error";
        QTest::newRow("folder") << "Folder B" << "/cat/b" << "Parametres.TXT";
    }
    void coursPathAndParam()
    {
        QFETCH(QString, course);
        QFETCH(QString, path);
        QFETCH(QString, inifile);
        const IniFile cat = IniFile::fromText("[Cours]\nCourse A\nFolder B\nBare\n[Course A]\nPath=a\ninifile=a.ini\n"
                                              "[Folder B]\nPath=b\ninifile=Parametres.TXT\n[Bare]\nother=1\n");
        QCOMPARE(catalogue::coursPath(cat, "/cat", course), path);
        QCOMPARE(catalogue::coursParam(cat, course, "inifile"), inifile);
    }

    void catalogueHelpers()
    {
        QCOMPARE(catalogue::catalogueServerPath(""), QStringLiteral("/parametres.txt"));
        // Letter case is ignored, but the name must end there: a further suffix such as ".bak"
        // makes it something other than a folder.
        QVERIFY(catalogue::isFolderEntry("PARAMETRES.txt"));
        QVERIFY(!catalogue::isFolderEntry("parametres.txt.bak"));
    }

    void parentCatalogue_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("root");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<QString>("parent");
        // At the root the function returns false, and out, which starts empty, must still be
        // empty. Otherwise the last path part is cut off: "/b/c" gives "/b", and "/b" gives the
        // empty normal root.
        QTest::newRow("at root") << "" << "" << false << "";
        QTest::newRow("first level, normal") << "/b" << "" << true << "";
        QTest::newRow("second level") << "/b/c" << "" << true << "/b";
        QTest::newRow("dev first level") << "http://h/e/b" << "http://h/e" << true << "http://h/e";
        QTest::newRow("no slash") << "b" << "" << false << "";
    }
    void parentCatalogue()
    {
        QFETCH(QString, base);
        QFETCH(QString, root);
        QFETCH(bool, moves);
        QFETCH(QString, parent);
        QString out;
        QCOMPARE(catalogue::parentCatalogue(base, root, out), moves);
        QCOMPARE(out, parent);
    }

    // --- course settings ---------------------------------------------------

    void resolveAddress_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << "" << "";
        // "1" means no address, just like an empty value. Only the exact text counts, so "11"
        // further down is an ordinary file name.
        QTest::newRow("one") << "1" << "";
        QTest::newRow("relative") << "sommaire.liens" << "/f/sommaire.liens";
        QTest::newRow("https") << "https://g.example/glossaire" << "https://g.example/glossaire";
        QTest::newRow("http") << "http://g.example/x" << "http://g.example/x";
        // The test for a complete address is case-sensitive here, so capitals make the value a
        // name relative to the course folder.
        QTest::newRow("HTTP capitals relative") << "HTTP://g.example/x" << "/f/HTTP://g.example/x";
        QTest::newRow("11 is a name") << "11" << "/f/11";
    }
    void resolveAddress()
    {
        QFETCH(QString, value);
        QFETCH(QString, address);
        QCOMPARE(coursesettings::resolveAddress(value, "/f"), address);
    }

    void applyCourseSettings_readsEveryKey()
    {
        CourseState s;
        s.CoursBase = QStringLiteral("/f");
        // The section is written in lower case here and as [General] in the tests below; both must
        // be read.
        coursesettings::applyCourseSettings(
            IniFile::fromText("[general]\nMaxSlides=40\nMinSlide=0\nDiapName=diapo\nDiapExt=htm\n"
                              "urlListeSlides=liste.txt\nurlSommaire=som.liens\nurlSyllabus=https://s.example/\n"
                              "urlExamen=1\nurlGlossaire=\n"),
            s);
        QCOMPARE(s.MaxSlides, 40);
        QCOMPARE(s.MinSlide, 0);
        QCOMPARE(s.DiapName, QStringLiteral("diapo"));
        QCOMPARE(s.DiapExt, QStringLiteral("htm"));
        QCOMPARE(s.urlListeSlides, QStringLiteral("/f/liste.txt"));
        QCOMPARE(s.urlSommaire, QStringLiteral("/f/som.liens"));
        QCOMPARE(s.urlSyllabus, QStringLiteral("https://s.example/"));
        // Three ways of having no address end in the same empty string: the value "1", an empty
        // value, and a key that is absent, as urlAutresliens is.
        QCOMPARE(s.urlExamen, QString());
        QCOMPARE(s.urlGlossaire, QString());
        QCOMPARE(s.urlAutresliens, QString());
        QVERIFY(s.AvecListeSlides);
        QCOMPARE(s.urlTextes, QString()); // absent: no slide-text file
    }

    // The slide-text file's address follows the rule of the other addresses.
    void applyCourseSettings_slideTexts_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("address");
        QTest::newRow("relative") << "urlTextes=textes.txt" << "/f/textes.txt";
        QTest::newRow("complete") << "urlTextes=https://t.example/textes.txt" << "https://t.example/textes.txt";
        QTest::newRow("one is none") << "urlTextes=1" << "";
        QTest::newRow("empty is none") << "urlTextes=" << "";
        QTest::newRow("absent") << "urlAutre=textes.txt" << "";
    }
    void applyCourseSettings_slideTexts()
    {
        QFETCH(QString, line);
        QFETCH(QString, address);
        CourseState s;
        s.CoursBase = QStringLiteral("/f");
        // Starting from a filled field gives the "absent" row its meaning: the address must be
        // cleared, not merely left alone.
        s.urlTextes = QStringLiteral("/old/textes.txt"); // the course before's
        coursesettings::applyCourseSettings(IniFile::fromText(("[General]\nMaxSlides=3\n" + line + "\n").toUtf8()), s);
        QCOMPARE(s.urlTextes, address);
    }

    void applyCourseSettings_unreadableFileGivesDefaults()
    {
        CourseState s;
        s.CoursBase = QStringLiteral("/f");
        s.AvecListeSlides = true;
        s.urlExamen = QStringLiteral("/old/exam.htm");
        // A default-constructed IniFile has no keys, so each setting falls back to its default and
        // the values set above must not survive.
        coursesettings::applyCourseSettings(IniFile(), s);
        QCOMPARE(s.MaxSlides, 1);
        QCOMPARE(s.MinSlide, 1);
        // The name and extension both default to "1", so slide 1 is "1" + "1" + ".1", that is 11.1
        // in the course folder.
        QCOMPARE(linefiles::fixedSlideAddress(s, 1), QStringLiteral("/f/11.1"));
        QCOMPARE(s.urlExamen, QString());
        QVERIFY(!s.AvecListeSlides);
    }

    void applyCourseSettings_badNumber_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("maxSlides");
        // The value ends in the letter O, not a zero. MaxSlides is read first, so its failure also
        // keeps the valid MinSlide=2 from being stored.
        QTest::newRow("MaxSlides") << QByteArray("[General]\nMaxSlides=4O\nMinSlide=2\n") << "\"4O\" is an invalid integer"
                                   << -5;
        // Nothing is rolled back: MaxSlides is already stored as 9 when MinSlide fails.
        QTest::newRow("MinSlide, MaxSlides kept") << QByteArray("[General]\nMaxSlides=9\nMinSlide=one\n")
                                                  << "\"one\" is an invalid integer" << 9;
    }
    void applyCourseSettings_badNumber()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QFETCH(int, maxSlides);
        CourseState s;
        // -5 and "before" appear in none of the texts, so finding them afterwards proves that the
        // field was not written before the exception.
        s.MaxSlides = -5;
        s.MinSlide = -5;
        s.DiapName = QStringLiteral("before");
        QCOMPARE(errorText<EConvertError>([&] { coursesettings::applyCourseSettings(IniFile::fromText(text), s); }),
                 error);
        QCOMPARE(s.MaxSlides, maxSlides);
        QCOMPARE(s.MinSlide, -5);
        QCOMPARE(s.DiapName, QStringLiteral("before"));
    }

    void windowTitle()
    {
        QCOMPARE(coursesettings::windowTitle("Anglais"), QStringLiteral("Quill Mere - Anglais"));
        QCOMPARE(coursesettings::windowTitle(""), QStringLiteral("Quill Mere - Pas de cours sélectionné"));
    }

    // --- slide addresses ---------------------------------------------------

    void fixedRule()
    {
        CourseState s;
        setCourse(s);
        QCOMPARE(linefiles::fixedSlideAddress(s, 12), QStringLiteral("/f/diapo12.jpg"));
        // The number is not padded with zeros.
        QCOMPARE(linefiles::fixedSlideAddress(s, 7), QStringLiteral("/f/diapo7.jpg"));
    }

    void slideListAddress_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("address");
        // The entry is the part after ";". One starting with "#" is an anchor and is appended to
        // the slide's own fixed address; other entries are joined to the course folder unless they
        // count as complete.
        QTest::newRow("anchor in own file") << "12=Chapitre 2;#p2" << "/f/diapo12.jpg#p2";
        QTest::newRow("relative") << "12=T;pages/p.htm" << "/f/pages/p.htm";
        QTest::newRow("no = no ;") << "pages/p.htm" << "/f/pages/p.htm";
        // In a slide list, an entry is complete when it holds "HTTP" in capitals, wherever that
        // stands. This differs from resolveAddress, which looks for a lower-case start.
        QTest::newRow("HTTP anywhere") << "12=T;https://x/HTTP/p" << "https://x/HTTP/p";
        QTest::newRow("HTTP capitals") << "12=T;HTTPS://x/p" << "HTTPS://x/p";
        QTest::newRow("lower-case http joined") << "12=T;https://x/p" << "/f/https://x/p";
        QTest::newRow("empty entry") << "12=T;" << "/f/";
        QTest::newRow("empty line") << "" << "/f/";
    }
    void slideListAddress()
    {
        QFETCH(QString, line);
        QFETCH(QString, address);
        CourseState s;
        setCourse(s);
        // The slide number is used directly as a zero-based index, so twelve fillers at 0 to 11
        // put the tested line at index 12.
        QStringList list(12, QStringLiteral("x"));
        list << line;
        QCOMPARE(linefiles::slideListAddress(list, s, 12), address);
    }

    void slideListAddress_outOfBounds_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<bool>("listPresent");
        // The list has three lines, so 2 is the last valid index and 3 the first to fail.
        QTest::newRow("at count") << 3 << true;
        QTest::newRow("beyond") << 40 << true;
        QTest::newRow("negative") << -1 << true;
        QTest::newRow("absent list") << 1 << false;
    }
    void slideListAddress_outOfBounds()
    {
        QFETCH(int, n);
        QFETCH(bool, listPresent);
        CourseState s;
        setCourse(s);
        // Without a list the pointer stays null, and the call must then raise the same error as a
        // bad index, even for slide 1.
        if (listPresent)
            s.ListeSlides = std::make_unique<QStringList>(QStringList{"0", "1", "2"});
        QCOMPARE(errorText<EListError>([&] { linefiles::slideListAddress(s, n); }),
                 QStringLiteral("List index (%1) out of bounds").arg(n));
    }

    // --- summary and links -------------------------------------------------

    void treeTitles()
    {
        const QStringList lines{"1=Intro;1", "2=;5", "Chapitre 2;12", "3=Fin;20"};
        // Titles stand between "=" and ";". Both functions leave out the last line, so "Fin" is
        // missing and a one-line list gives nothing. The summary keeps an empty title, while the
        // links drop it.
        QCOMPARE(linefiles::summaryTitles(lines), QStringList({"Intro", "", "Chapitre 2"}));
        QCOMPARE(linefiles::linksTitles(lines), QStringList({"Intro", "Chapitre 2"}));
        QCOMPARE(linefiles::summaryTitles({"only;1"}), QStringList());
        QCOMPARE(linefiles::linksTitles({";a", ";b", "x;c"}), QStringList());
    }

    void summarySlideForNode_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("slide"); // -1: no line matches
        const QStringList som{"1=Intro;1", "2=Chapitre 2;12", "Chapitre 3;20", "x=Fin;30"};
        QTest::newRow("with label") << som << "Chapitre 2" << 12;
        QTest::newRow("without label") << som << "Chapitre 3" << 20;
        QTest::newRow("no match") << som << "Absent" << -1;
        QTest::newRow("empty text") << som << "" << -1;
        // The first line holding the text decides, even if its title is longer. The 13 comes from
        // the digits left in "Partie 1;3", not from the 9 of the exact title on the next line.
        QTest::newRow("title inside an earlier value") << QStringList{"A=Partie 1;3", "B=Partie;9"} << "Partie" << 13;
    }
    void summarySlideForNode()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, text);
        QFETCH(int, slide);
        const std::optional<qint32> got = linefiles::summarySlideForNode(lines, text);
        QCOMPARE(got.value_or(-1), slide);
    }

    void summarySlideForNode_notANumber()
    {
        // The space after the number is not trimmed: it makes the conversion fail and shows up
        // inside the quoted value.
        QCOMPARE(errorText<EConvertError>([] { linefiles::summarySlideForNode({"Chap;12 "}, "Chap"); }),
                 QStringLiteral("\"12 \" is an invalid integer"));
    }

    void summaryLineForSlide_data()
    {
        QTest::addColumn<int>("slide");
        QTest::addColumn<int>("line"); // -1: none
        QTest::newRow(";1 is not ;12") << 1 << 2;
        QTest::newRow(";12") << 12 << 0;
        QTest::newRow("inside a chapter") << 5 << -1;
        // Only the first ";7" in "b=Renvoi;7;7" is considered, and it is not at the end, so the
        // line does not match.
        QTest::newRow("first occurrence not at the end") << 7 << -1;
        QTest::newRow("without label") << 30 << 3;
    }
    void summaryLineForSlide()
    {
        QFETCH(int, slide);
        QFETCH(int, line);
        const QStringList lines{"a=Chapitre 2;12", "b=Renvoi;7;7", "c=Debut;1", "Fin;30"};
        QCOMPARE(linefiles::summaryLineForSlide(lines, slide).value_or(-1), line);
    }

    void linkAddressesForNode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("addresses");
        QTest::newRow("anchor in the slide shown") << "Ancre" << QStringList{"/f/diapo4.jpg#a1"};
        QTest::newRow("complete") << "Site" << QStringList{"https://HTTP.example/"};
        QTest::newRow("relative") << "Page" << QStringList{"/f/pages/p.htm"};
        QTest::newRow("empty entry") << "Vide" << QStringList{"/f/"};
        // The text is sought in the whole line, address included: "Site" has no "a", but its
        // address does. "3=Vide;" and "end" contain none and are left out.
        QTest::newRow("every match, in order")
            << "a" << QStringList{"/f/diapo4.jpg#a1", "https://HTTP.example/", "/f/pages/p.htm"};
        QTest::newRow("empty text") << "" << QStringList();
    }
    void linkAddressesForNode()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, addresses);
        CourseState s;
        setCourse(s);
        // An anchor link is resolved against the slide being shown, so "#a1" becomes
        // /f/diapo4.jpg#a1.
        s.NumDiapo = 4;
        const QStringList lines{"1=Ancre;#a1", "2=Site;https://HTTP.example/", "Page;pages/p.htm", "3=Vide;", "end"};
        QCOMPARE(linefiles::linkAddressesForNode(lines, text, s), addresses);
    }

    void isLinksFile()
    {
        // The extension must be in lower case and at the very end of the address.
        QVERIFY(linefiles::isLinksFile("/f/som.liens"));
        QVERIFY(!linefiles::isLinksFile("/f/som.LIENS"));
        QVERIFY(!linefiles::isLinksFile("/f/som.liens.txt"));
        QVERIFY(!linefiles::isLinksFile(""));
    }
};

// The class is declared in a .cpp file, so the generated .moc has to be included after it.
QM_TEST_MAIN(TestCourseLogic)
#include "tst_courselogic.moc"
