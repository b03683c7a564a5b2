// The search across the course as a learner meets it: a real window on an X
// server with a window manager, real keys. Ctrl+Shift+F from the slide puts
// the focus in the field; the results of what is typed are read off the
// screen in the tree's place; Enter shows the slide chosen; Esc gives the
// tree back. A picture course without a slide-text file searches its titles
// and says so under the results. Course "Textes": tests/fixtures/courses/textes.
#include "CourseFixture.h"
#include "QmTest.h"
#include "XInput.h"
#include "viewer/CourseSearchPanel.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

class TestCourseSearchLearner : public QObject {
    Q_OBJECT
    CourseFixture fixture;
    std::unique_ptr<FormHarness> h;
    TForm1 *form = nullptr;
    XInput x;
    QTemporaryDir shots;

    static void settle(int ms = 700) { qmtest::pause(ms); }
    static QColor slideColour(int n) { return QColor::fromHsv((n * 80) % 360, 255, 230); }

    CourseSearchPanel *panel() const { return form->courseSearch(); }

    // The course with a slide-text file: its catalogue entry and its pictures, one plain colour each.
    bool addCourse() { return fixture.addTextesCourse(QSize(800, 600), slideColour, 95); }

    // Pixels of the course browser's place on the screen near the colour.
    int shownPixels(const QColor &colour) const
    {
        QWidget *host = form->CEFWindowParent3;
        const QPoint at = host->mapToGlobal(QPoint(0, 0));
        const QImage shot =
            QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), host->width(), host->height()).toImage();
        int count = 0;
        for (int y = 0; y < shot.height(); y += 2)
            for (int xx = 0; xx < shot.width(); xx += 2) {
                const QColor c = shot.pixelColor(xx, y);
                count += qAbs(c.red() - colour.red()) < 30 && qAbs(c.green() - colour.green()) < 30
                         && qAbs(c.blue() - colour.blue()) < 30;
            }
        return count;
    }

    // What the screen shows in a widget's place, read by Tesseract.
    QString readOffScreen(const QWidget *w, const QString &name)
    {
        const QPoint at = w->mapToGlobal(QPoint(0, 0));
        const QImage shot =
            QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), w->width(), w->height()).toImage();
        const QString file = shots.filePath(name + QStringLiteral(".png"));
        if (!shot.scaled(shot.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(file))
            return QStringLiteral("(screenshot not saved)");
        QProcess ocr;
        ocr.start(QStringLiteral("tesseract"), {file, QStringLiteral("stdout"), QStringLiteral("-l"),
                                                QStringLiteral("fra"), QStringLiteral("--psm"), QStringLiteral("6")});
        if (!ocr.waitForFinished(60000))
            return QStringLiteral("(tesseract did not finish)");
        return QString::fromUtf8(ocr.readAllStandardOutput()).simplified();
    }

    void clickSlide()
    {
        QWidget *host = form->CEFWindowParent3;
        x.click(host->mapToGlobal(QPoint(host->width() / 3, host->height() / 2)), 2); // the slide has the focus
        settle();
    }

    void ctrlShiftF()
    {
        x.keyDown("Control_L");
        x.keyDown("Shift_L");
        x.tap("f");
        x.keyUp("Shift_L");
        x.keyUp("Control_L");
    }

    // Types text one real key at a time (letters, digits, space, apostrophe, quotes).
    void type(const QString &text)
    {
        for (const QChar c : text) {
            if (c == u' ')
                x.tap("space");
            else if (c == u'"')
                x.tap("quotedbl", "Shift_L");
            else if (c == u'\'')
                x.tap("apostrophe");
            else
                x.tap(QString(c).toLatin1().constData());
            qmtest::pause(30);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(x.isOpen(), "no X server: run through tests/learner/run.sh");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty(),
                 "tesseract is missing (scripts/bootstrap installs it)");
        QVERIFY(shots.isValid());
        QVERIFY2(fixture.start(), qPrintable(fixture.error()));
        QVERIFY(addCourse());
        h = fixture.openForm("[General]\r\nActiveCours=Textes\r\nRelPath=\r\n\r\n[Textes]\r\nNumRendu=1\r\n");
        QVERIFY(h);
        form = h->form;
        QM_TRY_VERIFY(h->logEntries().contains(QStringLiteral("Le cours est chargé")));
        QVERIFY(course::waitForPage(form->BrowserCours, QStringLiteral("//textes/diapo1.jpg"), 30000));
        QM_TRY_VERIFY(x.activeWindow() == form->winId());
        // The index is made off the window's thread and says so when it is ready.
        QM_TRY_VERIFY(h->logText().contains(QStringLiteral("Index de recherche : 4 diapositives")));
    }

    void cleanupTestCase() { h.reset(); }

    // Ctrl+Shift+F, a word typed, the results read off the screen, Enter shows
    // the slide, Esc gives the tree back.
    void typeChooseAndGoBack()
    {
        clickSlide();
        QVERIFY(!panel()->field()->hasFocus());
        ctrlShiftF();
        QM_TRY_VERIFY(panel()->field()->hasFocus());
        QVERIFY(form->TreeView1->isVisible());
        // The field sits over the tree, as wide as it: the slide keeps its place.
        const QRect slide(form->CEFWindowParent3->mapToGlobal(QPoint(0, 0)), form->CEFWindowParent3->size());
        QCOMPARE(panel()->field()->parentWidget()->width(), form->TreeView1->width());

        type(QStringLiteral("abeille"));
        QM_TRY_VERIFY(panel()->results()->isVisible());
        QVERIFY(!form->TreeView1->isVisible());
        settle(500);
        QCOMPARE(QRect(form->CEFWindowParent3->mapToGlobal(QPoint(0, 0)), form->CEFWindowParent3->size()), slide);
        QCOMPARE(panel()->results()->count(), 2);
        const QString shown = readOffScreen(panel()->results(), QStringLiteral("results"));
        // Each line: the slide's number and chapter, the words around the match.
        QVERIFY2(shown.contains(QStringLiteral("Les produits")) && shown.contains(QStringLiteral("La colonie")),
                 qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("abeilles ouvrières")) && shown.contains(QStringLiteral("cire")),
                 qPrintable(shown));
        QVERIFY2(!shown.contains(QStringLiteral("voile")), qPrintable(shown)); // slide 3 is no result

        // Down into the results, Enter on the first: its slide on the screen.
        x.tap("Down");
        QM_TRY_VERIFY(panel()->results()->hasFocus());
        const int chosen = panel()->results()->currentItem()->data(Qt::UserRole).toInt();
        QVERIFY(chosen == 2 || chosen == 4);
        x.tap("Return");
        QM_TRY_COMPARE(form->ScrollBar1->value(), chosen);
        QM_TRY_VERIFY(shownPixels(slideColour(chosen)) > 10000);
        QCOMPARE(shownPixels(slideColour(1)), 0);

        // Esc gives the tree back, the field emptied.
        x.tap("Escape");
        QM_TRY_VERIFY(form->TreeView1->isVisible());
        QVERIFY(!panel()->results()->isVisible());
        QCOMPARE(panel()->field()->text(), QString());
    }

    // The same results typed afresh as reached by editing; a phrase kept together;
    // text the index cannot read as a query freezes nothing.
    void editedAndOddQueries()
    {
        ctrlShiftF();
        QM_TRY_VERIFY(panel()->field()->hasFocus());
        type(QStringLiteral("reinx"));
        settle(300);
        x.tap("BackSpace");
        qmtest::waitUntil([this] { return panel()->results()->count() == 2; }, 10000);
        QVERIFY2(panel()->results()->count() == 2, qPrintable(panel()->field()->text())); // "rein": slides 1 and 2
        type(QStringLiteral(" vit"));
        QM_TRY_COMPARE(panel()->results()->count(), 1);
        x.tap("Escape");
        type(QStringLiteral("\"la reine vit\""));
        QM_TRY_COMPARE(panel()->results()->count(), 1);
        QCOMPARE(panel()->results()->item(0)->data(Qt::UserRole).toInt(), 2);
        x.tap("Escape");
        type(QStringLiteral("\"\"' \"\"''\" \""));
        settle(300);
        QVERIFY(!panel()->results()->isVisible()); // no letters: the tree stays
        type(QStringLiteral("\"zz"));
        QM_TRY_VERIFY(panel()->results()->isVisible());
        QCOMPARE(panel()->results()->count(), 0);
        x.tap("Escape");
        QM_TRY_VERIFY(form->TreeView1->isVisible());
    }

    // A picture course without the file: its titles are searched, and the note says so.
    void picturesWithoutFile_titlesOnly()
    {
        QVERIFY(course::choose(*h, QStringLiteral("Images")));
        QVERIFY(course::waitForPage(form->BrowserCours, QStringLiteral("//images/diapo1.jpg"), 30000));
        clickSlide();
        ctrlShiftF();
        QM_TRY_VERIFY(panel()->field()->hasFocus());
        type(QStringLiteral("conclu"));
        QM_TRY_COMPARE(panel()->results()->count(), 1);
        QCOMPARE(panel()->results()->item(0)->data(Qt::UserRole).toInt(), 5);
        auto *note = form->findChild<QLabel *>(QStringLiteral("RechercheNote"));
        QVERIFY(note && note->isVisible());
        const QString shown = readOffScreen(note, QStringLiteral("note"));
        QVERIFY2(shown.contains(QStringLiteral("seuls les titres sont cherchés")), qPrintable(shown));
        x.tap("Escape");
        QM_TRY_VERIFY(!note->isVisible());
    }
};

QM_TEST_MAIN(TestCourseSearchLearner)
#include "tst_coursesearch_learner.moc"
