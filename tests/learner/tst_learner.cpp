// The viewer as a learner meets it: a real main window on an X server with a
// window manager (tests/learner/run.sh), maximised on a 1600x1000 screen, and
// real keyboard and mouse input through the X server (XInput). One window and
// one fixture server serve every case; each table's rows start from the state
// the row sets up.
#include "CourseFixture.h"
#include "LearnerPages.h"
#include "PaintedLine.h"
#include "QmTest.h"
#include "XInput.h"

#include "shell/AppIdentity.h"
#include "shell/RenderPath.h"
#include "viewer/SlidePosition.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>

// Counts the events that a widget (or, on the application, any widget) is sent.
class EventTally : public QObject {
public:
    EventTally(QObject *watched, std::function<bool(QObject *, QEvent *)> counts)
        : watched_(watched), counts_(std::move(counts))
    {
        watched_->installEventFilter(this);
    }
    ~EventTally() override
    {
        if (watched_)
            watched_->removeEventFilter(this);
    }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (counts_(o, e))
            ++count_;
        return false;
    }

private:
    QPointer<QObject> watched_;
    std::function<bool(QObject *, QEvent *)> counts_;
    int count_ = 0;
};

class TestLearner : public QObject {
    Q_OBJECT
    CourseFixture fixture;
    std::unique_ptr<FormHarness> h;
    TForm1 *form = nullptr;
    XInput x;
    QTemporaryDir userFolders; // the learner's Downloads folder and the file that names it

    // Lets the program handle what the X server delivered (a reading time).
    static void settle(int ms = 700) { qmtest::pause(ms); }

    int slide() const { return form->ScrollBar1->value(); }
    QString slidePage(int n) const { return QStringLiteral("//images/diapo%1.jpg").arg(n); }

    // Puts the course on slide n the way the scroll bar's thumb would.
    bool showSlide(int n)
    {
        if (slide() != n)
            form->ScrollBar1->setValue(n);
        return course::waitForPage(form->BrowserCours, slidePage(n));
    }

    QPoint onSlide() const
    {
        QWidget *host = form->CEFWindowParent3;
        return host->mapToGlobal(QPoint(host->width() / 3, host->height() / 2));
    }

    void clickTab(QWidget *tab)
    {
        QTabBar *bar = form->PageControl->tabBar();
        x.click(bar->mapToGlobal(bar->tabRect(form->PageControl->indexOf(tab)).center()));
        settle();
    }

    void clickWidget(QWidget *w, QPoint local = QPoint(-1, -1), int button = 1)
    {
        x.click(w->mapToGlobal(local.x() < 0 ? w->rect().center() : local), button);
        settle();
    }

    // The centre of a page element, on the screen.
    QPoint elementOnScreen(TChromium *browser, QWidget *pageWidget, const QString &id)
    {
        const QVariantList r = FormHarness::evaluate(
                                   browser, QStringLiteral("(function(){var r=document.getElementById('%1')"
                                                           ".getBoundingClientRect();return [r.left+r.width/2,"
                                                           "r.top+r.height/2];})()")
                                                .arg(id))
                                   .toList();
        if (r.size() != 2 || !pageWidget)
            return QPoint(-1, -1);
        return pageWidget->mapToGlobal(QPoint(r.at(0).toInt(), r.at(1).toInt()));
    }

    // A middle click on the slide moves nothing and gives the course browser the focus.
    void focusSlide()
    {
        x.click(onSlide(), 2);
        settle();
    }

    QString downloads() const { return userFolders.filePath(QStringLiteral("Téléchargements")); }

