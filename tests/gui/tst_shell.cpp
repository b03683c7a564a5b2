// The main window's start-up, layout handlers, browsers and shutdown.
#include "FormHarness.h"
#include "QmTest.h"
#include "browser/TChromium.h"

#include <QMenu>
#include <QPointer>
#include <QSignalSpy>

// Follows the main window from creation to destruction and checks what a user or the log would
// see: start-up order, notices, layout, pop-ups, the quit question and the release of the
// browsers. Building a FormHarness normally creates the window too, so messages from start-up are
// already recorded when its constructor returns. Browsers are made and closed asynchronously;
// tests that need them first call showAndWaitForBrowsers(), and later effects are awaited with
// QTRY macros. Questions take their replies from dialogs.answers, which must be filled before the
// close that asks.
class TestShell : public QObject {
    Q_OBJECT

    static int indexOf(const QStringList &entries, const QString &entry, int from = 0)
    {
        // The match is exact, trailing spaces included. Passing the previous result as the start
        // of the next search is what proves order: an entry logged too early is not found again.
        for (int i = from; i < entries.size(); ++i)
            if (entries[i] == entry)
                return i;
        return -1;
    }

private slots:
    void startup_logsInOrderAndShowsTheWindow()
    {
        FormHarness h;
        TForm1 *f = h.form;
        QVERIFY(h.showAndWaitForBrowsers());
        const QStringList log = h.logEntries();
        QVERIFY(h.logText().startsWith(Logger::timeStamp(QDateTime::currentDateTime()).left(10)));
        int at = indexOf(log, "Paramétrage des URL ");
        // Index 0 is refused as well as -1, so something must be logged before this entry. A
        // failed check returns from the test, so -1 is not handed on as a starting index.
        QVERIFY2(at > 0, qPrintable(log.join('\n')));
        at = indexOf(log, "Charge les préférences utilisateur ", at);
        QVERIFY(at > 0);
        at = indexOf(log, "Vérifie si mise à jour nécessaire", at);
        QVERIFY(at > 0);
        at = indexOf(log, "Charge la liste des formations ", at);
        QVERIFY(at > 0);
        at = indexOf(log, "Initialisation du navigateur - Patientez 5s  ", at);
        QVERIFY(at > 0);
        QCOMPARE(f->windowTitle(), QString("Quill Mere - Pas de cours sélectionné"));
        QCOMPARE(f->Label3->text(), QString("Quill Mere 4.5.0"));
        QCOMPARE(f->PageControl->currentWidget(), f->parametres);
        QVERIFY(!f->PageControl->isTabVisible(f->PageControl->indexOf(f->TabProxy)));
        QVERIFY(f->BrowserCours->BrowserId() != f->BrowserExam->BrowserId());
        QVERIFY(f->BrowserExam->DocumentURL().isEmpty()); // created with no page
        QVERIFY(!f->TimerCours->isActive() && !f->TimerAutres->isActive());
        // The other two timers must already be idle, while this one may still be waiting for its
        // next tick, hence the retry.
        QTRY_VERIFY(!f->TimerExam->isActive()); // its first tick finds the browser made
    }

    void deploymentProblems_shownOnce()
    {
        DeploymentSettings s;
        s.problems << "quillmere.conf : [Server] Key doit contenir exactement 32 chiffres hexadécimaux";
        // The settings have to be complete before this line, because the window reads them and
        // shows its message during construction.
        FormHarness h(s);
        QCOMPARE(h.dialogs.messages.size(), 1);
        QVERIFY(h.dialogs.messages.first().contains("[Server] Key"));
    }

    // No settings file, or one that cannot be read: one clear notice, then an
    // empty catalogue.
    void missingDeploymentSettings_noticeOnceThenEmptyCatalogue_data()
    {
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<QStringList>("noticeHas");
        QTest::newRow("no file anywhere") << false
                                          << QStringList{"Aucun paramètre de déploiement", "QUILLMERE_CONFIG",
                                                         "à côté du programme", "/etc/quillmere/quillmere.conf",
                                                         "quillmere.conf.example"};
        QTest::newRow("file not readable") << true
                                           << QStringList{"ne peuvent pas être lus", "/srv/quillmere.conf",
                                                          "quillmere.conf.example"};
    }
    void missingDeploymentSettings_noticeOnceThenEmptyCatalogue()
    {
        QFETCH(bool, unreadable);
        QFETCH(QStringList, noticeHas);
        DeploymentSettings s;
        if (unreadable)
            s.unreadable = "/srv/quillmere.conf (lecture non autorisée)";
        else
            s.notFound = true;
        FormHarness h(s);
        QCOMPARE(h.dialogs.messages.size(), 1);
        // Every fragment must occur in the same single message, so the notice has to name all the
        // places and files listed in the row.
        for (const QString &part : noticeHas)
            QVERIFY2(h.dialogs.messages.first().contains(part), qPrintable(h.dialogs.messages.first()));
        QCOMPARE(h.form->ListeDesCours->count(), 0);
    }

