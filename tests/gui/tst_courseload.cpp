// Loading a course through the timer: remembered slide and zoom, start-up,
// the failure outcomes with their messages, and the course name pages see.
#include "CourseFixture.h"
#include "QmTest.h"
#include "browser/TCefApplication.h"

class TestCourseLoad : public QObject {
    Q_OBJECT
    CourseFixture fixture;

    QString coursename(TChromium *browser)
    {
        return FormHarness::evaluate(browser, "typeof window.Coursename === 'string' ? window.Coursename : 'undefined'")
            .toString();
    }

private slots:
    void initTestCase() { QVERIFY2(fixture.start(), qPrintable(fixture.error())); }

    void chosenCourse_opensAtRememberedSlideAndZoom_data()
    {
        QTest::addColumn<QString>("course");
        QTest::addColumn<QByteArray>("prefs");
        QTest::addColumn<QString>("page");    // end of the course browser's address
        QTest::addColumn<QString>("diapFile");
        QTest::addColumn<QString>("counter");
        QTest::addColumn<QString>("node");    // selected chapter
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("message");    // "Cours X chargé": the zoom had to change

        QTest::newRow("picture course") << "Images" << QByteArray("[Images]\nNumRendu=3\nZoomPct=150\n")
                                        << "//images/diapo3.jpg" << "diapo3.jpg" << "3 / 5" << "Chapitre 2" << 150.0
                                        << true;
        QTest::newRow("page course with a slide list")
            << "Pages" << QByteArray("[Pages]\nNumRendu=2\nZoomPct=100\n") << "//pages/page2.htm#p2"
            << "page2.htm#p2" << "2 / 5" << "Suite" << 100.0 << false;
        QTest::newRow("course with a links file") << "Liens" << QByteArray("[Liens]\nNumRendu=2\nZoompct=120\n")
                                                  << "//liens/diapo2.jpg" << "diapo2.jpg" << "2 / 3" << "" << 120.0
                                                  << true;
        QTest::newRow("saved slide beyond the course") << "Images" << QByteArray("[Images]\nNumRendu=9\n")
                                                       << "//images/diapo1.jpg" << "diapo1.jpg" << "1 / 5"
                                                       << "Introduction" << 100.0 << false;
    }

    void chosenCourse_opensAtRememberedSlideAndZoom()
    {
        QFETCH(QString, course);
        QFETCH(QByteArray, prefs);
        QFETCH(QString, page);
        QFETCH(QString, diapFile);
        QFETCH(QString, counter);
        QFETCH(QString, node);
        QFETCH(double, zoom);
        QFETCH(bool, message);

        auto h = fixture.openForm(prefs);
        QVERIFY(h);
        TForm1 *form = h->form;
        QCOMPARE(form->ActiveCours, QString());
        QVERIFY(course::choose(*h, course));

        QVERIFY(course::waitForPage(form->BrowserCours, page));
        QCOMPARE(form->DiapFile, diapFile);
        QCOMPARE(form->numslide->text(), counter);
        QCOMPARE(course::currentNode(form), node);
        QCOMPARE(form->ZoomActuel.load(), zoom);
        QCOMPARE(form->BrowserCours->ZoomPct(), zoom);
        QCOMPARE(h->dialogs.messages, message ? QStringList{"Cours " + course + " chargé"} : QStringList());
        QCOMPARE(form->PageControl->currentWidget(), form->Cours);
        QVERIFY(form->isMaximized());
        QCOMPARE(form->windowTitle(), "Quill Mere - " + course);
        QCOMPARE(form->ListeDesCours->currentItem()->text(), course);
        QCOMPARE(coursename(form->BrowserCours), course);
        QCOMPARE(form->ScrollBar1->minimum(), form->MinSlide);
        QCOMPARE(form->ScrollBar1->maximum(), form->MaxSlides);
        QCOMPARE(form->ScrollBar1->value(), form->NumDiapo);
    }

    void startUp_loadsTheRememberedCourseWithoutAClick()
    {
        auto h = fixture.openForm("[General]\nActiveCours=Liens\nRelPath=\n[Liens]\nNumRendu=3\nZoomPct=90\n");
        QVERIFY(h);
        TForm1 *form = h->form;
        QVERIFY(course::waitForPage(form->BrowserCours, "//liens/diapo3.jpg"));
        QM_TRY_COMPARE(course::loadedCount(*h), 1);
        QVERIFY(h->logEntries().contains("Browser initialisé pour cours Liens"));
        QCOMPARE(form->numslide->text(), QString("3 / 3"));
        QCOMPARE(form->ZoomActuel.load(), 90.0);
        QCOMPARE(h->dialogs.messages, QStringList{"Cours Liens chargé"});
        QCOMPARE(coursename(form->BrowserCours), QString("Liens"));
    }

