// The catalogue, the course settings and the line files, through the window:
// the list at the root and in a folder, a course's addresses, the trees.
#include "CourseFixture.h"
#include "QmTest.h"

// One fixture server, started once, serves every test, while each test builds its own window.
// Window state therefore never passes from one test to the next, but the server's request counters
// do until they are reset.
class TestCatalogue : public QObject {
    Q_OBJECT
    CourseFixture fixture;
    // Compared as a whole and in order, both at the start and after coming back from a folder: an
    // entry added to or moved in the fixture's root catalogue has to change here too.
    const QStringList rootEntries{"Images", "Pages", "Liens", "SansIni", "Dossier", "Absent", "Envers", "Mixte"};

private slots:
    // A failure here makes Qt Test skip the test functions, so none of them runs without a server.
    void initTestCase() { QVERIFY2(fixture.start(), qPrintable(fixture.error())); }

    // The existence check reads the file: the read after it asks nothing more.
    void rootCatalogue_oneGetAndThreeLogLines()
    {
        // The reset has to come before the window is built: building it already loads the
        // catalogue, which is why the list is compared next without waiting.
        fixture.server.resetStats();
        FormHarness h(fixture.settings());
        QCOMPARE(course::listTexts(h.form), rootEntries); // no ".." at the root
        QCOMPARE(fixture.server.pathCount("/parametres.txt"), 1);

        const QStringList log = h.logEntries();
        // The position must be above 0, not just found, because the line before it is read too.
        // The three lines taken from there must follow each other with nothing in between.
        const qsizetype at = log.indexOf("Lit fichier texte /parametres.txt");
        QVERIFY(at > 0);
        QCOMPARE(log.at(at - 1), QString("Charge la liste des formations "));
        QCOMPARE(log.mid(at, 3), QStringList({"Lit fichier texte /parametres.txt",
                                              "Verifie si fichier existe /parametres.txt",
                                              "Charge fichier /parametres.txt httpgettext2 url=/parametres.txt"}));
    }

    void folderEntry_goesDownThenUp()
    {
        auto h = fixture.openForm();
        QVERIFY(h);
        TForm1 *form = h->form;

        QVERIFY(course::doubleClickEntry(form, "Dossier"));
        // The entry is first tried as a course, so going down into a folder leaves this one
        // message. It is waited for, and the checks below rely on the folder's list being in place
        // by then.
        QM_TRY_COMPARE(h->dialogs.messages, QStringList{"Erreur de chargement du cours :Dossier"});
        QCOMPARE(course::listTexts(form), QStringList({"..", "Sous"}));
        QCOMPARE(form->CatalogueBase, QString("/dossier"));
        QCOMPARE(form->CoursBase, QString("")); // the course folder is given back
        QCOMPARE(form->ActiveCours, QString(""));
        QCOMPARE(form->PageControl->currentWidget(), form->parametres);

        // A course of the folder loads from there.
        QVERIFY(course::choose(*h, "Sous"));
        // The course's own folder goes to CoursBase and the catalogue folder it was chosen from to
        // RelPath; the two differ by the last part, "/sous".
        QCOMPARE(form->CoursBase, QString("/dossier/sous"));
        QCOMPARE(form->RelPath, QString("/dossier"));
        QVERIFY(course::waitForPage(form->BrowserCours, "//dossier/sous/diapo1.jpg"));
        QVERIFY(!form->TreeView1->isVisible()); // no summary
        QCOMPARE(course::listTexts(form), QStringList({"..", "Sous"}));
        QCOMPARE(form->ListeDesCours->currentItem()->text(), QString("Sous"));

        // "..": back to the root catalogue, which has no "..".
        QVERIFY(course::doubleClickEntry(form, ".."));
        QM_TRY_COMPARE(course::listTexts(form), rootEntries);
        QCOMPARE(form->CatalogueBase, QString(""));
        QCOMPARE(form->RelPath, QString("/dossier")); // only a load changes it
        // Still the message from entering the folder: neither loading "Sous" nor going back up
        // added another.
        QCOMPARE(h->dialogs.messages.size(), 1);
    }

