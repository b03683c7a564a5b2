// The browser component over the real engine: globals, zoom, find, history,
// HTML strings, key and mouse translation, pop-ups and closing.
#include "FormHarness.h"
#include "QmTest.h"
#include "browser/TCEFWindowParent.h"
#include "browser/TChromium.h"
#include "browser/TCefApplication.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>

// Each test writes small HTML pages to a temporary folder, loads them in a TChromium and compares
// what the callbacks report with what scripts inside the page observe. init creates a fresh host
// window and browser before every test and data row, and cleanup deletes them, so history, zoom
// reports and callbacks start anew. The engine works asynchronously: results that come from the
// page are polled, while values reported during a call are compared at once. The course name
// belongs to the global application object, so the test that sets it also clears it.
class TestAdapter : public QObject {
    Q_OBJECT
    QTemporaryDir pages;
    // Becomes null by itself when the host is deleted, so cleanup can still delete it after the
    // closing test has done so.
    QPointer<TCEFWindowParent> host;
    TChromium *browser = nullptr;

    QString page(const QString &name, const QByteArray &html)
    {
        // The files share one folder for the whole run, so pages can refer to each other by bare
        // file name, and a name used twice overwrites the earlier page.
        QFile f(pages.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(html);
        return QUrl::fromLocalFile(f.fileName()).toString();
    }
    void loadAndWait(const QString &url)
    {
        browser->LoadURL(url);
        // Loading goes on after LoadURL returns, so three things are awaited in turn: the address,
        // the finished document, and the widget that takes the page's input. Tests that send keys
        // or mouse events need the last one.
        QVERIFY(FormHarness::waitForUrl(browser, QUrl(url).fileName()));
        QTRY_VERIFY_WITH_TIMEOUT(FormHarness::evaluate(browser, "document.readyState").toString() == "complete", 10000);
        QTRY_VERIFY_WITH_TIMEOUT(browser->PageWidget() != nullptr, 10000);
    }

private slots:
    void initTestCase() { FormHarness::ensureRuntime(); }

    void init()
    {
        // The host has no parent and is owned by this class. It exists and is shown before the
        // browser is created in it.
        host = new TCEFWindowParent();
        host->resize(640, 480);
        host->show();
        browser = new TChromium();
        QVERIFY(browser->CreateBrowser(host));
        QVERIFY(!browser->CreateBrowser(host)); // a browser is under way
        // CreateBrowser returning true only means that creation has begun; Initialized turns true
        // later. An identifier of 0 stands for no browser, as the closing test checks.
        QTRY_VERIFY(browser->Initialized());
        QVERIFY(browser->BrowserId() != 0);
    }

    void cleanup()
    {
        // The browser goes before the window it was created in. After the closing test the host is
        // already null, and deleting null does nothing.
        delete browser;
        delete host;
    }

    void globals_inPageAndInnerFrame()
    {
        // Set before the page loads, so that its scripts find it. The apostrophe and the double
        // quotes would end a script string early if the name were put into script text unescaped.
        GlobalCEFApp->setCourseName(QStringLiteral("Cours d'été \"A\""));
        page("inner.html", "<html><body>inner</body></html>");
        loadAndWait(page("outer.html", "<html><body><iframe src='inner.html'></iframe>é</body></html>"));
        // The inner frame loads on its own schedule, so its presence and then its readiness are
        // awaited before its globals are read.
        QTRY_COMPARE(FormHarness::evaluate(browser, "frames.length").toInt(), 1);
        QTRY_COMPARE(FormHarness::evaluate(browser, "frames[0].document.readyState").toString(), QString("complete"));
        QCOMPARE(FormHarness::evaluate(browser, "window.Browser").toString(), QString("Quillmere"));
        QCOMPARE(FormHarness::evaluate(browser, "window.Coursename").toString(), QString("Cours d'été \"A\""));
        QCOMPARE(FormHarness::evaluate(browser, "frames[0].Browser").toString(), QString("Quillmere"));
        QCOMPARE(FormHarness::evaluate(browser, "frames[0].Coursename").toString(), QString("Cours d'été \"A\""));
        // Plain data properties: writable, enumerable, deletable.
        QCOMPARE(FormHarness::evaluate(browser,
                                       "(function(){var d=Object.getOwnPropertyDescriptor(window,'Browser');"
                                       "return d.writable&&d.enumerable&&d.configurable&&(delete window.Coursename)"
                                       "&&window.Coursename===undefined;})()")
                     .toBool(),
                 true);
        // Text without a declared character set reads as UTF-8.
        QVERIFY(FormHarness::evaluate(browser, "document.body.innerText").toString().endsWith(QString("é")));
        // Puts the shared name back to empty, since the application object outlives this test's
        // browser.
        GlobalCEFApp->setCourseName(QString());
    }

    void zoom_stepsOfFiveWithinLimits()
    {
        QList<double> reports;
        browser->OnZoomPctAvailable = [&](TChromium *, double pct) { reports << pct; };
        loadAndWait(page("z.html", "<html><body>zoom</body></html>"));
        browser->IncZoomPct();
        browser->IncZoomPct();
        browser->IncZoomPct();
        // Each call moves the zoom by five points from 100 and reports before it returns, so the
        // list can be compared without waiting.
        QCOMPARE(reports, QList<double>({105, 110, 115}));
        // From 115 the limit of 500 is reached after 77 steps; the remaining 23 calls must not go
        // past it.
        for (int i = 0; i < 100; ++i)
            browser->IncZoomPct();
        QCOMPARE(reports.last(), 500.0);
        browser->ResetZoomPct();
        QCOMPARE(reports.last(), 100.0);
        // From 100 the floor of 25 is reached after 15 steps, and the other 15 must leave it
        // there.
        for (int i = 0; i < 30; ++i)
            browser->DecZoomPct();
        QCOMPARE(reports.last(), 25.0);
        // The page sees the zoom through devicePixelRatio, 0.25 at 25 percent on an unscaled
        // screen. The engine applies it after the report, so this is polled with a small
        // tolerance.
        QTRY_VERIFY(qAbs(FormHarness::evaluate(browser, "window.devicePixelRatio").toDouble() - 0.25) < 0.01);
        // Reports the present zoom without changing it.
        browser->ReadZoom();
        QCOMPARE(reports.last(), 25.0);
        browser->ResetZoomStep();
    }

    void find_reportsMatchesAndStartsAnew()
    {
        QList<QPair<int, int>> results;
        browser->OnFindResult = [&](TChromium *, ICefBrowser *, int id, int count, int active, bool) {
            QCOMPARE(id, 1);
            results << qMakePair(count, active);
        };
        // The word occurs three times, once with a capital, so a count of 3 also shows that case
        // is ignored.
        loadAndWait(page("f.html", "<html><body>alpha beta Alpha gamma alpha</body></html>"));
        browser->Find(1, "alpha", true, false, false);
        QTRY_COMPARE(results.size(), 1);
        QCOMPARE(results.last(), qMakePair(3, 1));
        // Moving on to the next match would report (3, 2); a search begun again reports (3, 1).
        browser->Find(1, "alpha", true, false, false); // a new search, not the next match
        QTRY_COMPARE(results.size(), 2);
        QCOMPARE(results.last(), qMakePair(3, 1));
    }

    void history_onlyWhenPossible()
    {
        const QString a = page("a.html", "<html><body>a</body></html>");
        const QString b = page("b.html", "<html><body>b</body></html>");
        loadAndWait(a);
        QVERIFY(!browser->CanGoBack());
        // The call must leave the history as it is: the later step back from b has to arrive at a.
        browser->GoBack(); // nothing to go back to
        loadAndWait(b);
        browser->GoBack();
        QVERIFY(FormHarness::waitForUrl(browser, "a.html"));
        browser->GoForward();
        QVERIFY(FormHarness::waitForUrl(browser, "b.html"));
        QVERIFY(!browser->CanGoForward());
    }

    void loadString_showsHtml()
    {
        browser->LoadString("<html><body><h2>Échec</h2></body></html>");
        // Between two documents the body can be missing, so the script falls back to an empty text
        // and the poll goes on instead of meeting a script error.
        QTRY_COMPARE(FormHarness::evaluate(browser, "document.body ? document.body.innerText : ''").toString(),
                     QString("Échec"));
        // The HTML travels inside the address itself, so the document's address is a data URL and
        // not a file.
        QVERIFY(browser->DocumentURL().startsWith("data:text/html"));
    }

    void keys_translatedAndConsumable()
    {
        // Only plain numbers are copied out of the event, so nothing kept here refers to it once
        // the callback has returned.
        struct Seen {
            int kind, vk;
            quint32 msg;
        };
        QList<Seen> pre;
        QList<Seen> after;
        browser->OnPreKeyEvent = [&](TChromium *, ICefBrowser *, const TCefKeyEvent *e, TMsg *m, bool &, bool &handled) {
            pre << Seen{e->kind, e->windows_key_code, m->message};
            // Marks Q as handled on press and release alike, which keeps it from the page. The
            // code of a letter key is its capital letter's character code.
            handled = e->windows_key_code == 'Q';
        };
        browser->OnKeyEvent = [&](TChromium *, ICefBrowser *, const TCefKeyEvent *e, TMsg *m, bool &) {
            after << Seen{e->kind, e->windows_key_code, m->message};
        };
        // The page keeps its own list of pressed keys, which shows what got through independently
        // of the callbacks.
        loadAndWait(page("k.html", "<html><body><script>window.keys=[];"
                                   "addEventListener('keydown',e=>keys.push(e.key));</script>k</body></html>"));
        QWidget *w = browser->PageWidget();
        QTest::keyClick(w, Qt::Key_Right);
        QTest::keyClick(w, Qt::Key_F5);
        QTest::keyClick(w, Qt::Key_Q);
        QTRY_COMPARE(FormHarness::evaluate(browser, "keys.join(',')").toString(), QString("ArrowRight,F5"));
        // Three keys, each pressed and released, make at least six events. Entries 0 and 1 are the
        // right arrow going down and up, and entry 2 is F5 going down.
        QVERIFY(pre.size() >= 6);
        QCOMPARE(pre[0].kind, int(KEYEVENT_RAWKEYDOWN));
        // 39 is the Windows virtual-key code of the right arrow, and 116 below is that of F5.
        QCOMPARE(pre[0].vk, 39);
        QCOMPARE(pre[0].msg, quint32(WM_KEYDOWN));
        QCOMPARE(pre[1].kind, int(KEYEVENT_KEYUP));
        QCOMPARE(pre[1].msg, quint32(WM_KEYUP));
        QCOMPARE(pre[2].vk, 116);
        // Keys the page leaves come back after it; the consumed Q never does.
        QTRY_VERIFY(std::any_of(after.begin(), after.end(), [](const Seen &s) { return s.vk == 116 && s.kind == KEYEVENT_RAWKEYDOWN; }));
        QVERIFY(std::none_of(after.begin(), after.end(), [](const Seen &s) { return s.vk == 'Q'; }));
    }

    void mouse_translatedToWindowMessages()
    {
        QList<TMessage> seen;
        browser->OnRenderCompMsg = [&](TChromium *, TMessage &m, bool &handled) {
            seen << m;
            // Wheel and right-button messages are kept from the page, left-button ones are let
            // through; the page's own event list below must show that difference.
            handled = m.Msg == WM_MOUSEWHEEL || m.Msg == WM_RBUTTONDOWN || m.Msg == WM_RBUTTONUP;
        };
        loadAndWait(page("m.html", "<html><body style='height:3000px'><script>window.ev=[];"
                                   "addEventListener('mousedown',e=>ev.push('down'+e.button));"
                                   "addEventListener('wheel',e=>ev.push('wheel'));</script>m</body></html>"));
        QWidget *w = browser->PageWidget();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(30, 40));
        QTest::mouseClick(w, Qt::RightButton, {}, QPoint(31, 41));
        // The wheel event is built by hand with an angle of -120, one notch towards the user, and
        // no pixel distance.
        QWheelEvent wheel(QPointF(50, 50), w->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &wheel);
        // Only the left press arrives: the right one would add "down2" and the wheel "wheel".
        QTRY_COMPARE(FormHarness::evaluate(browser, "ev.join(',')").toString(), QString("down0"));
        // Two messages for each click and one for the wheel.
        QCOMPARE(seen.size(), 5);
        QCOMPARE(seen[0].Msg, quint32(WM_LBUTTONDOWN));
        // LParam carries x in its low word and y in its high word: (30, 40) is packed as 40 *
        // 65536 + 30 = 2621470.
        QCOMPARE(int(LoWord(quintptr(seen[0].LParam))), 30);
        QCOMPARE(int(HiWord(quintptr(seen[0].LParam))), 40);
        QCOMPARE(seen[1].Msg, quint32(WM_LBUTTONUP));
        QCOMPARE(seen[2].Msg, quint32(WM_RBUTTONDOWN));
        QCOMPARE(seen[3].Msg, quint32(WM_RBUTTONUP));
        QCOMPARE(seen[4].Msg, quint32(WM_MOUSEWHEEL));
        // The high word of WParam holds the wheel distance as a signed 16-bit number. -120 is
        // stored as 65416, so it must be read back through qint16.
        QCOMPARE(qint16(HiWord(seen[4].WParam)), qint16(-120));
    }