    // With the deployment's default delay the remembered course loads as soon as
    // the browsers' start pages have loaded (a page asked for while its browser's
    // start page was still on its way was seen left without its request), not a
    // delay later: the course and resources browsers hold their start page behind
    // the course's page.
    void startUp_loadsOnceTheStartPagesHaveLoaded()
    {
        DeploymentSettings s = fixture.settings();
        s.CourseLoadDelayMs = DeploymentSettings().CourseLoadDelayMs;
        auto h = fixture.openForm("[General]\nActiveCours=Images\nRelPath=\n[Images]\nNumRendu=2\n", &s);
        QVERIFY(h);
        TForm1 *form = h->form;
        QVERIFY(course::waitForPage(form->BrowserCours, "//images/diapo2.jpg"));
        QVERIFY(course::waitForPage(form->BrowserAutres, "/images/ressources.html"));
        QVERIFY(form->BrowserCours->CanGoBack());
        QVERIFY(form->BrowserAutres->CanGoBack());
        QVERIFY(!form->BrowserExam->CanGoBack()); // created with no page at all
    }

    void startUp_withoutCourse_loadsNothingAndPagesSeeNoName()
    {
        auto h = fixture.openForm(); // no preference file at all
        QVERIFY(h);
        TForm1 *form = h->form;
        QM_TRY_VERIFY(h->logEntries().contains("Browser initialisé pour cours "));
        QCOMPARE(course::loadedCount(*h), 0);
        QCOMPARE(form->windowTitle(), QString("Quill Mere - Pas de cours sélectionné"));

        form->BrowserAutres->LoadURL(fixture.browserUrl("/images/ressources.html"));
        QVERIFY(course::waitForPage(form->BrowserAutres, "/images/ressources.html"));
        QCOMPARE(coursename(form->BrowserAutres), QString(""));

        // First course ever, no saved zoom: it opens at actual size, without the zoom message.
        QVERIFY(course::choose(*h, "Images"));
        QCOMPARE(form->ZoomActuel.load(), 100.0);
        QVERIFY(h->dialogs.messages.isEmpty());
        QVERIFY(course::waitForPage(form->BrowserAutres, "/images/ressources.html"));
        QM_TRY_COMPARE(coursename(form->BrowserAutres), QString("Images"));
        QM_TRY_COMPARE(coursename(form->BrowserExam), QString("Images"));
    }

    // One operation reads a file from the server once: the start reads the catalogue
    // for the list, the course's folder, its settings file's name twice, each time
    // with the same log lines, and asks the server once (its existence check reads
    // it). A course chosen later is an operation of its own and reads it afresh.
    void catalogueAskedOncePerOperation()
    {
        fixture.server.resetStats();
        auto h = fixture.openForm("[General]\nActiveCours=Images\nRelPath=\n[Images]\nNumRendu=1\n");
        QVERIFY(h);
        QM_TRY_COMPARE(course::loadedCount(*h), 1);
        QCOMPARE(int(h->logEntries().count(QStringLiteral("Lit fichier texte /parametres.txt"))), 4);
        QCOMPARE(fixture.server.pathCount("/parametres.txt"), 1);
        QCOMPARE(fixture.server.pathCount("/images/images.ini"), 1);

        QVERIFY(course::choose(*h, "Liens"));
        QCOMPARE(int(h->logEntries().count(QStringLiteral("Lit fichier texte /parametres.txt"))), 7);
        QCOMPARE(fixture.server.pathCount("/parametres.txt"), 2);
    }

    // The loading delay is the longest wait: with the deployment's default (5000 ms),
    // a course chosen once the browsers exist loads at once.
    void chosenCourse_loadsAtOnceWithTheDefaultDelay()
    {
        DeploymentSettings s = fixture.settings();
        s.CourseLoadDelayMs = DeploymentSettings().CourseLoadDelayMs;
        auto h = fixture.openForm(QByteArray(), &s);
        QVERIFY(h);
        QVERIFY(course::doubleClickEntry(h->form, "Images"));
        // Well before the timer's tick; how soon is the benchmark's figure.
        QVERIFY(qmtest::waitUntil([&] { return course::loadedCount(*h) == 1; }, 3000));
        QVERIFY(!h->form->timerchargeAuto->isActive());
        QCOMPARE(int(h->logEntries().count(QStringLiteral("Browser initialisé pour cours Images"))), 1);
    }

    void failedLoad_keepsThePreviousCourse_data()
    {
        QTest::addColumn<QString>("course");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("catalogueBase");
        const QString none = "Quill Mere - Pas de cours sélectionné";
        QTest::newRow("section without inifile")
            << "SansIni"
            << QStringList{"Cours SansIni non disponible", "Pas de chargement de paramètres pour SansIni",
                           "Erreur de chargement du cours :SansIni"}
            << none << "";
        QTest::newRow("course missing from the catalogue")
            << "Absent"
            << QStringList{"Cours Absent non disponible", "Pas de chargement de paramètres pour Absent",
                           "Erreur de chargement du cours :Absent"}
            << none << "";
        QTest::newRow("folder entry") << "Dossier" << QStringList{"Erreur de chargement du cours :Dossier"}
                                      << "Quill Mere - Images" << "/dossier";
    }