    QString savedValue(const QString &course, const QString &key) const
    {
        QFile f(h->workDir.file(QStringLiteral("pref_user.ini")));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        QString section;
        for (const QString &raw : QString::fromUtf8(f.readAll()).split(u'\n')) {
            const QString line = raw.trimmed();
            if (line.startsWith(u'[') && line.endsWith(u']'))
                section = line.mid(1, line.size() - 2);
            else if (section.compare(course, Qt::CaseInsensitive) == 0
                     && line.section(u'=', 0, 0).trimmed().compare(key, Qt::CaseInsensitive) == 0)
                return line.section(u'=', 1).trimmed();
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(x.isOpen(), "no X server: run through tests/learner/run.sh");
        QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
        QVERIFY2(fixture.start(), qPrintable(fixture.error()));
        QVERIFY(learner::addExamPages(fixture.rootPath() + QStringLiteral("/images")));
        QVERIFY(learner::addResourcesPage(fixture.rootPath() + QStringLiteral("/images")));
        const QJsonObject attachment{{"Content-Disposition", "attachment"}};
        QVERIFY(fixture.server.setRule("/images/Guide.pdf",
                                       {{"headers", attachment}, {"body", "%PDF-"}, {"repeat", 4096}}));
        // 200 bytes over some four seconds.
        QVERIFY(fixture.server.setRule("/images/Fiche.pdf",
                                       {{"headers", attachment}, {"body", "%PDF-"}, {"repeat", 40}, {"trickle", 0.02}}));
        QVERIFY(userFolders.isValid() && QDir().mkpath(userFolders.filePath("config")));
        QVERIFY(learner::writeText(userFolders.filePath("config/user-dirs.dirs"),
                                   "XDG_DOWNLOAD_DIR=\"" + QFile::encodeName(downloads()) + "\"\n"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(userFolders.filePath("config")));
        // The remembered course opens by itself at start, on its first slide.
        h = fixture.openForm("[General]\r\nActiveCours=Images\r\nRelPath=\r\n\r\n[Images]\r\nNumRendu=1\r\n");
        QVERIFY(h);
        form = h->form;
        QM_TRY_VERIFY(h->logEntries().contains(QStringLiteral("Le cours est chargé")));
        QVERIFY(course::waitForPage(form->BrowserCours, slidePage(1)));
        QM_TRY_VERIFY(x.isMaximized(form->winId()));
        QM_TRY_VERIFY(x.activeWindow() == form->winId());
        QVERIFY(x.autoRepeat());
        settle(1500);
    }

    void cleanupTestCase()
    {
        h.reset();
        qunsetenv("XDG_CONFIG_HOME");
    }

    void init()
    {
        h->dialogs.messages.clear();
        // A row that failed half-way may have left the window restored or another tab in front.
        if (!x.isMaximized(form->winId())) {
            x.askWindowManagerToMaximize(form->winId(), true);
            qmtest::waitUntil([this] { return x.isMaximized(form->winId()); });
            settle();
        }
        if (form->PageControl->currentWidget() != form->Cours) {
            form->PageControl->setCurrentWidget(form->Cours);
            settle();
        }
    }

    void cleanup()
    {
        QVERIFY2(h->dialogs.messages.isEmpty(), qPrintable(h->dialogs.messages.join('|')));
    }

    // The course browser has the keyboard focus once a course has loaded and
    // again whenever the learner comes back to "Cours".
    void keysMoveSlidesAtOnce_data()
    {
        QTest::addColumn<QString>("before"); // tab visited first ("" for none: right after the load)
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        QTest::newRow("right after the remembered course loaded") << "" << "Right" << 1 << 2;
        QTest::newRow("back from Examens") << "Examens" << "Right" << 2 << 3;
        QTest::newRow("back from Paramètres") << "Paramètres" << "space" << 3 << 4;
        QTest::newRow("back from Ressources") << "Ressources" << "BackSpace" << 4 << 3;
    }

    void keysMoveSlidesAtOnce()
    {
        QFETCH(QString, before);
        QFETCH(QString, key);
        QFETCH(int, start);
        QFETCH(int, expected);
        if (before.isEmpty())
            QCOMPARE(slide(), start); // nothing done since the load
        else
            QVERIFY(showSlide(start));
        if (!before.isEmpty()) {
            const QHash<QString, QWidget *> tabs{
                {"Examens", form->exams}, {"Paramètres", form->parametres}, {"Ressources", form->Autresliens}};
            clickTab(tabs.value(before));
            QCOMPARE(form->PageControl->currentWidget(), tabs.value(before));
            clickTab(form->Cours);
        }
        QCOMPARE(form->PageControl->currentWidget(), form->Cours);
        x.tap(key.toLatin1().constData());
        QM_TRY_COMPARE(slide(), expected);
        settle();
        QCOMPARE(slide(), expected);
        QCOMPARE(form->PageControl->currentWidget(), form->Cours);
    }

    // A key held down for a while (the X server repeats it) moves one slide.
    void heldKeyMovesOneSlide_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        QTest::newRow("Right") << "Right" << 2 << 3;
        QTest::newRow("Down") << "Down" << 2 << 3;
        QTest::newRow("space") << "space" << 2 << 3;
        QTest::newRow("Left") << "Left" << 4 << 3;
        QTest::newRow("BackSpace") << "BackSpace" << 4 << 3;
    }

    void heldKeyMovesOneSlide()
    {
        QFETCH(QString, key);
        QFETCH(int, start);
        QFETCH(int, expected);
        QVERIFY(showSlide(start));
        focusSlide();
        QCOMPARE(slide(), start);
        // Each press the window receives, repeats included, once (a press is
        // seen again by each parent it goes up to).
        QSet<quint64> presses;
        EventTally tally(qApp, [&](QObject *o, QEvent *e) {
            if (e->type() == QEvent::KeyPress && o->isWidgetType() && static_cast<QWidget *>(o)->window() == form)
                presses.insert(static_cast<QKeyEvent *>(e)->timestamp());
            return false;
        });
        x.keyDown(key.toLatin1().constData());
        settle(1500); // several auto-repeats at the server's rate
        x.keyUp(key.toLatin1().constData());
        QVERIFY2(presses.size() >= 3, qPrintable(QStringLiteral("%1 presses reached the window").arg(presses.size())));
        QM_TRY_COMPARE(slide(), expected);
        settle(1000);
        QCOMPARE(slide(), expected);
    }

    // Over a picture slide only the vertical wheel moves, with or without Ctrl,
    // and the zoom stays as it was.
    void wheelOverPicture_data()
    {
        QTest::addColumn<int>("button"); // X wheel buttons: 4 up, 5 down, 6 left, 7 right
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        QTest::newRow("wheel away from the learner") << 4 << false << 3 << 2;
        QTest::newRow("wheel toward the learner") << 5 << false << 3 << 4;
        QTest::newRow("wheel left (tilt)") << 6 << false << 3 << 3;
        QTest::newRow("wheel right (tilt)") << 7 << false << 3 << 3;
        QTest::newRow("Ctrl and wheel away") << 4 << true << 3 << 2;
        QTest::newRow("Ctrl and wheel toward") << 5 << true << 3 << 4;
        QTest::newRow("Ctrl and wheel right") << 7 << true << 3 << 3;
    }

    void wheelOverPicture()
    {
        QFETCH(int, button);
        QFETCH(bool, ctrl);
        QFETCH(int, start);
        QFETCH(int, expected);
        QVERIFY(showSlide(start));
        const double zoomBefore = form->ZoomActuel.load();
        const double engineBefore = form->BrowserCours->ZoomPct();
        x.moveTo(onSlide());
        if (ctrl)
            x.keyDown("Control_L");
        x.buttonDown(button);
        x.buttonUp(button);
        if (ctrl)
            x.keyUp("Control_L");
        if (expected != start)
            QM_TRY_COMPARE(slide(), expected);
        settle(1000);
        QCOMPARE(slide(), expected);
        QCOMPARE(form->ZoomActuel.load(), zoomBefore);
        QCOMPARE(form->BrowserCours->ZoomPct(), engineBefore);
        const auto *view = qobject_cast<QWebEngineView *>(form->BrowserCours->View());
        QCOMPARE(qRound(view->page()->zoomFactor() * 100), qRound(engineBefore));
    }

    // The chapter tree moves the slide only when the learner chooses a node.
    void treeMovesOnlyOnChoice_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("expected");
        QTest::newRow("F5 rebuild, back to Cours") << "f5 then Cours" << 4 << 4;
        QTest::newRow("F5 rebuild, Tab into the tree") << "f5 then Tab" << 4 << 4;
        QTest::newRow("click on Conclusion") << "click Conclusion" << 2 << 5;
        QTest::newRow("Up in the tree") << "Up" << 5 << 3;
    }

