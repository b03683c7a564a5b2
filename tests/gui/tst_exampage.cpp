// The exam browser locked down (no context menu; F5, Tab and the keys that
// operate the control in focus reach the page; no text gets into a field by
// any way; its own error page), its pop-ups, and the resources browser left
// ordinary.
#include "EventLoopWait.h"
#include "FixtureServer.h"
#include "FormHarness.h"
#include "QmTest.h"
#include "browser/TChromium.h"
#include "pages/ExamFocus.h"

#include <QAction>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTcpServer>
#include <QWebEngineView>
#include <memory>

namespace {

const QString ErrorHead = QStringLiteral("<html><body bgcolor=\"white\"><h2>Failed to load URL  with error ");

QString refusedUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1/refused.html").arg(port);
}

QIcon redIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::red);
    return QIcon(pm);
}

QVariant evaluateIn(QWebEngineView *view, const QString &script)
{
    auto result = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    view->page()->runJavaScript(script, [result](const QVariant &v) { *result = {true, v}; });
    (void)QTest::qWaitFor([&] { return result->first; }, 10000);
    return result->second;
}

} // namespace

class TestExamPage : public QObject {
    Q_OBJECT
    FixtureServer server;
    std::unique_ptr<FormHarness> h;
    TForm1 *form = nullptr;

    struct MenuSeen {
        bool popup;
        int itemsLeft;
    };
    QList<MenuSeen> menus;
    QList<int> loadErrors;
    int examLoads = 0;