    void loadingProgress_showsPercentThenEmpties()
    {
        FormHarness h;
        TForm1 *f = h.form;
        // 0.456 is 45.6 percent, which is shown rounded as 46; cutting off the decimals would give
        // 45.
        f->BrowserLoadingProgressChange(f->BrowserCours, nullptr, 0.456);
        QTRY_COMPARE(f->ActionEnCours->text(), QString("Charge... 46%"));
        // A finished load clears the label instead of leaving 100% on display.
        f->BrowserLoadingProgressChange(f->BrowserCours, nullptr, 1.0);
        QTRY_COMPARE(f->ActionEnCours->text(), QString());
    }

    void resize_centresTheParametersPanel()
    {
        FormHarness h;
        TForm1 *f = h.form;
        f->show();
        f->resize(1200, 700);
        QTRY_COMPARE(f->width(), 1200);
        // The handlers work from the outer size, window frame included, so it is read after the
        // resize has taken effect. With a frame that adds nothing, 1200 by 700 gives x = (1200 -
        // 877) / 2 = 161 by integer division, y = 154, and 1080 for the cancel button.
        const QSize outer = f->frameGeometry().size();
        QCOMPARE(f->Pparametres->x(), (outer.width() - 877) / 2);
        QCOMPARE(f->Pparametres->y(), (outer.height() - 392) / 2);
        QCOMPARE(f->Butcanceldownload->x(), outer.width() - 120);
    }

    void courseBrowser_refusesPopupsAndContextMenu()
    {
        FormHarness h;
        TForm1 *f = h.form;
        QVERIFY(h.showAndWaitForBrowsers());
        f->PageControl->setCurrentWidget(f->Cours);
        f->BrowserCours->LoadString("<html><body style='height:2000px'>diapo</body></html>");
        QTRY_VERIFY(f->BrowserCours->PageWidget() != nullptr);
        // Reading the text back proves that the page is loaded before scripts and clicks are sent
        // to it. The test on document.body covers the moment when the document has no body yet.
        QTRY_COMPARE(FormHarness::evaluate(f->BrowserCours, "document.body ? document.body.innerText : ''").toString(),
                     QString("diapo"));
        // Both forms are tried, a plain open and one with a size, since an engine can treat the
        // second as a separate window rather than a tab.
        FormHarness::evaluate(f->BrowserCours, "window.open('about:blank'); window.open('about:blank','w','width=200')");
        // An absence cannot be waited for, so the test leaves time for a pop-up to appear before
        // counting. The same holds for the menu below.
        QTest::qWait(300);
        QCOMPARE(f->BrowserCours->popupCount(), 0);
        QTest::mouseClick(f->BrowserCours->PageWidget(), Qt::RightButton, {}, QPoint(40, 40));
        QTest::qWait(300);
        const QList<QMenu *> menus = f->findChildren<QMenu *>();
        QVERIFY(std::none_of(menus.begin(), menus.end(), [](QMenu *m) { return m->isVisible(); }));
        // Catches a menu that is not a child of the window and so is missed by the search above.
        QVERIFY(QApplication::activePopupWidget() == nullptr);
    }

    void quit_noKeepsTheWindow_yesClosesOnce()
    {
        FormHarness h;
        TForm1 *f = h.form;
        QVERIFY(h.showAndWaitForBrowsers());
        QSignalSpy closed(f, &TForm1::closed);
        // One reply is queued for each expected question; this one refuses, and the close must
        // leave no trace in the Closing flag or the log.
        h.dialogs.answers << false;
        f->close();
        QCOMPARE(h.dialogs.questions,
                 QStringList({"Question | Voulez-vous quitter Quillmere ?\r Si vous passez un QCM, toutes les "
                              "informations saisies seront perdues"}));
        QVERIFY(f->isVisible());
        QVERIFY(!f->Closing);
        QVERIFY(!h.logText().contains("Fermeture"));

        h.dialogs.answers << true;
        f->close();
        // close() returns before the browsers have gone, so the signal is awaited. A count of
        // exactly 1 also shows that the repeated close request does not announce the end twice.
        QTRY_COMPARE(closed.count(), 1);
        QCOMPARE(h.dialogs.questions.size(), 2); // the close asked again by the browsers asks nothing
        const QStringList log = h.logEntries();
        QVERIFY(log.contains("browser Exams close"));
        QCOMPARE(log.last(), QString("Fermeture "));
        QVERIFY(f->CEFWindowParent1 == nullptr && f->CEFWindowParent2 == nullptr && f->CEFWindowParent3 == nullptr);
        QCOMPARE(f->BrowserExam->BrowserId(), 0);
        QVERIFY(TForm1::FormClosed);
        f->close(); // once closed, nothing is repeated
        QCOMPARE(h.logEntries().count("Fermeture "), 1);
    }