    void failedLoad_keepsThePreviousCourse()
    {
        QFETCH(QString, course);
        QFETCH(QStringList, messages);
        QFETCH(QString, title);
        QFETCH(QString, catalogueBase);

        auto h = fixture.openForm();
        QVERIFY(h);
        TForm1 *form = h->form;
        QVERIFY(course::choose(*h, "Images"));
        QVERIFY(course::waitForPage(form->BrowserCours, "//images/diapo1.jpg"));

        QVERIFY(course::doubleClickEntry(form, course));
        QM_TRY_COMPARE(h->dialogs.messages.size(), messages.size());
        QCOMPARE(h->dialogs.messages, messages);
        QCOMPARE(form->ActiveCours, QString("Images"));
        QCOMPARE(form->CoursBase, QString("/images"));
        QCOMPARE(form->CatalogueBase, catalogueBase);
        QCOMPARE(form->windowTitle(), title);
        QCOMPARE(form->PageControl->currentWidget(), form->parametres);
        QVERIFY(!form->timerchargeAuto->isActive());
        QCOMPARE(course::loadedCount(*h), 1);

        // The course shown stays usable.
        form->PageControl->setCurrentWidget(form->Cours);
        QTest::mouseClick(form->right, Qt::LeftButton);
        QVERIFY(course::waitForPage(form->BrowserCours, "//images/diapo2.jpg"));
        QCOMPARE(form->numslide->text(), QString("2 / 5"));
    }

    void slideListAndLinksFile_theLinksFileWins()
    {
        // The links file releases the slide list: slides then follow the naming rule.
        auto h = fixture.openForm();
        QVERIFY(h);
        TForm1 *form = h->form;
        QVERIFY(course::choose(*h, "Mixte"));
        QVERIFY(form->AvecListeSlides);
        QVERIFY(!form->ListeSlides);
        QVERIFY(course::waitForPage(form->BrowserCours, "//mixte/diapo1.jpg"));
        QTest::keyClick(form->BrowserCours->PageWidget(), Qt::Key_Right);
        QVERIFY(course::waitForPage(form->BrowserCours, "//mixte/diapo2.jpg"));
        QCOMPARE(form->DiapFile, QString("diapo2.jpg"));
        QVERIFY(h->dialogs.messages.isEmpty());
    }

    void lastSlideBeforeFirst_reportsTheScrollBarError()
    {
        auto h = fixture.openForm();
        QVERIFY(h);
        TForm1 *form = h->form;
        QVERIFY(course::choose(*h, "Images"));
        QVERIFY(course::doubleClickEntry(form, "Envers"));
        QM_TRY_COMPARE(h->dialogs.messages, QStringList{"ScrollBar property out of range"});
        // The load stopped there: the new name stays, the steps before stay done.
        QCOMPARE(form->ActiveCours, QString("Envers"));
        QCOMPARE(form->MinSlide, 3);
        QCOMPARE(form->MaxSlides, 1);
        QCOMPARE(form->windowTitle(), QString("Quill Mere - Envers"));
        QCOMPARE(form->ScrollBar1->maximum(), 5);
        QVERIFY(!form->timerchargeAuto->isActive());
        QCOMPARE(course::loadedCount(*h), 1);
    }

    void rememberedSlideBeyondTheSlideList_stopsTheLoadWithOneError()
    {
        // "Pages" has five slides but its slide list names only 0 to 4.
        auto h = fixture.openForm("[Pages]\nNumRendu=5\n");
        QVERIFY(h);
        TForm1 *form = h->form;
        const int resources = form->PageControl->indexOf(form->Autresliens);
        QVERIFY(form->PageControl->isTabVisible(resources));
        QVERIFY(course::doubleClickEntry(form, "Pages"));
        QM_TRY_VERIFY(!h->dialogs.messages.isEmpty());
        qmtest::pause(4 * h->settings.CourseLoadDelayMs); // room for a second report, if one were coming
        QCOMPARE(h->dialogs.messages, QStringList{"List index (5) out of bounds"});
        // The load stopped where the slide position was set: the new name stays,
        // the steps before stay done, none of the later ones ran.
        QCOMPARE(form->ActiveCours, QString("Pages"));
        QCOMPARE(form->windowTitle(), QString("Quill Mere - Pages"));
        QCOMPARE(form->PageControl->currentWidget(), form->Cours);
        QCOMPARE(form->ScrollBar1->value(), 5);
        QCOMPARE(form->numslide->text(), QString("1 / 5")); // the range's first slide, shown when it was set
        QVERIFY(form->PageControl->isTabVisible(resources)); // "Pages" has no resources page
        QVERIFY(!form->isMaximized());
        QVERIFY(!form->timerchargeAuto->isActive());
        QCOMPARE(course::loadedCount(*h), 0);
    }
};

QM_TEST_MAIN(TestCourseLoad)
#include "tst_courseload.moc"