    void loadExamPage()
    {
        // A new address each time: the wait must not be satisfied by the page before.
        const QString suffix = QString("/exam.html?n=%1").arg(++examLoads);
        form->BrowserExam->LoadURL(server.url(suffix));
        QVERIFY(FormHarness::waitForUrl(form->BrowserExam, suffix));
        QTRY_COMPARE_WITH_TIMEOUT(FormHarness::evaluate(form->BrowserExam, "document.readyState").toString(),
                                  QString("complete"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(form->BrowserExam->PageWidget() != nullptr, 10000);
    }

    int errorLines() const
    {
        int n = 0;
        for (const QString &line : h->logEntries())
            n += line.contains("Failed to load URL") ? 1 : 0;
        return n;
    }

    QWebEngineView *popupView()
    {
        const QList<QWidget *> windows = form->BrowserExam->popupWindows();
        return windows.isEmpty() ? nullptr : windows.last()->findChild<QWebEngineView *>();
    }

    QString examJs(const QString &script) { return FormHarness::evaluate(form->BrowserExam, script).toString(); }

    // Puts the focus on an element of the exam page (in the sandboxed frame:
    // its text area) and waits for the page's report of it.
    void focusExamElement(const QString &element)
    {
        form->BrowserExam->PageWidget()->setFocus();
        const QString focus = element == "boxed"
                                  ? QString("document.getElementById('boxed').contentDocument.getElementById('inner')")
                                  : QString("document.getElementById('%1')").arg(element);
        examJs(focus + ".focus(); sessionStorage.keys=''; sessionStorage.text=''; 1");
        const exam::FocusedControl kind =
            element == "field" || element == "area" || element == "boxed" ? exam::FocusedControl::TextField
            : element == "radio" || element == "check"                    ? exam::FocusedControl::Choice
            : element == "list"                                           ? exam::FocusedControl::List
            : element == "link"                                           ? exam::FocusedControl::Link
                                                                          : exam::FocusedControl::Button;
        QTRY_COMPARE(int(exam::focusIn(form->BrowserExam->Browser())), int(kind));
    }

    // The keys the page saw of what a row sent, once they have all arrived: a
    // key that the page takes (Tab) is sent after them, and whatever came
    // before it has arrived once it has (its keydown; in the frame that runs no
    // script, the focus leaving the frame). seen: the keys the row expects.
    QString keysBeforeSentinel(const QString &seen)
    {
        const QString before = examJs("document.activeElement ? document.activeElement.id : ''");
        QTest::keyClick(form->BrowserExam->PageWidget(), Qt::Key_Tab);
        if (before == "boxed") {
            if (!qmtest::waitUntil([&] { return examJs("document.activeElement.id") != before; }, 10000))
                return QStringLiteral("(the Tab sent after never arrived)");
            return examJs("sessionStorage.keys || ''");
        }
        // The journal only grows: once it reads as expected, the Tab is in and nothing more comes.
        (void)qmtest::waitUntil([&] { return examJs("sessionStorage.keys || ''") == seen + "Tab,"; }, 5000);
        QString keys = examJs("sessionStorage.keys || ''");
        if (keys.endsWith("Tab,"))
            keys.chop(4);
        return keys;
    }

    void closePopups()
    {
        for (QWidget *w : form->BrowserExam->popupWindows())
            w->close();
        QTRY_COMPARE(form->BrowserExam->popupCount(), 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(server.start(QM_FIXTURES_DIR "/pages", QString(), QString(), QJsonObject(), {"--plain"}),
                 qPrintable(server.errorString()));
        QApplication::setWindowIcon(redIcon());
        h = std::make_unique<FormHarness>();
        form = h->form;
        QVERIFY(h->showAndWaitForBrowsers());
        // Watch what the window's handlers decide, then let them decide.
        auto menuHandler = form->BrowserExam->OnBeforeContextMenu;
        QVERIFY(menuHandler);
        form->BrowserExam->OnBeforeContextMenu = [this, menuHandler](TChromium *s, ICefBrowser *b,
                                                                     const ICefFrame *f, TCefMenuModel &m) {
            menuHandler(s, b, f, m);
            menus << MenuSeen{b->IsPopup(), m.GetCount()};
        };
        auto errorHandler = form->BrowserExam->OnLoadError;
        QVERIFY(errorHandler);
        form->BrowserExam->OnLoadError = [this, errorHandler](TChromium *s, ICefBrowser *b, const ICefFrame *f,
                                                              int code, const QString &text, const QString &url) {
            loadErrors << code;
            errorHandler(s, b, f, code, text, url);
        };
        form->PageControl->setCurrentWidget(form->exams);
    }

    void cleanup()
    {
        // A failed test must not leave its pop-up to the next one.
        for (QWidget *w : form->BrowserExam->popupWindows())
            w->close();
        QVERIFY(QTest::qWaitFor([this] { return form->BrowserExam->popupCount() == 0; }, 5000));
    }

    void cleanupTestCase() { h.reset(); }

    void examPage_rightClickShowsNoMenu()
    {
        loadExamPage();
        menus.clear();
        QTest::mouseClick(form->BrowserExam->PageWidget(), Qt::RightButton, {}, QPoint(40, 40));
        QTRY_COMPARE(menus.size(), 1);
        QCOMPARE(menus[0].popup, false);
        QCOMPARE(menus[0].itemsLeft, 0);
        QVERIFY(QApplication::activePopupWidget() == nullptr);
    }

    void examPage_keysConsumedButF5()
    {
        loadExamPage();
        FormHarness::evaluate(form->BrowserExam, "sessionStorage.keys=''; document.getElementById('field').focus(); 1");
        form->BrowserExam->PageWidget()->setFocus();
        QWidget *w = form->BrowserExam->PageWidget();
        QTest::keyClicks(w, "abc");
        QTest::keyClick(w, Qt::Key_Left);
        QTest::keyClick(w, Qt::Key_Backspace);
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_Return);
        QTest::keyClick(w, Qt::Key_F6);
        // Tab goes through after them: once the page has it, they would have arrived.
        QCOMPARE(keysBeforeSentinel(QString()), QString());
        QCOMPARE(FormHarness::evaluate(form->BrowserExam, "document.getElementById('field').value").toString(),
                 QString());
        QTest::keyClick(w, Qt::Key_F5); // goes through: the learner's way to retry a page
        QTRY_COMPARE(FormHarness::evaluate(form->BrowserExam, "sessionStorage.keys").toString(), QString("Tab,F5,"));
    }

    // What reaches the page by the kind of control in focus (the page's own
    // focus report decides, read from its console): the keys that operate it.
    void examPage_keysByFocusedControl_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("seen"); // what the page's keydown saw, empty: nothing
        const int none = Qt::NoModifier, ctrl = Qt::ControlModifier;
        QTest::newRow("radio, Space") << "radio" << int(Qt::Key_Space) << none << " ,";
        QTest::newRow("radio, Down") << "radio" << int(Qt::Key_Down) << none << "ArrowDown,";
        QTest::newRow("radio, Enter") << "radio" << int(Qt::Key_Return) << none << "";
        QTest::newRow("radio, a") << "radio" << int(Qt::Key_A) << none << "";
        QTest::newRow("check box, Space") << "check" << int(Qt::Key_Space) << none << " ,";
        QTest::newRow("check box, Left") << "check" << int(Qt::Key_Left) << none << "ArrowLeft,";
        QTest::newRow("check box, Ctrl+C") << "check" << int(Qt::Key_C) << ctrl << "";
        QTest::newRow("button, Space") << "button" << int(Qt::Key_Space) << none << " ,";
        QTest::newRow("button, Enter") << "button" << int(Qt::Key_Return) << none << "Enter,";
        QTest::newRow("button, Down") << "button" << int(Qt::Key_Down) << none << "";
        QTest::newRow("button, Ctrl+P") << "button" << int(Qt::Key_P) << ctrl << "";
        QTest::newRow("link, Enter") << "link" << int(Qt::Key_Return) << none << "Enter,";
        QTest::newRow("link, Ctrl+F") << "link" << int(Qt::Key_F) << ctrl << "";
        QTest::newRow("text field, Space") << "field" << int(Qt::Key_Space) << none << "";
        QTest::newRow("text field, Enter") << "field" << int(Qt::Key_Return) << none << "";
        QTest::newRow("text field, Left") << "field" << int(Qt::Key_Left) << none << "";
        QTest::newRow("text field, Ctrl+V") << "field" << int(Qt::Key_V) << ctrl << "";
        QTest::newRow("text field, \u00e9") << "field" << int(Qt::Key_Eacute) << none << "";
        QTest::newRow("drop-down list, Down") << "list" << int(Qt::Key_Down) << none << "ArrowDown,";
        QTest::newRow("drop-down list, Up") << "list" << int(Qt::Key_Up) << none << "ArrowUp,";
        QTest::newRow("drop-down list, q") << "list" << int(Qt::Key_Q) << none << "";
        QTest::newRow("drop-down list, Ctrl+V") << "list" << int(Qt::Key_V) << ctrl << "";
        QTest::newRow("frame running no script, Space") << "boxed" << int(Qt::Key_Space) << none << "";
        QTest::newRow("frame running no script, a") << "boxed" << int(Qt::Key_A) << none << "";
    }

    void examPage_keysByFocusedControl()
    {
        QFETCH(QString, element);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, seen);
        loadExamPage();
        // The focus report comes by the page's console, a moment after the focus.
        focusExamElement(element);
        QTest::keyClick(form->BrowserExam->PageWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(keysBeforeSentinel(seen), seen);
        QCOMPARE(examJs("allText()"), QString("||"));
        QCOMPARE(examJs("sessionStorage.text || ''"), QString());
    }

    // A key typed at once after one that moves the focus is judged where the
    // focus went, not where the page last said it was: nothing typed, nothing lost.
    void examPage_keyRightAfterTheFocusMoves_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("then");
        QTest::addColumn<QString>("focusAfter"); // where the focus ends
        QTest::addColumn<QString>("seen");
        QTest::newRow("Space right after Tab into a text area")
            << "totext" << int(Qt::Key_Tab) << int(Qt::Key_Space) << "area" << "Tab,";
        QTest::newRow("a right after Tab into a text area")
            << "totext" << int(Qt::Key_Tab) << int(Qt::Key_A) << "area" << "Tab,";
        QTest::newRow("Space right after Space on a button that focuses a text area")
            << "focuser" << int(Qt::Key_Space) << int(Qt::Key_Space) << "area" << " ,";
        QTest::newRow("Space right after Tab from a text area onto a button")
            << "area" << int(Qt::Key_Tab) << int(Qt::Key_Space) << "area" << "Tab, ,";
        QTest::newRow("Space right after Tab into a frame that runs no script")
            << "focuser" << int(Qt::Key_Tab) << int(Qt::Key_Space) << "boxed" << "Tab,";
    }