    void endWithoutQuestion_closesTheBrowsersFirst()
    {
        // The update check's end sets Closing before the first close request.
        FormHarness h;
        TForm1 *f = h.form;
        QVERIFY(h.showAndWaitForBrowsers());
        QSignalSpy closed(f, &TForm1::closed);
        // No reply is queued: with Closing already set the question must be skipped, but the
        // browsers still have to close before the log's final entry.
        f->Closing = true;
        f->close();
        QTRY_COMPARE(closed.count(), 1);
        QVERIFY(h.dialogs.questions.isEmpty());
        const QStringList log = h.logEntries();
        QVERIFY(log.contains("browser Exams close"));
        QCOMPARE(log.last(), QString("Fermeture "));
        QCOMPARE(f->BrowserExam->BrowserId(), 0);
        QVERIFY(f->CEFWindowParent1 == nullptr && f->CEFWindowParent2 == nullptr && f->CEFWindowParent3 == nullptr);
    }

    void destroyingTheWindow_withLiveBrowsers_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("browsers still being made") << "starting";
        QTest::newRow("a page in each browser") << "pages";
        QTest::newRow("a pop-up of the exam page open") << "popup";
    }

    // The window's browsers and views go after the window's own destructor has
    // run (they are its children): none of them may call a handler of the
    // window then, nor filter the events of a view that is being destroyed.
    // The sanitizer build catches either as a call on an object of the wrong
    // type; every build checks that nothing of the window stays behind.
    void destroyingTheWindow_withLiveBrowsers()
    {
        QFETCH(QString, state);
        FormHarness h;
        TForm1 *f = h.form;
        // The order must match the tab order, because the loop below picks a browser with the page
        // control's current index: Cours is 0, exams 1, Autresliens 2.
        const QList<TChromium *> browsers{f->BrowserCours, f->BrowserExam, f->BrowserAutres};
        QPointer<QWidget> popup;
        if (state == "starting") {
            // Events are not awaited here, so the window is deleted while the browsers are still
            // being created.
            f->show();
        } else {
            QVERIFY(h.showAndWaitForBrowsers());
            for (QWidget *tab : {f->Cours, f->exams, f->Autresliens}) {
                f->PageControl->setCurrentWidget(tab); // a shown view gets its page widget
                TChromium *b = browsers[f->PageControl->currentIndex()];
                b->LoadString("<html><body><a href='#'>page</a></body></html>");
                QTRY_VERIFY(b->PageWidget() != nullptr);
                QTRY_COMPARE(FormHarness::evaluate(b, "document.body ? document.body.innerText : ''").toString(),
                             QString("page"));
            }
        }
        if (state == "popup") {
            // The conditional turns the new window object into a plain number that the script can
            // return, and uses the object so that the call's success is what is evaluated.
            FormHarness::evaluate(f->BrowserExam, "window.open('about:blank', 'p', 'width=300,height=200') ? 1 : 0");
            QTRY_COMPARE(f->BrowserExam->popupCount(), 1);
            popup = f->BrowserExam->popupWindows().first();
            QTRY_VERIFY(popup->isVisible());
        }
        // QPointer becomes null when its widget is destroyed, so these can be tested after the
        // delete, when a raw pointer would dangle.
        QList<QPointer<QWidget>> views;
        for (TChromium *b : browsers) {
            QVERIFY(b->View() != nullptr);
            views << b->View();
        }

        f->Closing = true; // as the harness does: no question
        delete f;
        // The harness must not touch the window again when it goes out of scope, as the object is
        // already gone.
        h.form = nullptr;
        QCoreApplication::sendPostedEvents();
        // A general sendPostedEvents() can leave deleteLater() requests pending when no event loop
        // is running, so they are delivered by naming their type. Without this the views could
        // still exist at the checks below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        for (const QPointer<QWidget> &v : views)
            QVERIFY(v.isNull());
        QVERIFY(popup.isNull());
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible(), qPrintable(w->metaObject()->className()));
    }

    void unwritableLog_stopsStartupWithTheError()
    {
        // The last argument puts off the window's creation, which leaves time to prepare the work
        // folder before create() opens the log.
        FormHarness h(DeploymentSettings(), {}, false);
        // A directory takes the log's name, so opening it as a file for writing fails whatever
        // rights the test runs with.
        QVERIFY(QDir(h.workDir.path()).mkdir("log.txt"));
        h.create();
        QCOMPARE(h.dialogs.messages.size(), 1);
        QVERIFY(h.dialogs.messages.first().contains("log.txt"));
        QVERIFY(h.form->Label3->text() == QString("Quill Mere")); // the steps after the log were not run
    }
};

QM_TEST_MAIN(TestShell)
#include "tst_shell.moc"
