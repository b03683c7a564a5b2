// What the learner has read, as a learner meets it: a real window maximised by
// openbox on a 1600x1000 X server, real keys (a held key, the number box, U),
// and what comes out: the chapter marks painted and on the accessibility tree,
// the catalogue's progress, the counter's bar, and the preference file a
// second after each change, read as a crash would leave it.
#include "CourseFixture.h"
#include "QmTest.h"
#include "XInput.h"

#include "viewer/CatalogueProgressDelegate.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace {
// The "Images" course: slides 1 to 5; chapters Introduction (1-2), Chapitre 2 (3-4), Conclusion (5).
const QString Course = QStringLiteral("Images");
const QByteArray EarlierPrefs = "[General]\r\nActiveCours=Images\r\nRelPath=\r\n\r\n[Images]\r\nNumRendu=1\r\n"
                                "ZoomPct=100\r\ntreeview.width=282\r\n";

// What the accessibility tree says of an item: the description of the first
// descendant of `root` named `name`.
QString describedAs(QAccessibleInterface *root, const QString &name, int depth = 0)
{
    if (!root || depth > 4)
        return QStringLiteral("<absent>");
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface *child = root->child(i);
        if (!child)
            continue;
        if (child->text(QAccessible::Name) == name)
            return child->text(QAccessible::Description);
        const QString deeper = describedAs(child, name, depth + 1);
        if (deeper != QLatin1String("<absent>"))
            return deeper;
    }
    return QStringLiteral("<absent>");
}

// Pixels of the screen inside a widget's rectangle that match.
int pixelsWhere(QWidget *w, const QRect &local, const std::function<bool(const QColor &)> &match)
{
    const QRect global(w->mapToGlobal(local.topLeft()), local.size());
    const QImage shot =
        QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), global.width(), global.height()).toImage();
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            if (match(shot.pixelColor(x, y)))
                ++n;
        }
    return n;
}

int pixelsOf(QWidget *w, const QRect &local, const QColor &colour)
{
    return pixelsWhere(w, local, [&colour](const QColor &c) {
        return qAbs(c.red() - colour.red()) < 40 && qAbs(c.green() - colour.green()) < 40
               && qAbs(c.blue() - colour.blue()) < 40;
    });
}
} // namespace

class TestProgress : public QObject {
    Q_OBJECT
    CourseFixture fixture;
    std::unique_ptr<FormHarness> h;
    TForm1 *form = nullptr;
    XInput x;

    static void settle(int ms = 300) { qmtest::pause(ms); }
    int slide() const { return form->ScrollBar1->value(); }
    QString slidePage(int n) const { return QStringLiteral("//images/diapo%1.jpg").arg(n); }

    QElapsedTimer clock;
    qint64 pageLoadedAt = 0; // the course browser's last load ended, on clock
    QString pageLoaded;      // and its page

