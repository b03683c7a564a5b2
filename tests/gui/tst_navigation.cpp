// Moving through a course: the scroll bar, the buttons, the number box, the
// chapter tree, keys and the mouse over the course browser (real Qt input to
// its page widget), links inside slides, the other tabs, F5.
#include "CourseFixture.h"
#include "QmTest.h"

#include <QWheelEvent>

// One form serves the whole class, and Qt Test runs the slots in the order they are declared, so
// each test starts from the course, tab and slide the one before it left. The picture course is
// chosen once in initTestCase, "Pages" by the slide-list test and "Liens" by the last test. A slot
// that is moved or inserted must leave the active course as the next one needs it. Helpers send
// input to the page widget and compare the form's fields with the page the browser reached.
class TestNavigation : public QObject {
    Q_OBJECT
    CourseFixture fixture;
    // Owns the form. The raw pointer below only borrows from it and dangles once h is reset.
    std::unique_ptr<FormHarness> h;
    TForm1 *form = nullptr;

    // slidePage("images", 3) gives "//images/diapo3.jpg". The double slash is part of the
    // addresses slides are loaded from, whereas pages opened by their complete address have a
    // single one.
    QString slidePage(const QString &folder, int n) const { return QStringLiteral("//%1/diapo%2.jpg").arg(folder).arg(n); }
    QWidget *page() const { return form->BrowserCours->PageWidget(); }

    // The chapter selected in the picture course: the one of the last slide
    // shown that starts a chapter (the selection stays inside a chapter).
    QString chapter = "Introduction";
    // The expected chapter depends on the path, not on n alone: a slide missing from the map keeps
    // the last value. Slide 4 reached from 3 expects "Chapitre 2", but reached from 5 it expects
    // "Conclusion".
    void landedOn(int n)
    {
        static const QMap<int, QString> starts{{1, "Introduction"}, {3, "Chapitre 2"}, {5, "Conclusion"}};
        chapter = starts.value(n, chapter);
    }

    // Shows slide n of the picture course as the scroll bar's thumb would.
    bool showImage(int n)
    {
        form->PageControl->setCurrentWidget(form->Cours);
        // A Qt slider signals only a change of value. If the bar already stands at n nothing is
        // loaded, and the wait below is met by the page already shown.
        form->ScrollBar1->setValue(n);
        landedOn(n);
        return course::waitForPage(form->BrowserCours, slidePage("images", n));
    }

    // delta is Qt's angle delta, where 120 is one notch of a common wheel and a negative value
    // turns toward the user. The event goes straight to the page widget and is handled before
    // sendEvent returns.
    void wheel(int delta)
    {
        const QPointF at(20, 20);
        QWheelEvent ev(at, page()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
        QApplication::sendEvent(page(), &ev);
    }

    // Asks the page for the middle of the element and clicks there. Page coordinates are used
    // unchanged as widget coordinates, so the page must be unzoomed and the element in view. True
    // means only that a click was sent, not that it had an effect; any answer but a pair of
    // numbers gives false.
    bool clickInPage(const QString &elementId)
    {
        const QVariantList r = FormHarness::evaluate(form->BrowserCours,
                                                     QStringLiteral("(function(){var r=document.getElementById('%1')"
                                                                    ".getBoundingClientRect();return [r.left+r.width/2,"
                                                                    "r.top+r.height/2];})()")
                                                         .arg(elementId))
                                   .toList();
        if (r.size() != 2)
            return false;
        QTest::mouseClick(page(), Qt::LeftButton, {}, QPoint(r.at(0).toInt(), r.at(1).toInt()));
        return true;
    }

    // A click sent the moment a page has finished loading can reach the engine
    // before the page takes input, and is then lost (a learner's click comes
    // later). Click again only when the click led nowhere.
    bool followLink(const QString &elementId, const QString &pageSuffix)
    {
        // Each attempt waits up to 5 seconds for the target page, so a dead link costs about 15
        // seconds before the test fails. An element that cannot be located ends the loop at once.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!clickInPage(elementId))
                return false;
            if (course::waitForPage(form->BrowserCours, pageSuffix, 5000))
                return true;
        }
        return false;
    }