    void treeMovesOnlyOnChoice()
    {
        QFETCH(QString, how);
        QFETCH(int, start);
        QFETCH(int, expected);
        QVERIFY(showSlide(start));
        if (how.startsWith(QLatin1String("f5"))) {
            clickTab(form->exams);
            QVERIFY(course::waitForPage(form->BrowserExam, QStringLiteral("/examen.html")));
            clickWidget(form->CEFWindowParent1, QPoint(600, 400)); // the exam page gets the focus
            auto rebuilds = [this] {
                return h->logEntries().filter(QRegularExpression(QStringLiteral("^Charge le sommaire du cours"))).size();
            };
            const int built = rebuilds();
            x.tap("F5");
            QM_TRY_VERIFY(rebuilds() > built);
            settle();
            clickTab(form->Cours);
            if (how.endsWith(QLatin1String("Tab"))) {
                // From the number box, Tab goes on through the window's controls to the tree.
                clickWidget(form->EnterNumDiapo);
                for (int i = 0; i < 12 && !form->TreeView1->hasFocus(); ++i) {
                    x.tap("Tab");
                    settle(300);
                }
                QVERIFY(form->TreeView1->hasFocus());
            }
        } else if (how.startsWith(QLatin1String("click "))) {
            const QList<QTreeWidgetItem *> found = form->TreeView1->findItems(how.mid(6), Qt::MatchExactly);
            QVERIFY(!found.isEmpty());
            clickWidget(form->TreeView1->viewport(), form->TreeView1->visualItemRect(found.first()).center());
        } else {
            const QTreeWidgetItem *node = form->TreeView1->currentItem();
            QVERIFY(node);
            clickWidget(form->TreeView1->viewport(), form->TreeView1->visualItemRect(node).center());
            QCOMPARE(slide(), start);
            x.tap(how.toLatin1().constData());
        }
        if (expected != start)
            QM_TRY_COMPARE(slide(), expected);
        settle(1000);
        QCOMPARE(slide(), expected);
        focusSlide();
    }