    void examPage_keyRightAfterTheFocusMoves()
    {
        QFETCH(QString, element);
        QFETCH(int, first);
        QFETCH(int, then);
        QFETCH(QString, focusAfter);
        QFETCH(QString, seen);
        loadExamPage();
        focusExamElement(element);
        QWidget *w = form->BrowserExam->PageWidget();
        // One after the other, before the page can say where the focus went.
        QTest::keyClick(w, Qt::Key(first));
        QTest::keyClick(w, Qt::Key(then));
        QTRY_COMPARE(examJs("document.activeElement.id"), focusAfter);
        QCOMPARE(keysBeforeSentinel(seen), seen);
        QCOMPARE(examJs("allText()"), QString("||"));
        QCOMPARE(examJs("sessionStorage.text || ''"), QString());
    }

    // Text that comes without keys: an input method's commit string (how a
    // composed dead key, IBus or Fcitx hand over text), its composition, a drop.
    void examPage_textWithoutKeysKeptOut_data()
    {
        QTest::addColumn<QString>("browser"); // exam or resources
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("text");
        QTest::newRow("exam, composed character") << "exam" << "commit" << QStringLiteral("\u00ea");
        QTest::newRow("exam, input method's words") << "exam" << "commit" << QStringLiteral("\u65e5\u672c\u8a9e");
        QTest::newRow("exam, input method's space") << "exam" << "commit" << QStringLiteral(" ");
        QTest::newRow("exam, composition under way") << "exam" << "preedit" << QStringLiteral("\u306b\u307b");
        QTest::newRow("exam, text dropped") << "exam" << "drop" << QStringLiteral("REPONSE");
        // The same ways into an ordinary page do put the text in: they are real ways in.
        QTest::newRow("resources, composed character") << "resources" << "commit" << QStringLiteral("\u00ea");
        QTest::newRow("resources, text dropped") << "resources" << "drop" << QStringLiteral("REPONSE");
    }