    void clickNode(const QString &text)
    {
        // Without the recursive flag findItems looks at top-level nodes only, and the first match
        // is taken. A QVERIFY that fails in a helper leaves just the helper: the calling test is
        // marked failed but runs on.
        const QList<QTreeWidgetItem *> found = form->TreeView1->findItems(text, Qt::MatchExactly);
        QVERIFY(!found.isEmpty());
        QTest::mouseClick(form->TreeView1->viewport(), Qt::LeftButton, {},
                          form->TreeView1->visualItemRect(found.first()).center());
    }

    // Must be called for each slide the test stops at, because landedOn carries the chapter from
    // one call to the next. The slide number is awaited first and the page second; only then are
    // the other fields compared directly. The total of 5 ties this check to the picture course.
    void checkImageSlide(int n)
    {
        landedOn(n);
        QM_TRY_COMPARE(form->NumDiapo, n);
        QVERIFY(course::waitForPage(form->BrowserCours, slidePage("images", n)));
        QCOMPARE(form->ScrollBar1->value(), n);
        QCOMPARE(form->numslide->text(), QStringLiteral("%1 / 5").arg(n));
        QCOMPARE(form->DiapFile, QStringLiteral("diapo%1.jpg").arg(n));
        QCOMPARE(course::currentNode(form), chapter);
    }

private slots:
    void initTestCase()
    {
        // The server has to be up before the form is opened and a course is read from it.
        QVERIFY2(fixture.start(), qPrintable(fixture.error()));
        h = fixture.openForm();
        QVERIFY(h);
        form = h->form;
        QVERIFY(course::choose(*h, "Images"));
        QVERIFY(course::waitForPage(form->BrowserCours, slidePage("images", 1)));
        // The page fills its parent from the top left corner over the same width. The click rows
        // of pictureSlide_moves rely on this: they compute x from the parent's width and click on
        // the page.
        QCOMPARE(page()->mapTo(form->CEFWindowParent3, QPoint(0, 0)), QPoint(0, 0));
        QCOMPARE(page()->width(), form->CEFWindowParent3->width());
    }

    void cleanupTestCase()
    {
        // Destroys the form while the fixture and its server are still there. Nothing may use form
        // after this.
        h.reset();
    }

    // Messages are emptied before each test or data row, but recorded questions are not:
    // otherTabs_backAndForward counts them from the start of the run.
    void init() { h->dialogs.messages.clear(); }

    void cleanup()
    {
        // Any message left over fails the test, so a test that provokes one must compare it and
        // then clear the list itself.
        QVERIFY2(h->dialogs.messages.isEmpty(), qPrintable(h->dialogs.messages.join('|')));
    }

    void pictureSlide_moves_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("arg"); // key, wheel distance, or x from the right edge (-1: near the left edge)
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");

