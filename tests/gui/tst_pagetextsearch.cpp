// A page course without a slide-text file: its pages are read for the search
// the first time the learner searches, not before; each read is marked as a
// fetch ahead; the status line counts them; the results grow as pages arrive.
// Course "Pages": tests/fixtures/courses/pages (slide 3 on the same server by a
// complete address, slide 5 without an entry in the slide list).
#include "CourseFixture.h"
#include "QmTest.h"
#include "viewer/CourseSearchPanel.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

class TestPageTextSearch : public QObject {
    Q_OBJECT
    CourseFixture fixture;

    int requests(const QString &file, const QString &mark) const
    {
        int count = 0;
        for (const QString &line : fixture.server.requestLog())
            count += line.startsWith(QStringLiteral("GET /")) && line.contains(u'/' + file + u' ')
                     && line.endsWith(mark);
        return count;
    }

    static QList<int> shown(CourseSearchPanel *panel)
    {
        QList<int> out;
        for (int i = 0; i < panel->results()->count(); ++i)
            out << panel->results()->item(i)->data(Qt::UserRole).toInt();
        return out;
    }

private slots:
    void initTestCase() { QVERIFY2(fixture.start(), qPrintable(fixture.error())); }

    void pagesReadOnFirstSearch()
    {
        auto h = fixture.openForm("[General]\r\nActiveCours=Pages\r\nRelPath=\r\n\r\n[Pages]\r\nNumRendu=1\r\n");
        QVERIFY(h);
        TForm1 *form = h->form;
        QM_TRY_VERIFY(h->logText().contains(QStringLiteral("Index de recherche")));
        qmtest::pause(1500);
        // Nothing read for the search yet: slide 4 is no neighbour of the slide shown.
        QCOMPARE(requests(QStringLiteral("page4.htm"), QStringLiteral("prefetch")), 0);

        CourseSearchPanel *panel = form->courseSearch();
        panel->field()->setText(QStringLiteral("quatre"));
        // The page arrives, and with it the result.
        QM_TRY_COMPARE(shown(panel), (QList<int>{4}));
        QM_TRY_COMPARE(form->ActionEnCours->text(), QStringLiteral("Lecture du cours : 4 / 4 diapositives"));
        QCOMPARE(requests(QStringLiteral("page4.htm"), QStringLiteral(" 200 prefetch")), 1);
        QCOMPARE(requests(QStringLiteral("autre.htm"), QStringLiteral(" 200 prefetch")), 1);
        QCOMPARE(requests(QStringLiteral("page4.htm"), QStringLiteral(" 200")), 0); // never an ordinary read

        // The words of every page, and the titles of the slide list.
        panel->field()->setText(QStringLiteral("trois ailleurs"));
        QCOMPARE(shown(panel), (QList<int>{3}));
        panel->field()->setText(QStringLiteral("ancre"));
        QCOMPARE(shown(panel), (QList<int>{2}));
        panel->field()->setText(QStringLiteral("suite"));
        QCOMPARE(shown(panel), (QList<int>{2})); // the slide list's title of slide 2

        // Searching again reads nothing again.
        const int before = fixture.server.requestLog().size();
        panel->field()->clear();
        panel->field()->setText(QStringLiteral("alpha"));
        QCOMPARE(shown(panel), (QList<int>{1}));
        qmtest::pause(1000);
        QCOMPARE(requests(QStringLiteral("page4.htm"), QStringLiteral(" 200 prefetch")), 1);
        QVERIFY(fixture.server.requestLog().size() - before <= 2); // the slides' own fetches ahead at most
        QVERIFY(!form->findChild<QLabel *>(QStringLiteral("RechercheNote"))->isVisible());
    }
};

QM_TEST_MAIN(TestPageTextSearch)
#include "tst_pagetextsearch.moc"