    void examPage_textWithoutKeysKeptOut()
    {
        QFETCH(QString, browser);
        QFETCH(QString, how);
        QFETCH(QString, text);
        const bool exam = browser == "exam";
        TChromium *b = exam ? form->BrowserExam : form->BrowserAutres;
        if (exam) {
            loadExamPage();
            focusExamElement("field");
        } else {
            form->PageControl->setCurrentWidget(form->Autresliens);
            const QString suffix = QString("/resources.html?n=%1").arg(++examLoads);
            b->LoadURL(server.url(suffix));
            QVERIFY(FormHarness::waitForUrl(b, suffix));
            QTRY_COMPARE(FormHarness::evaluate(b, "document.readyState").toString(), QString("complete"));
            QTRY_VERIFY(b->PageWidget() != nullptr);
            b->PageWidget()->setFocus();
            FormHarness::evaluate(b, "document.getElementById('field').focus(); 1");
        }
        QWidget *w = b->PageWidget();
        if (how == "drop") {
            const QVariantList r = FormHarness::evaluate(b, "(function(){var r=document.getElementById('field')"
                                                            ".getBoundingClientRect();return [r.left+5,r.top+r.height/2];})()")
                                       .toList();
            QCOMPARE(r.size(), 2);
            const QPointF at(r[0].toDouble(), r[1].toDouble());
            QMimeData mime;
            mime.setText(text);
            QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
            QCoreApplication::sendEvent(w, &enter);
            QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
            QCoreApplication::sendEvent(w, &move);
            QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
            QCoreApplication::sendEvent(w, &drop);
        } else {
            QInputMethodEvent event(how == "preedit" ? text : QString(), {});
            if (how == "commit")
                event.setCommitString(text);
            // Where Qt's input context sends it: the focus object, the engine's item inside the page widget.
            QObject *target = QGuiApplication::focusObject();
            QVERIFY(target);
            QVERIFY(target == w || w->isAncestorOf(qobject_cast<QWidget *>(target)) || !target->isWidgetType());
            QCoreApplication::sendEvent(target, &event);
        }
        if (!exam) {
            QTRY_COMPARE(FormHarness::evaluate(b, "document.getElementById('field').value").toString(), text);
            form->PageControl->setCurrentWidget(form->exams);
            return;
        }
        QCOMPARE(keysBeforeSentinel(QString()), QString());
        QCOMPARE(examJs("allText()"), QString("||"));
        QCOMPARE(examJs("sessionStorage.text || ''"), QString());
    }