        // Rows chain where they can: a row starts where the one before ended.
        QTest::newRow("scroll bar arrow down") << "scroll" << 1 << 2 << 3;
        QTest::newRow("scroll bar arrow up") << "scroll" << -1 << 3 << 2;
        QTest::newRow("forward button") << "right" << 0 << 2 << 3;
        QTest::newRow("back button") << "bleft" << 0 << 3 << 2;
        QTest::newRow("key Right") << "key" << int(Qt::Key_Right) << 2 << 3;
        QTest::newRow("key Down") << "key" << int(Qt::Key_Down) << 3 << 4;
        QTest::newRow("key Space") << "key" << int(Qt::Key_Space) << 4 << 5;
        QTest::newRow("scroll bar at the last slide") << "scroll" << 1 << 5 << 5;
        QTest::newRow("forward button at the last slide") << "right" << 0 << 5 << 5;
        QTest::newRow("key Right at the last slide") << "key" << int(Qt::Key_Right) << 5 << 5;
        QTest::newRow("wheel toward at the last slide") << "wheel" << -120 << 5 << 5;
        QTest::newRow("left click at the last slide") << "left click" << -1 << 5 << 5;
        // A row that expects no move ends with one step aside, which is part of the chain: the
        // rows at slide 5 leave the course at 4, where this one starts. In the same way "key A
        // does nothing" goes from 3 to 2, the start of the next row.
        QTest::newRow("key Left") << "key" << int(Qt::Key_Left) << 4 << 3;
        QTest::newRow("key Up") << "key" << int(Qt::Key_Up) << 3 << 2;
        QTest::newRow("key Backspace") << "key" << int(Qt::Key_Backspace) << 2 << 1;
        QTest::newRow("back button at the first slide") << "bleft" << 0 << 1 << 1;
        QTest::newRow("key Left at the first slide") << "key" << int(Qt::Key_Left) << 1 << 1;
        QTest::newRow("wheel away at the first slide") << "wheel" << 120 << 1 << 1;
        QTest::newRow("right click at the first slide") << "right click" << -1 << 1 << 1;
        QTest::newRow("key Return") << "key" << int(Qt::Key_Return) << 2 << 3;
        QTest::newRow("key A does nothing") << "key" << int(Qt::Key_A) << 3 << 3;
        QTest::newRow("key Page Down does nothing") << "key" << int(Qt::Key_PageDown) << 2 << 2;
        QTest::newRow("wheel toward the learner") << "wheel" << -120 << 1 << 2;
        QTest::newRow("wheel away from the learner") << "wheel" << 120 << 2 << 1;
        QTest::newRow("left click") << "left click" << -1 << 1 << 2;
        // These two rows pin the edge of the strip on the right where clicks are ignored. In a
        // page 800 pixels wide, a click at x = 775 moves on and one at x = 776 does not.
        QTest::newRow("left click 25 px from the right edge") << "left click" << 25 << 2 << 3;
        QTest::newRow("left click 24 px from the right edge") << "left click" << 24 << 3 << 3;
        QTest::newRow("right click") << "right click" << -1 << 2 << 1;
        QTest::newRow("middle click does nothing") << "middle click" << -1 << 1 << 1;
    }

    void pictureSlide_moves()
    {
        QFETCH(QString, input);
        QFETCH(int, arg);
        QFETCH(int, start);
        QFETCH(int, expected);

        QVERIFY(showImage(start));
        // Only the click branches read this point. For keys and the wheel arg means something
        // else, and the x computed from it is meaningless but unused.
        const QPoint fromRight(arg < 0 ? 20 : form->CEFWindowParent3->width() - arg, 30);
        if (input == "scroll")
            form->ScrollBar1->triggerAction(arg > 0 ? QAbstractSlider::SliderSingleStepAdd
                                                    : QAbstractSlider::SliderSingleStepSub);
        else if (input == "right")
            QTest::mouseClick(form->right, Qt::LeftButton);
        else if (input == "bleft")
            QTest::mouseClick(form->bleft, Qt::LeftButton);
        else if (input == "key")
            QTest::keyClick(page(), Qt::Key(arg));
        else if (input == "wheel")
            wheel(arg);
        else if (input == "left click")
            QTest::mouseClick(page(), Qt::LeftButton, {}, fromRight);
        else if (input == "right click")
            QTest::mouseClick(page(), Qt::RightButton, {}, fromRight);
        else if (input == "middle click")
            QTest::mouseClick(page(), Qt::MiddleButton, {}, fromRight);
        checkImageSlide(expected);

        // An unwanted move might arrive only after the check above has passed. The extra step
        // exposes it: had key A moved slide 3 to 4, Left would land on 3 instead of 2. From slide
        // 1 the step goes right, as there is nothing to the left.
        if (expected == start) {
            // Nothing moved: one real step afterwards lands next to the start.
            QTest::keyClick(page(), start > 1 ? Qt::Key_Left : Qt::Key_Right);
            checkImageSlide(start > 1 ? start - 1 : start + 1);
        }
    }

    // A held key, as X11 repeats it: release and press pairs with one time stamp
    // each. On a busy machine a repeat's press reaches the program some
    // milliseconds after its release; the key still moves one slide, on the
    // real release.
    void heldKey_lateRepeatPresses_moveOneSlide()
    {
        QVERIFY(showImage(2));
        const auto send = [this](QEvent::Type type, quint64 time) {
            // The event is not flagged as auto-repeat, which is the constructor's default, so only
            // the equal time stamps tell a repeat from a new key stroke.
            QKeyEvent e(type, Qt::Key_Right, Qt::NoModifier, 114, 0xff53, 0);
            e.setTimestamp(time);
            QCoreApplication::sendEvent(page(), &e);
        };
        const quint64 down = 50000;
        send(QEvent::KeyPress, down);
        // Five repeats, stamped 50500 to 50660 in steps of 40. The release and press of a pair
        // share a stamp although the press is sent 15 ms later. The final release, at 50740, has
        // no press after it and is the real one.
        for (quint64 repeat = down + 500; repeat < down + 700; repeat += 40) {
            qmtest::pause(40);
            send(QEvent::KeyRelease, repeat);
            qmtest::pause(15); // the repeat's press, late
            send(QEvent::KeyPress, repeat);
        }
        qmtest::pause(40);
        send(QEvent::KeyRelease, down + 740);
        checkImageSlide(3);
        // Checked again after a pause, so that a second move triggered late by one of the repeats
        // is caught as well.
        qmtest::pause(500);
        checkImageSlide(3);
    }

    void numberBox_jumpsToTheTypedSlide()
    {
        QVERIFY(showImage(1));
        QLineEdit *box = form->EnterNumDiapo;
        box->setFocus(Qt::MouseFocusReason);
        QM_TRY_VERIFY(box->hasFocus());
        // Replaces the content key by key, so the box's own input filter sees each character. An
        // empty text just clears the box.
        auto type = [box](const QString &text) {
            box->selectAll();
            QTest::keyClick(box, Qt::Key_Delete);
            QTest::keyClicks(box, text);
        };

        type("4");
        QTest::keyClick(box, Qt::Key_Return);
        checkImageSlide(4);
        QCOMPARE(box->text(), QString("4")); // the program never writes into the box

        // Leaving the box applies its number again, to no effect.
        form->ZOOMIN->setFocus(Qt::TabFocusReason);
        QM_TRY_VERIFY(!box->hasFocus());
        checkImageSlide(4);

        box->setFocus(Qt::MouseFocusReason);
        // Numbers outside the course are brought to the nearest end: 99 shows slide 5 and 0 shows
        // slide 1. The two cases also cover both Enter keys, the keypad's and the main one.
        type("99");
        QTest::keyClick(box, Qt::Key_Enter);
        checkImageSlide(5);
        type("0");
        QTest::keyClick(box, Qt::Key_Return);
        checkImageSlide(1);

        // Leaving the box without Enter.
        type("3");
        form->ZOOMIN->setFocus(Qt::TabFocusReason);
        checkImageSlide(3);

        // Digits only; a number too long for 32 bits is a conversion error and moves nothing.
        box->setFocus(Qt::MouseFocusReason);
        // None of these characters is accepted, so the box stays empty.
        type("a-+b");
        QCOMPARE(box->text(), QString());
        // Eleven digits pass the filter but exceed 2147483647, the largest 32-bit integer, so the
        // error comes at conversion. The slide must stay at 3.
        type("99999999999");
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(h->dialogs.messages, QStringList{"\"99999999999\" is an invalid integer"});
        h->dialogs.messages.clear();
        checkImageSlide(3);
        // The box is emptied before it loses focus, because leaving it applies its content again:
        // the long number would raise its message a second time and cleanup() would fail.
        type("");
        form->ZOOMIN->setFocus(Qt::TabFocusReason);
    }

    void summaryTree_clickShowsTheChapter()
    {
        // Starting from slide 1 makes each click below a real change of slide, 1 to 3 to 5 and
        // back to 1. All three slides start a chapter, so the expected node changes with them.
        QVERIFY(showImage(1));
        clickNode("Chapitre 2");
        checkImageSlide(3);
        clickNode("Conclusion");
        checkImageSlide(5);
        clickNode("Introduction");
        checkImageSlide(1);
    }

    void otherTabs_backAndForward()
    {
        QVERIFY(showImage(2));
        const QString exam = fixture.browserUrl("/images/examen.html");
        const QString resources = fixture.browserUrl("/images/ressources.html");
        QVERIFY(course::waitForPage(form->BrowserExam, exam));
        // Choosing the course has already loaded the exam page here. This second load gives the
        // history two entries, so there is one step to go back and one to go forward.
        form->BrowserExam->LoadURL(resources);
        QVERIFY(course::waitForPage(form->BrowserExam, resources));

        // Exam tab: the question first; No stays.
        form->PageControl->setCurrentWidget(form->exams);
        const QString question = "Attention | Voulez-vous quitter cette page ?\r Si vous passez un QCM, toutes les "
                                 "informations saisies seront perdues";
        // The scripted answer must be set before the click, since the question is answered while
        // the click is being handled. false stands for No.
        h->dialogs.answers = {false};
        QTest::mouseClick(form->bleft, Qt::LeftButton);
        QCOMPARE(h->dialogs.questions, QStringList{question});
        h->dialogs.answers = {true};
        QTest::mouseClick(form->bleft, Qt::LeftButton);
        QVERIFY(course::waitForPage(form->BrowserExam, exam));
        h->dialogs.answers = {true};
        QTest::mouseClick(form->right, Qt::LeftButton);
        QVERIFY(course::waitForPage(form->BrowserExam, resources));
        // Three questions: back refused, back accepted, forward accepted. The count must still be
        // 3 at the end, which shows that the other tabs ask nothing.
        QCOMPARE(h->dialogs.questions.size(), 3);

        // Resources tab: straight through the history.
        QVERIFY(course::waitForPage(form->BrowserAutres, resources));
        // The reverse order of the exam tab: this browser starts on the resources page, so back
        // leads to resources and forward to the exam.
        form->BrowserAutres->LoadURL(exam);
        QVERIFY(course::waitForPage(form->BrowserAutres, exam));
        form->PageControl->setCurrentWidget(form->Autresliens);
        QTest::mouseClick(form->bleft, Qt::LeftButton);
        QVERIFY(course::waitForPage(form->BrowserAutres, resources));
        QTest::mouseClick(form->right, Qt::LeftButton);
        QVERIFY(course::waitForPage(form->BrowserAutres, exam));
        QCOMPARE(h->dialogs.questions.size(), 3);

        // Hidden proxy tab: back returns to the parameters tab; forward does nothing.
        form->PageControl->setCurrentWidget(form->TabProxy);
        QTest::mouseClick(form->right, Qt::LeftButton);
        QCOMPARE(form->PageControl->currentWidget(), form->TabProxy);
        QTest::mouseClick(form->bleft, Qt::LeftButton);
        QCOMPARE(form->PageControl->currentWidget(), form->parametres);

        // Parameters tab: nothing at all.
        QTest::mouseClick(form->right, Qt::LeftButton);
        QTest::mouseClick(form->bleft, Qt::LeftButton);
        QCOMPARE(form->PageControl->currentWidget(), form->parametres);
        // The buttons pressed on the other tabs have not touched the course, which still stands at
        // the slide shown first.
        QCOMPARE(form->ScrollBar1->value(), 2);
        QCOMPARE(h->dialogs.questions.size(), 3);
    }

    void f5_reloadsOtherTabsAndRebuildsTheTree()
    {
        QVERIFY(showImage(2));
        // The server's counts add up over the whole run, so reads are compared with a value taken
        // just before.
        const int summaryReads = fixture.server.pathCount("/images/sommaire.txt");

        // The course browser's filter takes F5: nothing is read again.
        QTest::keyClick(page(), Qt::Key_F5);
        // The move to slide 3 shows that the F5 sent before it has been dealt with, which gives
        // the unchanged count below its meaning.
        QTest::keyClick(page(), Qt::Key_Right);
        checkImageSlide(3);
        QCOMPARE(fixture.server.pathCount("/images/sommaire.txt"), summaryReads);

        form->PageControl->setCurrentWidget(form->exams);
        form->BrowserExam->LoadURL(fixture.browserUrl("/images/examen.html"));
        QVERIFY(course::waitForPage(form->BrowserExam, "/images/examen.html"));
        // Taken after the page has loaded, so that the reload adds exactly one request.
        const int examBefore = fixture.server.pathCount("/images/examen.html");
        QTest::keyClick(form->BrowserExam->PageWidget(), Qt::Key_F5);
        QM_TRY_COMPARE(fixture.server.pathCount("/images/sommaire.txt"), summaryReads + 1);
        QM_TRY_COMPARE(fixture.server.pathCount("/images/examen.html"), examBefore + 1);
        QCOMPARE(course::treeTexts(form), QStringList({"Introduction", "Chapitre 2", "Conclusion"}));
        QVERIFY(!form->TreeView1->isHidden());
        QCOMPARE(form->NumDiapo, 3);
    }

    // An entry relative to the course folder gets the double slash, while a complete address is
    // opened as written and keeps its single one. Slides 2 and 3 share the node "Suite" because
    // slide 3 starts no chapter. Slide 5 has no row: the list ends at 4, which the next test uses.
    void pageSlides_addressesFromTheSlideList_data()
    {
        QTest::addColumn<int>("slide");
        QTest::addColumn<QString>("address"); // "@" stands for the server
        QTest::addColumn<QString>("diapFile");
        QTest::addColumn<QString>("node");
        QTest::newRow("relative entry") << 1 << "@//pages/page1.htm" << "page1.htm" << "Intro";
        QTest::newRow("anchor in the slide's own page") << 2 << "@//pages/page2.htm#p2" << "page2.htm#p2" << "Suite";
        QTest::newRow("complete address in capitals") << 3 << "@/pages/autre.htm" << "autre.htm" << "Suite";
        QTest::newRow("last entry of the list") << 4 << "@//pages/page4.htm" << "page4.htm" << "Fin";
    }

    void pageSlides_addressesFromTheSlideList()
    {
        QFETCH(int, slide);
        QFETCH(QString, address);
        QFETCH(QString, diapFile);
        QFETCH(QString, node);
        // Chosen only if needed, so a row also works when run alone. The three tests that follow
        // do not choose a course and rely on "Pages" being left active here.
        if (form->ActiveCours != "Pages")
            QVERIFY(course::choose(*h, "Pages"));
        form->PageControl->setCurrentWidget(form->Cours);
        // Going through the slide before makes the second setValue a real change even when the bar
        // already stood at the target: for slide 3 the values are 2, then 3.
        form->ScrollBar1->setValue(slide - 1);
        form->ScrollBar1->setValue(slide);
        address.replace("@", fixture.base());
        QM_TRY_COMPARE(form->BrowserCours->DocumentURL(), address);
        QCOMPARE(form->DiapFile, diapFile);
        QCOMPARE(form->numslide->text(), QStringLiteral("%1 / 5").arg(slide));
        QCOMPARE(course::currentNode(form), node);
    }

    // The course announces 5 slides but its list ends at slide 4. Asking for slide 5 reports index
    // 5, and the number, file, label and page must all still be those of slide 4.
    void pageSlides_beyondTheSlideList_reportsTheListIndex()
    {
        form->PageControl->setCurrentWidget(form->Cours);
        form->ScrollBar1->setValue(4);
        QVERIFY(course::waitForPage(form->BrowserCours, "//pages/page4.htm"));
        QTest::keyClick(page(), Qt::Key_Right);
        QM_TRY_COMPARE(h->dialogs.messages, QStringList{"List index (5) out of bounds"});
        // The message was expected; left in the list it would fail cleanup().
        h->dialogs.messages.clear();
        QCOMPARE(form->NumDiapo, 4);
        QCOMPARE(form->DiapFile, QString("page4.htm"));
        QCOMPARE(form->numslide->text(), QString("4 / 5"));
        QVERIFY(form->BrowserCours->DocumentURL().endsWith("//pages/page4.htm"));
    }

    // On a slide that is a web page, clicks and the wheel belong to the page and only keys change
    // slides. One Down from slide 1 must therefore end on 2; had the wheel moved the course too,
    // it would end on 3.
    void pageSlides_keepTheMouse()
    {
        form->PageControl->setCurrentWidget(form->Cours);
        // Passing through slide 2 makes sure the bar changes and page 1 is loaded afresh.
        form->ScrollBar1->setValue(2);
        form->ScrollBar1->setValue(1);
        QVERIFY(course::waitForPage(form->BrowserCours, "//pages/page1.htm"));
        const QPoint blank(40, page()->height() - 10);
        QTest::mouseClick(page(), Qt::LeftButton, {}, blank);
        QTest::mouseClick(page(), Qt::RightButton, {}, blank);
        wheel(-120);
        QTest::keyClick(page(), Qt::Key_Down);
        QVERIFY(course::waitForPage(form->BrowserCours, "//pages/page2.htm#p2"));
        QCOMPARE(form->NumDiapo, 2);
    }

    void linkInsideSlide_backUntilTheSlidePage()
    {
        form->PageControl->setCurrentWidget(form->Cours);
        form->ScrollBar1->setValue(1);
        QVERIFY(course::waitForPage(form->BrowserCours, "//pages/page1.htm"));
        QVERIFY(followLink("lnk", "//pages/lien.htm"));
        QVERIFY(followLink("plus", "//pages/lien2.htm"));
        // Following links changes the page but not the slide: the file remains that of slide 1.
        QCOMPARE(form->DiapFile, QString("page1.htm"));

        // The history holds page1, lien and lien2. While the page shown is not the slide's own,
        // both buttons walk this history; the last back reaches page1 and the slide number has
        // never changed.
        QTest::mouseClick(form->bleft, Qt::LeftButton);
        QVERIFY(course::waitForPage(form->BrowserCours, "//pages/lien.htm"));
        QTest::mouseClick(form->right, Qt::LeftButton); // forward through the history too
        QVERIFY(course::waitForPage(form->BrowserCours, "//pages/lien2.htm"));
        QTest::mouseClick(form->bleft, Qt::LeftButton);
        QVERIFY(course::waitForPage(form->BrowserCours, "//pages/lien.htm"));
        QTest::mouseClick(form->bleft, Qt::LeftButton);
        QVERIFY(course::waitForPage(form->BrowserCours, "//pages/page1.htm"));
        QCOMPARE(form->NumDiapo, 1);

        // Back on the slide's page the buttons change slides again.
        QTest::mouseClick(form->right, Qt::LeftButton);
        // The history still has lien.htm ahead at this point, so arriving on page 2 proves that
        // the button now steps through slides.
        QVERIFY(course::waitForPage(form->BrowserCours, "//pages/page2.htm#p2"));
        QCOMPARE(form->NumDiapo, 2);
        QCOMPARE(form->numslide->text(), QString("2 / 5"));
    }

    // Opening a node of this tree changes the page and DiapFile, which then holds a whole address
    // instead of a bare file name. The slide number and the scroll bar stay at 2 throughout.
    void linksTree_opensTheLinesAddresses()
    {
        QVERIFY(course::choose(*h, "Liens"));
        form->PageControl->setCurrentWidget(form->Cours);
        form->ScrollBar1->setValue(2);
        QVERIFY(course::waitForPage(form->BrowserCours, slidePage("liens", 2)));

        clickNode("Vers la cible");
        const QString target = fixture.browserUrl("/liens/cible.html");
        QVERIFY(course::waitForPage(form->BrowserCours, target));
        QCOMPARE(form->DiapFile, target); // the whole address
        QCOMPARE(form->NumDiapo, 2);
        QCOMPARE(form->ScrollBar1->value(), 2);

        clickNode("Ancre"); // an anchor in the page of the slide shown
        QVERIFY(course::waitForPage(form->BrowserCours, slidePage("liens", 2) + "#haut"));
        QCOMPARE(form->DiapFile, fixture.browserUrl("/liens/diapo2.jpg#haut"));

        clickNode("Externe");
        QVERIFY(course::waitForPage(form->BrowserCours, fixture.base() + "/liens/cible2.html"));
        // DiapFile keeps the address as the course wrote it, in capitals, while the browser
        // reports scheme and host in lower case.
        QCOMPARE(form->DiapFile, fixture.base().toUpper() + "/liens/cible2.html");
        QCOMPARE(form->numslide->text(), QString("2 / 3"));

        // The page is not the slide's: the back button walks the history.
        QTest::mouseClick(form->bleft, Qt::LeftButton);
        QVERIFY(course::waitForPage(form->BrowserCours, slidePage("liens", 2) + "#haut"));
        QCOMPARE(form->NumDiapo, 2);

        // Keys still move slides, and the slide is a picture again.
        QTest::keyClick(page(), Qt::Key_Right);
        QVERIFY(course::waitForPage(form->BrowserCours, slidePage("liens", 3)));
        QCOMPARE(form->DiapFile, QString("diapo3.jpg"));
        // The wheel changes slides again, which it does on pictures but not on web pages, so the
        // picture handling is back after the links.
        wheel(120);
        QVERIFY(course::waitForPage(form->BrowserCours, slidePage("liens", 2)));
    }
};

// The include below is needed because a Q_OBJECT class declared in a .cpp file gets its
// meta-object code from the generated .moc; without it the program does not link.
QM_TEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