    // Windows has one message for the vertical wheel and one for the sideways
    // wheel; an event that moves neither way has none and goes to the page.
    void wheel_messageByDirection_data()
    {
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("message"); // 0: no message
        QTest::addColumn<int>("delta");
        QTest::newRow("vertical") << QPoint(0, -120) << int(Qt::NoScrollPhase) << int(WM_MOUSEWHEEL) << -120;
        // When both directions move, the vertical one decides: the distance is 120 from y, not 40
        // from x.
        QTest::newRow("diagonal swipe") << QPoint(40, 120) << int(Qt::ScrollUpdate) << int(WM_MOUSEWHEEL) << 120;
        QTest::newRow("sideways (tilt wheel)") << QPoint(120, 0) << int(Qt::NoScrollPhase) << 0x020E << 120;
        // With message 0 the test only checks that no callback came; the distance in this row is
        // not looked at.
        QTest::newRow("end of a scroll phase") << QPoint(0, 0) << int(Qt::ScrollEnd) << 0 << 0;
    }

    void wheel_messageByDirection()
    {
        QFETCH(QPoint, angle);
        QFETCH(int, phase);
        QFETCH(int, message);
        QFETCH(int, delta);
        QList<TMessage> seen;
        browser->OnRenderCompMsg = [&](TChromium *, TMessage &m, bool &handled) {
            seen << m;
            handled = false;
        };
        if (!browser->PageWidget())
            loadAndWait(page("w.html", "<html><body>w</body></html>"));
        QWidget *w = browser->PageWidget();
        QWheelEvent wheel(QPointF(50, 50), w->mapToGlobal(QPointF(50, 50)), QPoint(), angle, Qt::NoButton,
                          Qt::NoModifier, Qt::ScrollPhase(phase), false);
        QApplication::sendEvent(w, &wheel);
        // The callback refers to the local list, so it is removed before either way out of the
        // test; cleanup deletes the browser only after that list is gone.
        browser->OnRenderCompMsg = nullptr;
        if (message == 0) {
            QVERIFY(seen.isEmpty());
            return;
        }
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].Msg, quint32(message));
        QCOMPARE(int(qint16(HiWord(seen[0].WParam))), delta);
    }

    void popups_refusedOrOpenedByDisposition()
    {
        // Starts at a value other than the expected one, so the wait below ends only once the
        // callback has run.
        TCefWindowOpenDisposition seen = WOD_UNKNOWN;
        // Captured by reference, so changing it later turns the same callback from refusing to
        // allowing.
        bool refuse = true;
        browser->OnBeforePopup = [&](TChromium *, ICefBrowser *, const ICefFrame *, const QString &, const QString &,
                                     TCefWindowOpenDisposition d, bool, const TCefPopupFeatures &, bool &, bool &r) {
            seen = d;
            r = refuse;
        };
        QList<int> created;
        // Set after init has finished creating the main browser, so only pop-ups are recorded
        // here.
        browser->OnAfterCreated = [&](TChromium *, ICefBrowser *b) { created << b->Identifier(); };
        // The file has to exist before the script opens it by its relative name; the returned
        // address itself is not needed.
        const QString target = page("t.html", "<html><body>popup</body></html>");
        loadAndWait(page("p.html", "<html><body>p</body></html>"));
        // A size in the window features makes this a pop-up window and not a tab. The script
        // returns a number because a window object could not be handed back as a value.
        FormHarness::evaluate(browser, "window.open('t.html','n','width=300,height=200') ? 1 : 0");
        QTRY_COMPARE(seen, WOD_NEW_POPUP);
        // That nothing opens cannot be polled for, so a wrongly opened window gets 200 ms to
        // appear before the count is checked.
        QTest::qWait(200);
        QCOMPARE(browser->popupCount(), 0);
        refuse = false;
        FormHarness::evaluate(browser, "window.open('t.html') ? 1 : 0");
        QTRY_COMPARE(browser->popupCount(), 1);
        QTRY_COMPARE(created.size(), 1);
        QVERIFY(created.first() != browser->BrowserId());
        QVERIFY(!browser->popupWindows().first()->windowIcon().isNull() || QApplication::windowIcon().isNull());
        Q_UNUSED(target);
    }

    void close_reportsCloseThenBeforeClose()
    {
        QStringList events;
        browser->OnClose = [&](TChromium *, ICefBrowser *b, TCefCloseBrowserAction &a) {
            // A true comparison is written as 1, so "close 1" also says that the event was for
            // this very browser.
            events << QString("close %1").arg(b->Identifier() == browser->BrowserId());
            // Delays the close: the browser keeps its identifier until the host window is
            // destroyed.
            a = TCefCloseBrowserAction::cbaDelay;
        };
        // The identifier is read during the callback, so "before 0" shows that it is already
        // cleared when the event is sent.
        browser->OnBeforeClose = [&](TChromium *s, ICefBrowser *) { events << QString("before %1").arg(s->BrowserId()); };
        browser->CloseBrowser(true);
        QTRY_COMPARE(events, QStringList({"close 1"}));
        QVERIFY(browser->BrowserId() != 0); // delayed: it goes with its host
        // Destroying the host completes the delayed close before delete returns, so the events are
        // compared without waiting. The TChromium object itself survives and can still be
        // questioned.
        delete host;
        QCOMPARE(events, QStringList({"close 1", "before 0"}));
        QCOMPARE(browser->BrowserId(), 0);
        QVERIFY(!browser->Initialized());
    }
};

QM_TEST_MAIN(TestAdapter)
#include "tst_adapter.moc"