    void popup_ownWindowWithIconMenuKeptKeysFiltered()
    {
        loadExamPage();
        // The adapter may already give pop-ups an icon: take it away so that only
        // the exam browser's handler can put the program's icon back.
        auto created = form->BrowserExam->OnAfterCreated;
        QVERIFY(created);
        form->BrowserExam->OnAfterCreated = [created](TChromium *s, ICefBrowser *b) {
            if (b->IsPopup() && b->Window())
                b->Window()->setWindowIcon(QIcon());
            created(s, b);
        };
        FormHarness::evaluate(form->BrowserExam, "window.open('popup.html', 'fen', 'width=400,height=300'); 1");
        QTRY_COMPARE(form->BrowserExam->popupCount(), 1);
        form->BrowserExam->OnAfterCreated = created;
        QWidget *window = form->BrowserExam->popupWindows().value(0);
        QVERIFY(window);
        QVERIFY(window->isWindow() && window->isVisible());
        QVERIFY(window != form->window());
        QTRY_VERIFY(!window->windowIcon().isNull());
        QCOMPARE(window->windowIcon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
        // The exam page is still where it was.
        QVERIFY(form->BrowserExam->DocumentURL().contains("/exam.html"));

        QWebEngineView *view = popupView();
        QVERIFY(view);
        QTRY_COMPARE(evaluateIn(view, "document.readyState").toString(), QString("complete"));
        QTRY_VERIFY(view->focusProxy() != nullptr);
        QWidget *w = view->focusProxy();

        // A new window takes clicks only once its first frame is up: click until the page sees one.
        menus.clear();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        for (int i = 0; i < 20 && evaluateIn(view, "menus").toInt() == 0; ++i) {
            QTest::mouseClick(w, Qt::RightButton, {}, QPoint(30, 30));
            (void)QTest::qWaitFor([&] { return evaluateIn(view, "menus").toInt() > 0; }, 500);
        }
        QTRY_VERIFY(!menus.isEmpty());
        QCOMPARE(menus.last().popup, true);
        QVERIFY(menus.last().itemsLeft > 0);
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr);
        QApplication::activePopupWidget()->close();

        evaluateIn(view, "document.getElementById('field').focus(); 1");
        QTest::keyClicks(w, "xy");
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("\u00ea"));
        QCoreApplication::sendEvent(QGuiApplication::focusObject() ? QGuiApplication::focusObject() : w, &composed);
        // Tab goes through after them: once the page has it, they would have arrived.
        QTest::keyClick(w, Qt::Key_Tab);
        QTRY_COMPARE(evaluateIn(view, "keys.join(',')").toString(), QString("Tab"));
        QCOMPARE(evaluateIn(view, "document.getElementById('field').value").toString(), QString());
        QTest::keyClick(w, Qt::Key_F5);
        QTRY_COMPARE(evaluateIn(view, "keys.join(',')").toString(), QString("Tab,F5"));
        closePopups();
    }

    // The menu a pop-up keeps offers Paste in a field: the text stays out.
    void popup_menuPasteKeptOut()
    {
        loadExamPage();
        FormHarness::evaluate(form->BrowserExam, "window.open('popup.html', 'fen', 'width=400,height=300'); 1");
        QTRY_COMPARE(form->BrowserExam->popupCount(), 1);
        QWebEngineView *view = popupView();
        QVERIFY(view);
        QTRY_COMPARE(evaluateIn(view, "document.readyState").toString(), QString("complete"));
        QTRY_VERIFY(view->focusProxy() != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        QWidget *w = view->focusProxy();
        QGuiApplication::clipboard()->setText(QStringLiteral("REPONSE-COPIEE"));
        evaluateIn(view, "document.getElementById('field').focus(); 1");
        const QVariantList r = evaluateIn(view, "(function(){var r=document.getElementById('field')"
                                                ".getBoundingClientRect();return [r.left+5,r.top+r.height/2];})()")
                                   .toList();
        QCOMPARE(r.size(), 2);
        QAction *paste = nullptr;
        for (int i = 0; i < 20 && !paste; ++i) {
            QTest::mouseClick(w, Qt::RightButton, {}, QPoint(r[0].toInt(), r[1].toInt()));
            (void)QTest::qWaitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }, 500);
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
                for (QAction *a : menu->actions())
                    if (!paste && a->isEnabled() && a->text().remove(u'&').compare("Paste", Qt::CaseInsensitive) == 0)
                        paste = a;
        }
        QVERIFY2(paste, "the pop-up's menu offers Paste in its field");
        paste->trigger();
        if (QWidget *menu = QApplication::activePopupWidget())
            menu->close();
        QTest::keyClick(w, Qt::Key_Tab); // goes through, after the paste
        QTRY_COMPARE(evaluateIn(view, "keys.join(',')").toString(), QString("Tab"));
        QCOMPARE(evaluateIn(view, "document.getElementById('field').value").toString(), QString());
        closePopups();
    }

    void loadError_refusedShowsErrorPageAndLogs()
    {
        const QString text = ErrorHead + "net::ERR_CONNECTION_REFUSED (-102).</h2></body></html>";
        QCOMPARE(ErrorHead.size(), 63);
        form->BrowserExam->LoadURL(refusedUrl());
        QTRY_VERIFY_WITH_TIMEOUT(form->BrowserExam->DocumentURL().startsWith("data:text/html"), 15000);
        QTRY_COMPARE(FormHarness::evaluate(form->BrowserExam, "document.querySelector('h2').textContent").toString(),
                     QString("Failed to load URL  with error net::ERR_CONNECTION_REFUSED (-102)."));
        QCOMPARE(FormHarness::evaluate(form->BrowserExam, "document.body.getAttribute('bgcolor')").toString(),
                 QString("white"));
        // Logged as a status text without detail.
        QTRY_VERIFY(h->logEntries().contains(text + ' ') || h->logEntries().contains(text));
    }

    void loadError_innerFrameKeepsExamPage()
    {
        // Inner frames report no load error in this engine: the frame keeps the
        // engine's own error page and the exam page around it stays.
        loadExamPage();
        const int logged = errorLines();
        FormHarness::evaluate(form->BrowserExam,
                              QString("var f=document.createElement('iframe');f.name='inner';"
                                      "f.onload=function(){f.dataset.loaded='1';};f.src='%1';"
                                      "document.body.appendChild(f);1")
                                  .arg(refusedUrl()));
        QTRY_COMPARE(FormHarness::evaluate(form->BrowserExam, "document.querySelector('iframe[name=inner]').dataset.loaded")
                         .toString(),
                     QString("1"));
        QTest::qWait(200); // the hand-over to the window, had there been one
        QVERIFY(form->BrowserExam->DocumentURL().contains("/exam.html"));
        QCOMPARE(errorLines(), logged);
    }

    void loadError_abortedLeavesPage()
    {
        loadExamPage();
        QVERIFY(server.setRule("/slow.html", QJsonObject{{"body", "<p>slow</p>"}, {"delay", 5}}));
        const int logged = errorLines();
        loadErrors.clear();
        form->BrowserExam->LoadURL(server.url("/slow.html"));
        QTest::qWait(300);
        form->BrowserExam->StopLoad();
        QTRY_VERIFY(loadErrors.contains(-3));
        QTest::qWait(200); // the hand-over to the window, had there been one
        QVERIFY(!form->BrowserExam->DocumentURL().startsWith("data:"));
        QCOMPARE(errorLines(), logged);
        server.setRule("/slow.html", QJsonObject());
    }

    void popup_loadErrorShownInPopupNotInExamPage()
    {
        loadExamPage();
        FormHarness::evaluate(form->BrowserExam, QString("window.open('%1'); 1").arg(refusedUrl()));
        QTRY_COMPARE(form->BrowserExam->popupCount(), 1);
        QWebEngineView *view = popupView();
        QVERIFY(view);
        QTRY_VERIFY_WITH_TIMEOUT(view->url().toString().startsWith("data:text/html"), 15000);
        QTRY_COMPARE(evaluateIn(view, "document.querySelector('h2') ? document.querySelector('h2').textContent : ''")
                         .toString(),
                     QString("Failed to load URL  with error net::ERR_CONNECTION_REFUSED (-102)."));
        QVERIFY(form->BrowserExam->DocumentURL().contains("/exam.html"));
        closePopups();
    }

    void resources_ordinaryView()
    {
        form->PageControl->setCurrentWidget(form->Autresliens);
        TChromium *b = form->BrowserAutres;
        QVERIFY(!b->OnPreKeyEvent && !b->OnBeforeContextMenu);
        b->LoadURL(server.url("/resources.html"));
        QVERIFY(FormHarness::waitForUrl(b, "/resources.html"));
        QTRY_COMPARE(FormHarness::evaluate(b, "document.readyState").toString(), QString("complete"));
        QTRY_VERIFY(b->PageWidget() != nullptr);
        FormHarness::evaluate(b, "document.getElementById('field').focus(); 1");
        b->PageWidget()->setFocus();
        QTest::keyClicks(b->PageWidget(), "ok");
        QTRY_COMPARE(FormHarness::evaluate(b, "document.getElementById('field').value").toString(), QString("ok"));
        QTest::mouseClick(b->PageWidget(), Qt::RightButton, {}, QPoint(200, 200));
        QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr);
        QApplication::activePopupWidget()->close();
        // Not the exam's error page: a page that says why, in French.
        const int logged = errorLines();
        const QString refused = refusedUrl();
        b->LoadURL(refused);
        QVERIFY(qmtest::waitUntil([b] {
            return FormHarness::evaluate(b, "document.body ? document.body.innerText : ''").toString().contains(
                "connexion refusée");
        }));
        QM_TRY_VERIFY(h->logText().contains("Échec de la lecture de " + refused + " : connexion refusée"));
        QCOMPARE(errorLines(), logged);
        QVERIFY(!FormHarness::evaluate(b, "document.documentElement.outerHTML").toString().contains("Failed to load URL"));
        form->PageControl->setCurrentWidget(form->exams);
    }
};

QM_TEST_MAIN(TestExamPage)
#include "tst_exampage.moc"
