// Zoom on the active tab, the course's zoom restored and remembered, find on
// the page, and the pages opened outside the program.
#include "CourseFixture.h"
#include "QmTest.h"
#include "common/IniFile.h"

#include <QWheelEvent>

// Exercises zoom, page search and outside links on real courses from a local fixture server,
// started once and shared by the tests; each test opens its own window, usually through that
// fixture. Zoom is checked in up to three places: ZoomActuel for the course, ZoomPct() on the
// browser and the ZoomPct entry saved per course. Choosing another course saves the zoom of the
// one being left, then steps the browser to the new course's own value. Links are observed through
// the harness's desktop object, which records the addresses opened.
class TestZoomFind : public QObject {
    Q_OBJECT
    CourseFixture fixture;

    static void click(QAbstractButton *button, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(button, Qt::LeftButton);
    }

    QString savedZoom(const FormHarness &h, const QString &course) const
    {
        // Reads the file on disk rather than the window's state. A file that cannot be opened
        // gives an empty string and a missing entry gives "none", so a failed comparison tells the
        // two apart.
        QFile f(h.workDir.file("pref_user.ini"));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return IniFile::fromText(f.readAll()).readString(course, "ZoomPct", "none");
    }

private slots:
    // A failure here makes QtTest skip the remaining tests, which could not load a course without
    // the server.
    void initTestCase() { QVERIFY2(fixture.start(), qPrintable(fixture.error())); }