    // A number typed in the box is applied when the learner leaves the box by a click.
    void typedNumberAppliedOnLeaving_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("typed");
        QTest::addColumn<int>("expected"); // after the click's own effect
        QTest::newRow("scroll bar's down arrow") << "scroll bar" << 2 << 3;
        QTest::newRow("slide, near its right edge") << "page" << 2 << 2;
        QTest::newRow("tab Examens") << "tab" << 2 << 2;
        QTest::newRow("zoom button") << "zoom" << 1 << 1;
    }

    void typedNumberAppliedOnLeaving()
    {
        QFETCH(QString, target);
        QFETCH(int, typed);
        QFETCH(int, expected);
        focusSlide(); // out of the number box before the row starts
        QVERIFY(showSlide(4));
        QVERIFY(form->EnterNumDiapo->isVisible());
        clickWidget(form->EnterNumDiapo);
        QVERIFY(form->EnterNumDiapo->hasFocus());
        x.tap("End");
        for (int i = 0; i < 6; ++i)
            x.tap("BackSpace");
        x.tap(QByteArray::number(typed).constData());
        settle(300);
        QCOMPARE(slide(), 4);
        const double zoom = form->BrowserCours->ZoomPct();
        bool zoomedOut = false;
        if (target == "scroll bar") {
            QScrollBar *bar = form->ScrollBar1;
            clickWidget(bar, QPoint(bar->width() / 2, bar->height() - 5));
        } else if (target == "page") {
            QWidget *host = form->CEFWindowParent3;
            clickWidget(host, QPoint(host->width() - 10, host->height() / 2));
        } else if (target == "tab") {
            clickTab(form->exams);
        } else if (target == "zoom") {
            clickWidget(form->ZOOMOUT);
            zoomedOut = qmtest::waitUntil([&] { return form->BrowserCours->ZoomPct() < zoom; }, 10000);
            clickWidget(form->ZOOMIN);
        }
        if (target == "zoom")
            QVERIFY2(zoomedOut, "the click on the zoom button zoomed out");
        QM_TRY_COMPARE(slide(), expected);
        settle();
        QCOMPARE(slide(), expected);
        QCOMPARE(form->BrowserCours->ZoomPct(), zoom);
        if (target == "tab")
            clickTab(form->Cours);
    }

    // The exam page and its pop-ups take no text from the X selection or from a drag.
    void examPageTakesNoPaste_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("how");
        QTest::newRow("exam page, middle click") << "page" << "middle click";
        QTest::newRow("exam pop-up, middle click") << "pop-up" << "middle click";
        QTest::newRow("exam page, text dropped from another window") << "page" << "drop";
        QTest::newRow("exam page, text dragged within the page") << "page" << "drag within";
    }

    void examPageTakesNoPaste()
    {
        QFETCH(QString, where);
        QFETCH(QString, how);
        clickTab(form->exams);
        QVERIFY(course::waitForPage(form->BrowserExam, QStringLiteral("/examen.html")));
        TChromium *browser = form->BrowserExam;
        QWidget *pageWidget = browser->PageWidget();
        QWidget *popupWindow = nullptr;
        if (where == "pop-up") {
            const int before = browser->popupCount();
            x.click(elementOnScreen(browser, pageWidget, "open"));
            QM_TRY_VERIFY(browser->popupCount() > before);
            popupWindow = browser->popupWindows().constLast();
            QM_TRY_VERIFY(popupWindow->isVisible() && !popupWindow->findChildren<QWebEngineView *>().isEmpty());
            auto *view = popupWindow->findChildren<QWebEngineView *>().constFirst();
            QM_TRY_VERIFY(view->focusProxy() && !view->page()->isLoading()
                          && view->page()->url().toString().endsWith("popup.html"));
            settle(1000);
            pageWidget = view->focusProxy();
        }
        auto fieldValue = [&]() -> QString {
            if (!popupWindow)
                return FormHarness::evaluate(browser, "document.getElementById('field').value").toString();
            auto *view = popupWindow->findChildren<QWebEngineView *>().constFirst();
            QVariant out;
            bool done = false;
            view->page()->runJavaScript("document.getElementById('field').value", [&](const QVariant &v) {
                out = v;
                done = true;
            });
            qmtest::waitUntil([&] { return done; }, 10000);
            return out.toString();
        };
        auto fieldOnScreen = [&]() -> QPoint {
            if (!popupWindow)
                return elementOnScreen(browser, pageWidget, "field");
            return pageWidget->mapToGlobal(QPoint(60, 20)); // the pop-up's field is its first line
        };
        QCOMPARE(fieldValue(), QString());

        // Text that the learner selected somewhere else.
        QLineEdit other;
        other.setWindowTitle(QStringLiteral("Notes"));
        other.setText(QStringLiteral("REPONSE-COPIEE"));
        other.setDragEnabled(true); // a real source: its selected text can be dragged out
        other.resize(400, 40);
        other.move(1100, 850);
        other.show();
        QM_TRY_VERIFY(other.isVisible());
        settle();
        other.selectAll();
        QGuiApplication::clipboard()->setText(other.text(), QClipboard::Selection);

        const QPoint field = fieldOnScreen();
        QVERIFY(field.x() >= 0);
        // Seen before the page's own filters: the drag did come over the page
        // (the page widget or the view around it, whichever takes drops).
        EventTally dragged(qApp, [pageWidget](QObject *o, QEvent *e) {
            return e->type() == QEvent::DragEnter && o->isWidgetType()
                   && (o == pageWidget || static_cast<QWidget *>(o)->isAncestorOf(pageWidget));
        });
        if (how == "middle click") {
            x.click(field, 1); // the field has the focus
            settle();
            x.click(field, 2);
        } else {
            // Press on the selected text, carry it over to the field, release there.
            QPoint from = other.mapToGlobal(QPoint(30, other.height() / 2));
            if (how == "drag within") {
                // A word of the question, selected by a double click.
                from = elementOnScreen(browser, pageWidget, "word");
                QVERIFY(from.x() >= 0);
                x.doubleClick(from);
                settle();
                QCOMPARE(FormHarness::evaluate(browser, "String(getSelection())").toString(), QString("Question"));
            }
            x.moveTo(from);
            x.buttonDown(1);
            QList<QPoint> path;
            for (int i = 1; i <= 20; ++i)
                path << from + (field - from) * i / 20;
            // The drag runs its own event loop: the rest of the gesture comes from timers.
            for (int i = 0; i < path.size(); ++i)
                QTimer::singleShot(100 + 60 * i, [this, p = path.at(i)] { x.moveTo(p); });
            QTimer::singleShot(100 + 60 * path.size() + 300, [this] { x.buttonUp(1); });
            settle(100 + 60 * int(path.size()) + 800);
        }
        settle(1500);
        if (how != "middle click")
            QVERIFY2(dragged.count() > 0, "the dragged text came over the page");
        QCOMPARE(fieldValue(), QString());
        if (!popupWindow)
            QCOMPARE(FormHarness::evaluate(browser, "textJournal").toString(), QString());
        if (popupWindow) {
            for (QWidget *w : browser->popupWindows())
                w->close();
            QTRY_COMPARE_WITH_TIMEOUT(browser->popupCount(), 0, 10000);
        }
        clickTab(form->Cours);
    }

    // Typing on a French keyboard, composed characters included (a dead key then
    // a letter reach the program as an input method's text, not as a key), puts
    // nothing in a field of the exam page; its drop-down list still takes its
    // arrows, but not the letters that would pick an entry.
    void examPageTakesNoTypedText_data()
    {
        QTest::addColumn<QStringList>("typed"); // keysym names; "Shift_L+name" with Shift held
        QTest::newRow("dead circumflex, e") << QStringList{"dead_circumflex", "e"};
        QTest::newRow("dead diaeresis, i") << QStringList{"Shift_L+dead_diaeresis", "i"};
        QTest::newRow("dead circumflex, space") << QStringList{"dead_circumflex", "space"};
        QTest::newRow("e acute, a, space") << QStringList{"eacute", "a", "space"};
        QTest::newRow("composed text, then Space") << QStringList{"dead_circumflex", "e", "space"};
    }

    void examPageTakesNoTypedText()
    {
        QFETCH(QStringList, typed);
        struct FrenchKeyboard {
            bool set = QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("fr")}) == 0;
            ~FrenchKeyboard() { QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("us")}); }
        } french;
        QVERIFY2(french.set, "setxkbmap fr");
        settle(); // the program reads the new key map
        clickTab(form->exams);
        TChromium *browser = form->BrowserExam;
        QVERIFY(course::waitForPage(browser, QStringLiteral("/examen.html")));
        FormHarness::evaluate(browser, "document.getElementById('field').value = ''; "
                                       "document.getElementById('choice').selectedIndex = 0; textJournal = ''; 1");
        QWidget *pageWidget = browser->PageWidget();
        clickWidget(pageWidget, pageWidget->mapFromGlobal(elementOnScreen(browser, pageWidget, "field")));
        QM_TRY_COMPARE(FormHarness::evaluate(browser, "document.activeElement.id").toString(), QString("field"));
        for (const QString &step : typed) {
            const QStringList parts = step.split(u'+');
            x.tap(parts.last().toLatin1().constData(), parts.size() > 1 ? parts.first().toLatin1().constData() : nullptr);
        }
        // Tab goes through, after the rest: once the list has the focus, all that was typed has arrived.
        x.tap("Tab");
        QM_TRY_COMPARE(FormHarness::evaluate(browser, "document.activeElement.id").toString(), QString("choice"));
        QCOMPARE(FormHarness::evaluate(browser, "document.getElementById('field').value").toString(), QString());
        QCOMPARE(FormHarness::evaluate(browser, "textJournal").toString(), QString());
        // The list: Down picks the next entry; a letter ("q" for "Quatre") picks nothing.
        x.tap("Down");
        QM_TRY_COMPARE(FormHarness::evaluate(browser, "document.getElementById('choice').selectedIndex").toInt(), 1);
        x.tap("q");
        x.tap("Tab");
        QM_TRY_COMPARE(FormHarness::evaluate(browser, "document.activeElement.id").toString(), QString("open"));
        QCOMPARE(FormHarness::evaluate(browser, "document.getElementById('choice').selectedIndex").toInt(), 1);
        clickTab(form->Cours);
    }

    // An open drop-down list of a page does not stay behind when the window moves.
    void dropDownFollowsWindow()
    {
        x.askWindowManagerToMaximize(form->winId(), false);
        QM_TRY_VERIFY(!x.isMaximized(form->winId()));
        settle();
        form->resize(1200, 800);
        settle();
        clickTab(form->exams);
        QVERIFY(course::waitForPage(form->BrowserExam, QStringLiteral("/examen.html")));
        QWidget *pageWidget = form->BrowserExam->PageWidget();
        const QPoint select = elementOnScreen(form->BrowserExam, pageWidget, "choice");
        QVERIFY(select.x() >= 0);
        const QWidgetList tops = QApplication::topLevelWidgets();
        const QSet<QWidget *> before(tops.cbegin(), tops.cend());
        x.click(select);
        QWidget *list = nullptr;
        qmtest::waitUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w != form && !before.contains(w))
                    list = w;
            return list != nullptr;
        });
        QVERIFY2(list, "the drop-down list opened");
        settle();
        const QPoint listAt = list->geometry().topLeft();
        const QPoint windowAt = form->geometry().topLeft();
        x.askWindowManagerToMove(form->winId(), QPoint(250, 120));
        QM_TRY_VERIFY(form->geometry().topLeft() != windowAt);
        settle(1000);
        const QPoint moved = form->geometry().topLeft() - windowAt;
        // Either the list went with the window or it closed.
        if (list && list->isVisible())
            QCOMPARE(list->geometry().topLeft(), listAt + moved);
        x.tap("Escape");
        x.askWindowManagerToMaximize(form->winId(), true);
        QM_TRY_VERIFY(x.isMaximized(form->winId()));
        settle();
        clickTab(form->Cours);
    }

    // The status line shows its whole text where the window has room, as typed.
    void statusLineShowsWholeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("windowWidth"); // 0: maximised
        QTest::addColumn<bool>("whole");
        QTest::newRow("download finished")
            << QStringLiteral("/home/apprenant/Téléchargements/fiche-reflexes.pdf Terminé. Veuillez ouvrir votre "
                              "dossier \"Téléchargements\"")
            << 0 << true;
        QTest::newRow("marked-up text shows as typed")
            << QStringLiteral("<b>Charge</b> le cours &amp; <i>Images</i>") << 0 << true;
        QTest::newRow("narrow window")
            << QStringLiteral("/home/apprenant/Téléchargements/fiche-reflexes.pdf Terminé. Veuillez ouvrir votre "
                              "dossier \"Téléchargements\"")
            << 800 << false;
    }

    void statusLineShowsWholeText()
    {
        QFETCH(QString, text);
        QFETCH(int, windowWidth);
        QFETCH(bool, whole);
        if (windowWidth > 0) {
            x.askWindowManagerToMaximize(form->winId(), false);
            QM_TRY_VERIFY(!x.isMaximized(form->winId()));
            form->resize(windowWidth, 700);
            QM_TRY_COMPARE(form->width(), windowWidth);
        }
        settle();
        form->LogEvent(text, QString());
        settle();
        QLabel *label = form->ActionEnCours;
        const QFontMetrics fm(label->font());
        // Where the learner looks: the painted text on the screen.
        const QRect onScreen(label->mapToGlobal(QPoint(0, 0)), label->size());
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRgb background = shot.pixel(onScreen.topLeft() + QPoint(0, 0));
        int inkRight = -1;
        for (int px = onScreen.left(); px <= qMin(onScreen.right(), shot.width() - 1); ++px)
            for (int py = onScreen.top(); py <= onScreen.bottom(); ++py)
                if (qAbs(qGray(shot.pixel(px, py)) - qGray(background)) > 60)
                    inkRight = px - onScreen.left();
        if (whole) {
            QVERIFY2(qAbs(inkRight - fm.horizontalAdvance(text)) <= 4,
                     qPrintable(QStringLiteral("painted %1 px of %2").arg(inkRight).arg(fm.horizontalAdvance(text))));
            QCOMPARE(label->text(), text);
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QCOMPARE(label->toolTip(), QString());
        } else {
            // Elided to the room there is, the whole text in the tool tip.
            QCOMPARE(label->text(), text);
            QCOMPARE(label->toolTip(), text);
            QVERIFY2(inkRight > label->width() - 20 && inkRight <= label->width(),
                     qPrintable(QStringLiteral("painted %1 px in %2").arg(inkRight).arg(label->width())));
            QVERIFY(label->geometry().right() <= label->parentWidget()->width());
            x.askWindowManagerToMaximize(form->winId(), true);
            QM_TRY_VERIFY(x.isMaximized(form->winId()));
            settle();
            // Room again: the whole text.
            form->ActionEnCours->repaint();
            QCOMPARE(label->toolTip(), QString());
        }
    }

    // After a download, whether it ends at once or slowly, the line ends with
    // the finished text; a log line and a page load that come later each
    // replace it. Read on the screen, past the pacing of the loading texts.
    void statusLineAfterDownload_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("size");
        QTest::newRow("a document saved at once") << "rapide" << "Guide.pdf" << qint64(5 * 4096);
        QTest::newRow("a document served slowly") << "lent" << "Fiche.pdf" << qint64(5 * 40);
    }

    void statusLineAfterDownload()
    {
        QFETCH(QString, link);
        QFETCH(QString, file);
        QFETCH(qint64, size);
        QCOMPARE(form->ActiveCours, QStringLiteral("Images"));
        QLabel *line = form->ActionEnCours;
        QString why;
        auto shows = [&](const QString &text) { return learner::screenShows(line, text, &why); };
        const QString target = downloads() + u'/' + file;
        QFile::remove(target);

        clickTab(form->Autresliens);
        QVERIFY(course::waitForPage(form->BrowserAutres, QStringLiteral("/ressources.html")));
        const QPoint at = elementOnScreen(form->BrowserAutres, form->BrowserAutres->PageWidget(), link);
        QVERIFY(at.x() >= 0);
        x.click(at);
        const QString finished =
            target + QStringLiteral(" Terminé. Veuillez ouvrir votre dossier \"Téléchargements\"");
        QM_TRY_VERIFY(shows(finished));
        settle(1500);
        QVERIFY2(shows(finished), qPrintable(why));
        QCOMPARE(QFileInfo(target).size(), size);

        // A log line shows at once, before the program goes back to its events.
        const QString logged = QStringLiteral("Charge le sommaire du cours");
        form->LogEvent(logged, QString());
        QVERIFY2(shows(logged), qPrintable(why));
        settle(1500);
        QVERIFY2(shows(logged), qPrintable(why));

        // A slide loaded afterwards leaves the line empty once it has loaded.
        clickTab(form->Cours);
        const int from = slide();
        focusSlide();
        x.tap(from < form->ScrollBar1->maximum() ? "Right" : "Left");
        QM_TRY_VERIFY(slide() != from);
        QVERIFY(course::waitForPage(form->BrowserCours, slidePage(slide())));
        QM_TRY_VERIFY(shows(QString()));
        settle(1500);
        QVERIFY2(shows(QString()), qPrintable(why));
    }

    // The window manager shows the caption exactly.
    void titleAsShownByWindowManager_data()
    {
        QTest::addColumn<QString>("course");
        QTest::newRow("the remembered course") << "Images";
        QTest::newRow("a course chosen in the list") << "Pages";
    }

    void titleAsShownByWindowManager()
    {
        QFETCH(QString, course);
        if (form->ActiveCours != course)
            QVERIFY(course::choose(*h, course));
        QM_TRY_COMPARE(x.windowName(form->winId()), QStringLiteral("Quill Mere - ") + course);
    }

    // On a page slide the engine's own zoom is the one reported and saved, changed
    // by what zooms the slide and left as it was by what must not.
    void engineZoomReported_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("direction"); // +1 larger, -1 smaller, 0 as it was
        QTest::newRow("Ctrl and wheel up") << "ctrl wheel 4" << +1;
        QTest::newRow("Ctrl and wheel down") << "ctrl wheel 5" << -1;
        // Only the navigation keys reach the slide: Ctrl and plus never zooms it.
        QTest::newRow("Ctrl and plus") << "ctrl plus" << 0;
        QTest::newRow("zoom button +") << "button" << +1;
    }

    void engineZoomReported()
    {
        QFETCH(QString, input);
        QFETCH(int, direction);
        QCOMPARE(form->ActiveCours, QStringLiteral("Pages"));
        QM_TRY_VERIFY(!form->BrowserCours->DocumentURL().isEmpty() && form->BrowserCours->PageWidget());
        const auto *view = qobject_cast<QWebEngineView *>(form->BrowserCours->View());
        const int before = qRound(view->page()->zoomFactor() * 100);
        QWidget *host = form->CEFWindowParent3;
        if (input.startsWith(QLatin1String("ctrl wheel"))) {
            const int button = input.right(1).toInt();
            x.moveTo(host->mapToGlobal(QPoint(host->width() / 2, host->height() / 2)));
            x.keyDown("Control_L");
            x.buttonDown(button);
            x.buttonUp(button);
            x.keyUp("Control_L");
        } else if (input == "ctrl plus") {
            focusSlide();
            x.tap("plus", "Control_L");
        } else {
            clickWidget(form->ZOOMIN);
        }
        settle(1500);
        const int engine = qRound(view->page()->zoomFactor() * 100);
        QVERIFY2(direction > 0 ? engine > before : direction < 0 ? engine < before : engine == before,
                 qPrintable(QStringLiteral("the page's zoom went from %1 to %2 %").arg(before).arg(engine)));
        QM_TRY_COMPARE(qRound(form->ZoomActuel.load()), engine);
        form->SaveUserPrefs();
        QCOMPARE(savedValue(QStringLiteral("Pages"), QStringLiteral("ZoomPct")).toDouble(), double(engine));
    }
};

int main(int argc, char **argv)
{
    qmtest::prepareEnvironment();
    QApplication app(argc, argv);
    setApplicationIdentity(); // as the program itself does
    renderpath::applyAtStart(RenderPathSetting::Auto); // the render path the program would choose here
    TestLearner tc;
    QTEST_SET_MAIN_SOURCE_PATH
    const int rc = QTest::qExec(&tc, argc, argv);
    qmtest::shutdown();
    return rc;
}

#include "tst_learner.moc"