    // Reads the slide on screen until `ms` after its page has loaded (the
    // moment the program counts from, not the moment this test noticed it).
    void read(int n, int ms)
    {
        waitSlide(n);
        QM_TRY_VERIFY(pageLoaded.endsWith(slidePage(n))); // the browser's own word may come a little later
        settle(int(qMax<qint64>(0, pageLoadedAt + ms - clock.elapsed())));
    }
    void waitSlide(int n)
    {
        const bool shown = course::waitForPage(form->BrowserCours, slidePage(n));
        QVERIFY2(shown, qPrintable(QStringLiteral("slide %1 awaited, on %2, page %3")
                                       .arg(n)
                                       .arg(slide())
                                       .arg(form->BrowserCours->DocumentURL())));
        QCOMPARE(slide(), n);
    }
    void focusSlide()
    {
        QWidget *host = form->CEFWindowParent3;
        x.click(host->mapToGlobal(QPoint(host->width() / 3, host->height() / 2)), 2);
        settle();
    }
    QString counterName() const { return form->ProgressVues->accessibleName(); }
    QString chapterMark(const QString &chapter) const
    {
        return describedAs(QAccessible::queryAccessibleInterface(form->TreeView1), chapter);
    }
    QStringList chapterMarks() const
    {
        return {chapterMark(QStringLiteral("Introduction")), chapterMark(QStringLiteral("Chapitre 2")),
                chapterMark(QStringLiteral("Conclusion"))};
    }
    QByteArray prefsOnDisk() const
    {
        QFile f(h->workDir.file(QStringLiteral("pref_user.ini")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString onDisk(const QString &key) const
    {
        for (const QByteArray &raw : prefsOnDisk().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(key + u'='))
                return line.mid(key.size() + 1);
        }
        return QStringLiteral("<absent>");
    }
    // Green pixels of a chapter's row as painted: its mark.
    int markInk(const QString &chapter) const
    {
        const QList<QTreeWidgetItem *> found = form->TreeView1->findItems(chapter, Qt::MatchExactly);
        if (found.isEmpty())
            return -1;
        QWidget *viewport = form->TreeView1->viewport();
        return pixelsWhere(viewport, form->TreeView1->visualItemRect(found.first()), [](const QColor &c) {
            return c.green() > c.red() + 40 && c.green() > c.blue() + 40; // the marks' green, antialiased too
        });
    }
    void open(const QByteArray &prefs)
    {
        h = fixture.openForm(prefs);
        QVERIFY(h);
        form = h->form;
        connect(form->BrowserCours, &TChromium::loadEnded, this, [this] {
            pageLoadedAt = clock.elapsed();
            pageLoaded = form->BrowserCours->DocumentURL();
        });
        QM_TRY_VERIFY(h->logEntries().contains(QStringLiteral("Le cours est chargé")));
        QM_TRY_VERIFY(x.isMaximized(form->winId()));
        QM_TRY_VERIFY(x.activeWindow() == form->winId());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(x.isOpen(), "no X server: run through tests/learner/run.sh");
        QVERIFY2(fixture.start(), qPrintable(fixture.error()));
        clock.start();
    }

    void cleanupTestCase() { h.reset(); }

    // A file of an earlier version: the course comes back at its slide, nothing read yet.
    void earlierVersionFile_nothingSeenYet()
    {
        open(EarlierPrefs);
        waitSlide(1);
        QCOMPARE(course::treeTexts(form),
                 QStringList({"Introduction", "Chapitre 2", "Conclusion"})); // texts unchanged
        QCOMPARE(counterName(), QStringLiteral("diapositives vues : 0 sur 5"));
        QCOMPARE(chapterMarks(), QStringList({"non commencé", "non commencé", "non commencé"}));
        QCOMPARE(form->numslide->text(), QStringLiteral("1 / 5"));
    }

    // Read 1, leave 2 before the rule's 1.5 s and come back to read it, pass 3
    // under a held key, leave 4 by the number box for 5, read 5.
    void learnersWalk_countsOnlyWhatWasRead()
    {
        read(1, 1700);
        focusSlide();
        x.tap("Right");
        read(2, 1300);
        x.tap("Left");
        waitSlide(1);
        settle();
        QCOMPARE(counterName(), QStringLiteral("diapositives vues : 1 sur 5")); // 2 left after 1.3 s: not read
        x.tap("Right");
        read(2, 1700);
        x.tap("Right");
        waitSlide(3);
        QCOMPARE(counterName(), QStringLiteral("diapositives vues : 2 sur 5")); // 2 left after 1.7 s: read
        x.keyDown("Right"); // held: the server repeats it, one slide on release
        settle(700);
        x.keyUp("Right");
        waitSlide(4);
        x.click(form->EnterNumDiapo->mapToGlobal(form->EnterNumDiapo->rect().center()));
        QM_TRY_VERIFY(form->EnterNumDiapo->hasFocus());
        x.tap("5");
        x.tap("Return");
        waitSlide(5);
        // Not yet 1.5 s on 5.
        QCOMPARE(counterName(), QStringLiteral("diapositives vues : 2 sur 5"));
        // The place reaches the file about a second later, as a crash would find it.
        QVERIFY2(qmtest::waitUntil([this] { return onDisk(QStringLiteral("NumRendu")) == QLatin1String("5"); }, 1400),
                 qPrintable(QString::fromUtf8(prefsOnDisk())));
        QM_TRY_COMPARE(counterName(), QStringLiteral("diapositives vues : 3 sur 5"));
        QCOMPARE(form->numslide->text(), QStringLiteral("5 / 5"));
        QCOMPARE(form->ProgressVues->value(), 3);
        QCOMPARE(chapterMarks(), QStringList({"terminé", "non commencé", "terminé"}));
        // And so do the slides read.
        QVERIFY2(qmtest::waitUntil([this] { return onDisk(QStringLiteral("Vues")) == QLatin1String("1-2,5"); }, 1400),
                 qPrintable(QString::fromUtf8(prefsOnDisk())));
        QCOMPARE(onDisk(QStringLiteral("VuesTotal")), QStringLiteral("5"));
    }

    void marksPainted_andCatalogueProgress()
    {
        // The marks as painted: a filled circle with its tick, an empty ring.
        const int done = markInk(QStringLiteral("Introduction"));
        const int notStarted = markInk(QStringLiteral("Chapitre 2"));
        QVERIFY2(notStarted > 10 && done >= notStarted + 30, qPrintable(QStringLiteral("%1 %2").arg(done).arg(notStarted)));

        form->PageControl->setCurrentWidget(form->parametres);
        form->ListeDesCours->clearSelection();
        form->ListeDesCours->setCurrentItem(nullptr);
        settle(500);
        QCOMPARE(course::listTexts(form).count(Course), 1); // the entry's text unchanged
        const QString description = describedAs(QAccessible::queryAccessibleInterface(form->ListeDesCours), Course);
        QVERIFY2(description.startsWith(QStringLiteral("60 % des diapositives vues (3 sur 5), lu pour la dernière fois le ")),
                 qPrintable(description));
        QListWidgetItem *item = form->ListeDesCours->findItems(Course, Qt::MatchExactly).first();
        QCOMPARE(item->toolTip(), description);
        // The bar, painted at the entry's right: filled three fifths, a course never opened has none.
        const QColor fill = form->ListeDesCours->palette().color(QPalette::Highlight);
        QWidget *viewport = form->ListeDesCours->viewport();
        const int filled = pixelsOf(viewport, form->ListeDesCours->visualItemRect(item), fill);
        QListWidgetItem *other = form->ListeDesCours->findItems(QStringLiteral("Pages"), Qt::MatchExactly).first();
        QCOMPARE(pixelsOf(viewport, form->ListeDesCours->visualItemRect(other), fill), 0);
        QVERIFY2(filled >= 20 && filled <= 27 * 4 + 10, qPrintable(QString::number(filled)));
        form->PageControl->setCurrentWidget(form->Cours);
        settle();
    }

    // The state a kill leaves: the file as it is now, the window never closed.
    void afterKill_backOnTheSlideBeingRead()
    {
        const QByteArray crashed = prefsOnDisk();
        h.reset();
        open(crashed);
        waitSlide(5);
        QCOMPARE(counterName(), QStringLiteral("diapositives vues : 3 sur 5"));
        QCOMPARE(chapterMarks(), QStringList({"terminé", "non commencé", "terminé"}));
    }

    // U and the button go to the next slide not read, round from the end.
    void nextUnseen_keyAndButton()
    {
        focusSlide();
        x.tap("u");
        waitSlide(3);
        QCOMPARE(slide(), 3); // wrapped round past 1 and 2
        x.click(form->bnonvue->mapToGlobal(form->bnonvue->rect().center()));
        read(4, 1700); // 3 was left at once: still unread, 4 is next after it
        QCOMPARE(chapterMark(QStringLiteral("Chapitre 2")), QStringLiteral("commencé"));
        focusSlide();
        x.tap("u");
        read(3, 1700);
        QCOMPARE(counterName(), QStringLiteral("diapositives vues : 5 sur 5"));
        focusSlide();
        x.tap("u");
        settle(500);
        QCOMPARE(slide(), 3);
        QCOMPARE(form->ActionEnCours->text(), QStringLiteral("Toutes les diapositives de ce cours ont été vues"));
        QCOMPARE(form->bnonvue->accessibleName(), QStringLiteral("Diapositive suivante non vue"));
        QVERIFY(!form->bnonvue->toolTip().isEmpty());
    }

    // Shift+F10 on the entry, "Effacer la progression", the question refused then accepted.
    void clearProgress_afterConfirmation()
    {
        form->PageControl->setCurrentWidget(form->parametres);
        QListWidgetItem *item = form->ListeDesCours->findItems(Course, Qt::MatchExactly).first();
        x.click(form->ListeDesCours->viewport()->mapToGlobal(form->ListeDesCours->visualItemRect(item).center()));
        settle();
        h->dialogs.readingMs = 1500; // the question stays open while timers run
        for (const bool answer : {false, true}) {
            h->dialogs.answers = {answer};
            const qsizetype asked = h->dialogs.questions.size();
            x.tap("F10", "Shift_L");
            settle(500);
            x.tap("Down"); // the menu's one entry
            x.tap("Return");
            QM_TRY_COMPARE(h->dialogs.questions.size(), asked + 1);
            settle(1500);
            QVERIFY(h->dialogs.questions.last().startsWith(
                QStringLiteral("Effacer la progression | Effacer la progression du cours « Images » ?")));
            if (!answer) {
                QCOMPARE(onDisk(QStringLiteral("Vues")), QStringLiteral("1-5"));
                QVERIFY(describedAs(QAccessible::queryAccessibleInterface(form->ListeDesCours), Course)
                            .startsWith(QStringLiteral("100 %")));
            }
        }
        QCOMPARE(onDisk(QStringLiteral("Vues")), QString());
        QVERIFY(describedAs(QAccessible::queryAccessibleInterface(form->ListeDesCours), Course)
                    .startsWith(QStringLiteral("0 %")));
        QCOMPARE(counterName(), QStringLiteral("diapositives vues : 0 sur 5"));
        QCOMPARE(chapterMarks(), QStringList({"non commencé", "non commencé", "non commencé"}));
        QCOMPARE(course::listTexts(form).count(Course), 1);
        h->dialogs.readingMs = 200;
    }
};

QM_TEST_MAIN(TestProgress)
#include "tst_progress.moc"