    void zoomButtons_stepTheActiveTabsBrowser()
    {
        auto h = fixture.openForm();
        QVERIFY(h);
        TForm1 *form = h->form;
        QVERIFY(course::choose(*h, "Images"));
        QCOMPARE(form->ZoomActuel.load(), 100.0);

        click(form->ZOOMIN, 3);
        // One click is 5 points: 100 + 3 x 5 = 115.
        QCOMPARE(form->ZoomActuel.load(), 115.0);
        QCOMPARE(form->BrowserCours->ZoomPct(), 115.0);
        // 500 is reached after 77 of the 80 clicks, (500 - 115) / 5; the last three must change
        // nothing.
        click(form->ZOOMIN, 80);
        QCOMPARE(form->ZoomActuel.load(), 500.0);
        // 95 clicks lead from 500 down to 25 and the other five are ignored. Fifteen clicks up
        // then give exactly 100, so clicks beyond a limit are not remembered.
        click(form->ZOOMOUT, 100);
        QCOMPARE(form->ZoomActuel.load(), 25.0);
        click(form->ZOOMIN, 15);
        QCOMPARE(form->ZoomActuel.load(), 100.0);

        // Ctrl+wheel over a picture slide is the wheel (here at the first slide,
        // a step back that changes nothing), not a zoom.
        QWidget *page = form->BrowserCours->PageWidget();
        const QPointF at(20, 20);
        // An angle of 120 is one wheel notch, turned away from the user. The event is sent
        // straight to the page widget, where a real wheel turn over the slide would arrive.
        QWheelEvent wheel(at, page->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(page, &wheel);
        // Leaves time for a wrong zoom to show before checking that none happened.
        qmtest::pause(300);
        QCOMPARE(form->ZoomActuel.load(), 100.0);
        QCOMPARE(form->BrowserCours->ZoomPct(), 100.0);
        QCOMPARE(form->NumDiapo, 1);

        // No browser on the parameters tab; the exam page's zoom is its own.
        form->PageControl->setCurrentWidget(form->parametres);
        click(form->ZOOMIN);
        QCOMPARE(form->BrowserCours->ZoomPct(), 100.0);
        form->PageControl->setCurrentWidget(form->exams);
        click(form->ZOOMIN, 2);
        // The exam browser goes from 100 to 110 while ZoomActuel, which belongs to the course,
        // stays where it was.
        QCOMPARE(form->BrowserExam->ZoomPct(), 110.0);
        QCOMPARE(form->BrowserCours->ZoomPct(), 100.0);
        QCOMPARE(form->ZoomActuel.load(), 100.0);
        QVERIFY(h->dialogs.messages.isEmpty());
    }

    void savedZoom_isRestoredOnLoad_data()
    {
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("message");
        QTest::newRow("150: up by steps") << QByteArray("150") << 150.0 << true;
        // Loading climbs from 100 in steps of 5 and stops at the first value not below the saved
        // one: 150 is still short of 152, so it ends at 155.
        QTest::newRow("152: up until passed") << QByteArray("152") << 155.0 << true;
        // Stepping down ends at the lower limit of 25, since 10 cannot be reached; 600 ends at 500
        // in the same way.
        QTest::newRow("below the smallest step") << QByteArray("10") << 25.0 << true;
        QTest::newRow("above the largest step") << QByteArray("600") << 500.0 << true;
        // No step is needed, and the message that the course is loaded is expected only when the
        // zoom had to move.
        QTest::newRow("already there") << QByteArray("100") << 100.0 << false;
        QTest::newRow("0 reads as 100") << QByteArray("0") << 100.0 << false;
    }

    void savedZoom_isRestoredOnLoad()
    {
        QFETCH(QByteArray, saved);
        QFETCH(double, zoom);
        QFETCH(bool, message);
        // The preferences are supplied when the window opens, because the saved zoom must be known
        // before the course is chosen.
        auto h = fixture.openForm("[Images]\nZoomPct=" + saved + "\n");
        QVERIFY(h);
        QVERIFY(course::choose(*h, "Images"));
        QCOMPARE(h->form->ZoomActuel.load(), zoom);
        QCOMPARE(h->form->BrowserCours->ZoomPct(), zoom);
        QCOMPARE(h->dialogs.messages, message ? QStringList{"Cours Images chargé"} : QStringList());
    }

    void zoom_isKeptPerCourse()
    {
        auto h = fixture.openForm("[Images]\nZoomPct=150\n[Pages]\nZoomPct=100\n");
        QVERIFY(h);
        TForm1 *form = h->form;
        QVERIFY(course::choose(*h, "Images"));
        QCOMPARE(form->ZoomActuel.load(), 150.0);

        // The zoom is per browser, so the next course resets it to its own.
        QVERIFY(course::choose(*h, "Pages"));
        QCOMPARE(form->ZoomActuel.load(), 100.0);
        QCOMPARE(savedZoom(*h, "Images"), QString("150"));
        // Takes Pages from 100 to 110. The new value is looked for in the file after the next
        // change of course, which is what saves it.
        click(form->ZOOMIN, 2);

        QVERIFY(course::choose(*h, "Images"));
        QCOMPARE(savedZoom(*h, "Pages"), QString("110"));
        QCOMPARE(form->ZoomActuel.load(), 150.0);
        QVERIFY(course::choose(*h, "Pages"));
        QCOMPARE(form->ZoomActuel.load(), 110.0);
        // Pages gives a message even for a saved zoom of 100, because the browser comes from 150
        // and has to be stepped down.
        QCOMPARE(h->dialogs.messages, QStringList({"Cours Images chargé", "Cours Pages chargé",
                                                   "Cours Images chargé", "Cours Pages chargé"}));
    }

    void find_startsANewSearchEachTime()
    {
        auto h = fixture.openForm();
        QVERIFY(h);
        TForm1 *form = h->form;
        QVERIFY(course::choose(*h, "Pages"));
        QVERIFY(course::waitForPage(form->BrowserCours, "//pages/page1.htm"));
        QList<QPair<int, int>> results;
        // The window's own handler is kept and still called from the wrapper, so the search
        // behaves as usual while its results are recorded.
        auto shown = form->BrowserCours->OnFindResult;
        form->BrowserCours->OnFindResult = [&](TChromium *s, ICefBrowser *b, int id, int count, int active, bool last) {
            results << qMakePair(count, active);
            shown(s, b, id, count, active, last);
        };

        // Getting the focus searches for the box's own text, which stays unselected.
        QVERIFY(form->editsearch->isVisible());
        form->editsearch->setFocus(Qt::TabFocusReason);
        QM_TRY_COMPARE(results.size(), 1);
        QCOMPARE(results.last(), qMakePair(0, 0));
        QM_TRY_VERIFY(!form->editsearch->hasSelectedText());
        QCOMPARE(form->editsearch->text(), QString("Rechercher..."));

        // The box's text is left unselected on focus, so without this the typed word would be
        // inserted into it.
        form->editsearch->selectAll();
        QTest::keyClicks(form->editsearch, "alpha");
        QTest::keyClick(form->editsearch, Qt::Key_Return);
        QM_TRY_COMPARE(results.size(), 2);
        QCOMPARE(results.last(), qMakePair(3, 1)); // letter case aside
        QTest::keyClick(form->editsearch, Qt::Key_Return);
        QM_TRY_COMPARE(results.size(), 3);
        QCOMPARE(results.last(), qMakePair(3, 1)); // from the start again, not the next match
        click(form->butsearch);
        QM_TRY_COMPARE(results.size(), 4);
        QCOMPARE(results.last(), qMakePair(3, 1));

        // No browser to search on the parameters tab.
        form->PageControl->setCurrentWidget(form->parametres);
        // This click must yield no result. The next search uses another word with one match, so a
        // stray result would arrive as the fifth with 3 matches and fail the comparison below.
        click(form->butsearch);
        form->PageControl->setCurrentWidget(form->Cours);
        form->editsearch->setText("gamma");
        click(form->butsearch);
        QM_TRY_COMPARE(results.size(), 5);
        QCOMPARE(results.last(), qMakePair(1, 1));
        // The wrapper refers to local variables that are destroyed before the window, so the
        // original handler is put back first.
        form->BrowserCours->OnFindResult = shown;
    }

    void glossaryAndSyllabus_openOutsideWithTheCoursesAddresses()
    {
        auto h = fixture.openForm();
        QVERIFY(h);
        TForm1 *form = h->form;
        QVERIFY(course::choose(*h, "Images"));
        // This course offers no syllabus, so its button is hidden rather than left without effect.
        QVERIFY(!form->Buttonsyllabus->isVisible());
        click(form->ButtonGlossaire);
        QCOMPARE(h->desktop.opened, QList<QUrl>{QUrl("https://glossaire.example/images.html")});

        QVERIFY(course::choose(*h, "Pages"));
        click(form->Buttonsyllabus);
        QCOMPARE(h->desktop.opened.size(), 2);
        // The syllabus opens under the content server's base address, unlike the glossary, whose
        // address is used as the course gives it.
        QCOMPARE(h->desktop.opened.last(), QUrl(fixture.base() + "/pages/syllabus.html"));
        // A relative glossary is no web address: refused, and the log says so.
        click(form->ButtonGlossaire);
        QCOMPARE(h->desktop.opened.size(), 2);
        QVERIFY(h->logEntries().contains("Adresse refusée : /pages/glossaire.html"));
        QVERIFY(h->dialogs.messages.isEmpty());
    }

    void certificationPicture_opensOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://certification.example/quillmere" << true;
        QTest::newRow("http") << "http://certification.example/" << true;
        QTest::newRow("local file") << "file:///etc/passwd" << false;
        QTest::newRow("program path") << "/usr/bin/xterm" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("empty") << "" << false;
    }

    void certificationPicture_opensOnlyWebAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        DeploymentSettings s = fixture.settings();
        s.CertificationSiteUrl = address;
        FormHarness h(s);
        h.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.form));
        QCOMPARE(h.form->PageControl->currentWidget(), h.form->parametres);
        QTest::mouseClick(h.form->Image2, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(h.desktop.opened, opened ? QList<QUrl>{QUrl(address)} : QList<QUrl>());
        // The refusal must be logged exactly when nothing was opened, and this includes the empty
        // address.
        QCOMPARE(h.logEntries().contains("Adresse refusée : " + address), !opened);
        // A right click must open nothing, so the count stays at 1 for the accepted addresses and
        // 0 for the others.
        QTest::mouseClick(h.form->Image2, Qt::RightButton, {}, QPoint(10, 10));
        QCOMPARE(h.desktop.opened.size(), opened ? 1 : 0);
    }
};

QM_TEST_MAIN(TestZoomFind)
#include "tst_zoomfind.moc"