    void courseSettings_addresses_data()
    {
        QTest::addColumn<QString>("course");
        // The order is that of the list built from the form's fields in the test, which also picks
        // entries 0, 2, 4 and 5 by position.
        QTest::addColumn<QStringList>("addresses"); // slide list, summary, syllabus, exam, glossary, resources
        QTest::addColumn<bool>("findBox");
        // A relative exam address is put after the server's address and a slash, so
        // "/images/examen.html" gives "@//images/examen.html" and an empty one gives "@/"; a
        // complete address is opened unchanged.
        QTest::addColumn<QString>("examPage");
        // "@" stands for the fixture server's address.
        QTest::newRow("picture course: relative, complete and absent")
            << "Images"
            << QStringList{"", "/images/sommaire.txt", "", "/images/examen.html",
                           "https://glossaire.example/images.html", "/images/ressources.html"}
            << false << "@//images/examen.html";
        QTest::newRow("page course: complete exam and syllabus, empty resources")
            << "Pages"
            << QStringList{"/pages/liste.txt", "/pages/sommaire.txt", "@/pages/syllabus.html", "@/pages/examen.html",
                           "/pages/glossaire.html", ""}
            << true << "@/pages/examen.html";
        // The links file takes the summary's place among the addresses, and a key set to "1"
        // counts as no address, like an absent one.
        QTest::newRow("links course: \"1\" and absent keys")
            << "Liens" << QStringList{"", "/liens/liens.liens", "", "", "", ""} << false << "@/";
    }

    void courseSettings_addresses()
    {
        QFETCH(QString, course);
        QFETCH(QStringList, addresses);
        QFETCH(bool, findBox);
        QFETCH(QString, examPage);
        addresses.replaceInStrings("@", fixture.base());
        examPage.replace("@", fixture.base());

        auto h = fixture.openForm();
        QVERIFY(h);
        TForm1 *form = h->form;
        QVERIFY(course::choose(*h, course));
        const QStringList actual{form->urlListeSlides, form->urlSommaire, form->urlSyllabus,
                                 form->urlExamen,      form->urlGlossaire, form->urlAutresliens};
        QCOMPARE(actual, addresses);
        QCOMPARE(form->AvecListeSlides, !addresses.at(0).isEmpty());
        QCOMPARE(form->windowTitle(), "Quill Mere - " + course);

        QCOMPARE(form->Buttonsyllabus->isVisible(), !addresses.at(2).isEmpty());
        QCOMPARE(form->ButtonGlossaire->isVisible(), !addresses.at(4).isEmpty());
        QCOMPARE(form->PageControl->isTabVisible(form->PageControl->indexOf(form->Autresliens)),
                 !addresses.at(5).isEmpty());
        // The find box and the slide number box exclude each other: of the three rows, only
        // "Pages" shows the first.
        QCOMPARE(form->editsearch->isVisible(), findBox);
        QCOMPARE(form->butsearch->isVisible(), findBox);
        QCOMPARE(form->EnterNumDiapo->isVisible(), !findBox);

        QM_TRY_COMPARE(form->BrowserExam->DocumentURL(), examPage);
        // Without a resources address the tab is hidden, and what its browser shows is not
        // checked.
        if (!addresses.at(5).isEmpty())
            QM_TRY_COMPARE(form->BrowserAutres->DocumentURL(), fixture.browserUrl(addresses.at(5)));
        QVERIFY(h->dialogs.messages.isEmpty());
    }

    // The three courses load in the same window, so each step also proves that the previous
    // course's tree was replaced. "Pages" has to come before "Liens": only a slide list that was
    // loaded can show that a links course drops it.
    void summaryAndLinksFiles_fillTheTree()
    {
        auto h = fixture.openForm();
        QVERIFY(h);
        TForm1 *form = h->form;

        QVERIFY(course::choose(*h, "Images"));
        QCOMPARE(course::treeTexts(form), QStringList({"Introduction", "Chapitre 2", "Conclusion"}));
        QVERIFY(form->TreeView1->isVisible());
        QCOMPARE(form->LignesSommaire->size(), 4); // the last line is kept, without a node

        QVERIFY(course::choose(*h, "Pages"));
        QCOMPARE(course::treeTexts(form), QStringList({"Intro", "Suite", "Fin"})); // lines without "="
        QVERIFY(form->ListeSlides);
        QCOMPARE(form->ListeSlides->size(), 5);
        QVERIFY(h->logEntries().contains("Liste slides chargée"));

        // A links file: no node for an empty title nor for the last line; the slide list goes.
        QVERIFY(course::choose(*h, "Liens"));
        QCOMPARE(course::treeTexts(form), QStringList({"Vers la cible", "Ancre", "Externe"}));
        QVERIFY(form->TreeView1->isVisible());
        QVERIFY(!form->ListeSlides);
        // Five lines give three nodes: one is lost to the empty title and one to the last line,
        // yet both stay in the list.
        QCOMPARE(form->LignesSommaire->size(), 5);
        QVERIFY(h->dialogs.messages.isEmpty());
    }
};

QM_TEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
