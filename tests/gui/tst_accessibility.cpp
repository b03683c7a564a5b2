// What a screen reader and a keyboard user find in the main window: a name for
// every control, a tab order that follows the layout, buttons that answer the keys.
#include "FormHarness.h"
#include "QmTest.h"
#include "browser/TCEFWindowParent.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QSet>
#include <QSignalSpy>
#include <QTabBar>
#include <QWebEngineView>

// Every test builds its own FormHarness and works on the real form inside it, so nothing carries
// over from one test or data row to the next. The naming test collects accessible interfaces with
// walk, keeps those whose role isInteractive accepts, and words its failures with describe. The
// table-driven tests name controls by object name and fetch them through widgetNamed. The keyboard
// tests send keys to a widget, then check the current tab, the click signal or the addresses
// handed to the harness's desktop.
class TestAccessibility : public QObject {
    Q_OBJECT

    static bool isInteractive(QAccessible::Role role) {
        // Only roles a user can act on count here. Static text, panes and list rows fall to the
        // default and are not asked for a name.
        switch (role) {
        case QAccessible::PushButton:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::SpinBox:
        case QAccessible::Slider:
        case QAccessible::ScrollBar:
        case QAccessible::List:
        case QAccessible::Tree:
        case QAccessible::Table:
        case QAccessible::PageTab:
        case QAccessible::PageTabList:
        case QAccessible::Link:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
            return true;
        default:
            return false;
        }
    }

    static QString describe(QAccessibleInterface *iface) {
        // An accessible interface need not stand for a QObject, as with parts a widget draws
        // itself, so a null object is worded as "?" with an empty class name.
        QObject *o = iface->object();
        const QString name = o ? o->objectName() : QStringLiteral("?");
        const QString cls = o ? QString::fromLatin1(o->metaObject()->className()) : QString();
        return name + QStringLiteral(" (") + cls + QStringLiteral(", role 0x") +
               QString::number(int(iface->role()), 16) + u')';
    }

    // Walks the accessibility tree from the window; every interface reached,
    // list and tree rows left out (their names are the entries' own texts).
    static void walk(QAccessibleInterface *iface, QList<QAccessibleInterface *> &out, int depth = 0) {
        // The depth limit bounds the recursion: the window is depth 0 and nothing below depth 40
        // is visited. A null child simply ends its branch.
        if (!iface || depth > 40)
            return;
        // The interface is added before the early returns below, so a list, a tree or a web view
        // is itself still collected and checked; only what lies under it is skipped.
        out << iface;
        if (iface->role() == QAccessible::List || iface->role() == QAccessible::Tree)
            return;
        // A page's own accessibility tree is the engine's, made by code built
        // without type information; it is the page's business, not a control.
        if (qobject_cast<QWebEngineView *>(iface->object()))
            return;
        for (int i = 0; i < iface->childCount(); ++i)
            walk(iface->child(i), out, depth + 1);
    }

    static QWidget *widgetNamed(TForm1 *f, const QString &name) {
        QWidget *w = f->findChild<QWidget *>(name);
        // qFatal ends the whole test program, so callers may use the returned pointer without
        // checking it. A renamed control shows up here by its name.
        if (!w)
            qFatal("no control %s", qPrintable(name));
        return w;
    }

private slots:
    void everyInteractiveControlHasAName() {
        FormHarness h;
        TForm1 *f = h.form;
        f->resize(1600, 1000);
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f));
        QList<QAccessibleInterface *> all;
        walk(QAccessible::queryAccessibleInterface(f), all);

        // Failures are gathered over the whole window and checked after the loop, so a single run
        // lists all the controls at fault instead of stopping at the first.
        QStringList missingName, missingDescription;
        QSet<QObject *> reached;
        for (QAccessibleInterface *iface : all) {
            // Recorded before the role filter, so the set holds the object of every interface
            // walked. The second pass below looks widgets up in it.
            reached << iface->object();
            if (!isInteractive(iface->role()))
                continue;
            if (iface->text(QAccessible::Name).trimmed().isEmpty())
                missingName << describe(iface);
            // A caption that is a symbol or an icon says nothing: a description must.
            if (auto *button = qobject_cast<QAbstractButton *>(iface->object())) {
                // The ampersand marks the shortcut letter and is not part of what the user reads,
                // so "&+" counts as the single character "+".
                const QString caption = button->text().remove(u'&');
                const bool symbol =
                    caption.size() <= 1 || !caption.contains(QRegularExpression(QStringLiteral("\\p{L}{2}")));
                // A caption counts as a symbol when it has at most one character or no two letters
                // side by side: "X", "+" and an empty icon caption do, "Zoom" does not. Only these
                // need a description besides their name.
                if (symbol && iface->text(QAccessible::Description).trimmed().isEmpty())
                    missingDescription << describe(iface);
            }
        }
        QVERIFY2(missingName.isEmpty(), qPrintable("without a name:\n" + missingName.join('\n')));
        QVERIFY2(missingDescription.isEmpty(),
                 qPrintable("symbol without a description:\n" + missingDescription.join('\n')));

        // The walk reached every control of the window, hidden ones and other tabs included.
        for (QWidget *w : f->findChildren<QWidget *>()) {
            // This pass goes through the QObject children instead of the accessibility tree, so it
            // also meets widgets the walk did not get to. Such a widget passes if it has a name of
            // its own. Object names starting with "qt_" are those Qt gives to the inner parts of
            // its widgets.
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
            if (iface && isInteractive(iface->role()) && !w->objectName().startsWith("qt_"))
                QVERIFY2(reached.contains(w) || iface->text(QAccessible::Name).size() > 0,
                         qPrintable(describe(iface) + " not reached and without a name"));
        }
        // The tabs are named by their captions.
        QStringList tabs;
        // The tabs are accessible children of the tab bar without widgets of their own, so they
        // are read from the walked list and not from findChildren.
        for (QAccessibleInterface *iface : all)
            if (iface->role() == QAccessible::PageTab)
                tabs << iface->text(QAccessible::Name);
        // contains on a string list compares whole entries, so a caption must match exactly,
        // accents included.
        QVERIFY2(tabs.contains("Cours") && tabs.contains("Examens") && tabs.contains("Ressources") &&
                     tabs.contains("Paramètres"),
                 qPrintable(tabs.join(", ")));
    }

    void symbolControls_nameAndDescription_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        // The name must match exactly, while the description only has to contain this text.
        QTest::addColumn<QString>("descriptionHas");
        QTest::newRow("◀") << "bleft"
                           << "Diapositive précédente"
                           << "◀";
        QTest::newRow("▶") << "right"
                           << "Diapositive suivante"
                           << "▶";
        QTest::newRow("+") << "ZOOMIN"
                           << "Zoom avant"
                           << "+";
        // The expected sign is the true minus character, not the hyphen used in the row's name;
        // the two are different characters and would not match.
        QTest::newRow("-") << "ZOOMOUT"
                           << "Zoom arrière"
                           << "−";
        QTest::newRow("X") << "Butcanceldownload"
                           << "Annuler le téléchargement"
                           << "X";
        QTest::newRow("slide number") << "EnterNumDiapo"
                                      << "Numéro de diapositive"
                                      << "Entrée";
        QTest::newRow("scroll bar") << "ScrollBar1"
                                    << "Position dans le cours"
                                    << "diapositives";
        QTest::newRow("chapter tree") << "TreeView1"
                                      << "Chapitres du cours"
                                      << "chapitre";
        QTest::newRow("catalogue") << "ListeDesCours"
                                   << "Liste des cours"
                                   << "Charger Ce Cours";
        QTest::newRow("proxy picture button") << "SpeedButton2"
                                              << "Paramètres du proxy"
                                              << "proxy";
        QTest::newRow("search picture button") << "butsearch"
                                               << "Rechercher"
                                               << "loupe";
        QTest::newRow("proxy port") << "ProxyPortEdt"
                                    << "Port du proxy"
                                    << "";
    }
    void symbolControls_nameAndDescription() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(QString, descriptionHas);
        FormHarness h;
        // The window is never shown here: names and descriptions are asked of the widget directly,
        // so controls on hidden tabs can be checked as well.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widgetNamed(h.form, control));
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QVERIFY2(iface->text(QAccessible::Description).contains(descriptionHas),
                 qPrintable(iface->text(QAccessible::Description)));
    }

    // The tab bar's keys switch tabs from anywhere in the window, the pages
    // included, round the visible tabs only (the proxy tab is hidden).
    void tabKeys_switchTabs_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("focus"); // the control that has the focus
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("expected");
        // Keys and modifiers travel through the table as plain int, which QTest can store without
        // registering a type; the test casts them back.
        const int ctrl = int(Qt::ControlModifier);
        const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("Ctrl+Tab from the slide") << "Cours" << "slide" << int(Qt::Key_Tab) << ctrl << "exams";
        QTest::newRow("Ctrl+PageDown from the tree") << "Cours" << "TreeView1" << int(Qt::Key_PageDown) << ctrl
                                                     << "exams";
        // Qt reports Shift+Tab as Key_Backtab, so the backward rows send that key together with
        // both modifiers.
        QTest::newRow("Ctrl+Shift+Tab from the slide, round to the last")
            << "Cours" << "slide" << int(Qt::Key_Backtab) << ctrlShift << "parametres";
        QTest::newRow("Ctrl+PageUp from the number box, round to the last")
            << "Cours" << "EnterNumDiapo" << int(Qt::Key_PageUp) << ctrl << "parametres";
        QTest::newRow("Ctrl+Tab from the exam page") << "exams" << "slide" << int(Qt::Key_Tab) << ctrl
                                                     << "Autresliens";
        // Going forward from the last visible tab must skip the hidden proxy tab and land on the
        // first one.
        QTest::newRow("Ctrl+Tab from the last tab, round to the first, past the hidden one")
            << "parametres" << "ListeDesCours" << int(Qt::Key_Tab) << ctrl << "Cours";
        QTest::newRow("Ctrl+Shift+Tab from the resources page")
            << "Autresliens" << "slide" << int(Qt::Key_Backtab) << ctrlShift << "exams";
    }
    void tabKeys_switchTabs() {
        QFETCH(QString, from);
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, expected);
        FormHarness h;
        TForm1 *f = h.form;
        QVERIFY(h.showAndWaitForBrowsers());
        // The expected tabs in the table assume these three are visible. If one stayed hidden, the
        // keys would pass over it and end on another tab.
        for (QWidget *tab : {f->Cours, f->exams, f->Autresliens})
            f->PageControl->setTabVisible(f->PageControl->indexOf(tab), true);
        f->PageControl->setCurrentWidget(widgetNamed(f, from));
        // "slide": the page of the browser on that tab.
        QWidget *target = widgetNamed(f, focus == "slide" ? from : focus);
        // For "slide" the lookup above returned the tab page itself; the web view is then searched
        // for inside it.
        if (focus == "slide") {
            auto *view = target->findChild<QWebEngineView *>();
            QVERIFY(view);
            // A web view hands its keyboard input to an inner widget, its focus proxy, which may
            // appear only some time after the view. Keys sent to the view itself would not take
            // the path of real typing.
            QTRY_VERIFY(view->focusProxy());
            target = view->focusProxy();
        }
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f->PageControl->currentWidget()->objectName(), expected);
    }

    // Each button, focused, answers Space and Enter as a click does.
    void buttons_workFromTheKeyboard_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        const QStringList buttons{"ButtonGlossaire",  "Buttonsyllabus", "butsearch", "ChargerCeCours",
                                  "SpeedButton2",     "Bokproxy",       "BcancelP",  "flog",
                                  "ZOOMOUT",          "ZOOMIN",         "bleft",     "right",
                                  "Butcanceldownload"};
        // Each button gives two rows, so 13 buttons make 26 runs. Key_Return is the main Enter
        // key; the one on the number pad is Key_Enter.
        for (const QString &b : buttons) {
            QTest::newRow(qPrintable(b + " Space")) << b << int(Qt::Key_Space);
            QTest::newRow(qPrintable(b + " Enter")) << b << int(Qt::Key_Return);
        }
    }
    void buttons_workFromTheKeyboard() {
        QFETCH(QString, control);
        QFETCH(int, key);
        FormHarness h;
        TForm1 *f = h.form;
        f->show();
        // The window must be active, not merely exposed, because QApplication::focusWidget reports
        // a widget only while its window has the focus.
        QVERIFY(QTest::qWaitForWindowActive(f));
        auto *button = qobject_cast<QAbstractButton *>(widgetNamed(f, control));
        QVERIFY(button);
        // Hidden controls (find box, download cancel, proxy tab) shown as the program shows them.
        f->PageControl->setTabVisible(f->PageControl->indexOf(f->TabProxy), true);
        // Climbs from the button towards the form. indexOf gives -1 for an ancestor that is not a
        // tab page, so only the page holding the button is made current, and a button outside the
        // tabs changes nothing.
        for (QWidget *p = button; p && p != f; p = p->parentWidget())
            if (const int page = f->PageControl->indexOf(p); page >= 0)
                f->PageControl->setCurrentIndex(page);
        // A hidden widget cannot take the focus, so the button is made visible after its page is
        // current and before setFocus.
        button->setVisible(true);
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        button->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), button);
        QTest::keyClick(button, Qt::Key(key));
        // Exactly one click is asked for. keyClick sends a press and a release, so a key handled
        // on both would count 2 and fail.
        QTRY_COMPARE(clicked.count(), 1);
    }

    void certificationPicture_opensFromTheKeyboard() {
        DeploymentSettings s;
        // The address is set here so that the expected list below does not depend on the harness's
        // defaults.
        s.CertificationSiteUrl = QStringLiteral("https://certification.example/");
        FormHarness h(s);
        TForm1 *f = h.form;
        f->show();
        QVERIFY(QTest::qWaitForWindowActive(f));
        // The picture is fetched as a plain QWidget with no clicked signal to spy on, so the test
        // looks at the addresses the harness's desktop was asked to open.
        QWidget *picture = widgetNamed(f, "Image2");
        picture->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), picture);
        QTest::keyClick(picture, Qt::Key_Return);
        QTest::keyClick(picture, Qt::Key_Space);
        // One entry for each key: Enter and Space must each open the address once, and both must
        // be recorded by the time keyClick returns.
        QCOMPARE(h.desktop.opened, (QList<QUrl>{QUrl("https://certification.example/"),
                                                QUrl("https://certification.example/")}));
    }
};

// The class with Q_OBJECT lives in this source file and not in a header, so its generated moc code
// has to be included below.
QM_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
