// The slide-text file as the course load meets it on the content server:
// sound, missing, too long, out of order, lines without "=", invalid UTF-8,
// a 10 MB line. The course loads each time (as without the file, or with
// what is sound in it), one log line names the file when something is
// wrong, the learner's preferences stay, and the search finds the words of
// the sound lines and the titles. Course "Textes": tests/fixtures/courses/textes.
#include "CourseFixture.h"
#include "QmTest.h"
#include "viewer/CourseSearchPanel.h"

#include <QImage>
#include <QLineEdit>
#include <QListWidget>

namespace {
QList<int> shownSlides(CourseSearchPanel *panel)
{
    QList<int> out;
    for (int i = 0; i < panel->results()->count(); ++i)
        out << panel->results()->item(i)->data(Qt::UserRole).toInt();
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

class TestSlideTextsLoad : public QObject {
    Q_OBJECT
    CourseFixture fixture;

    bool addCourse()
    {
        return fixture.addTextesCourse(QSize(80, 60), [](int) { return QColor(Qt::white); });
    }

    bool serve(const QByteArray &file)
    {
        const QString path = fixture.rootPath() + QStringLiteral("/textes/textes.txt");
        QFile::remove(path);
        if (file.isNull())
            return true; // missing
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(file) == file.size();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(fixture.start(), qPrintable(fixture.error()));
        QVERIFY(addCourse());
    }

    void load_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("problem");        // one log line names the file
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<int>>("found");
        using L = QList<int>;
        const QByteArray sound = "1=Une colonie compte une reine.\n2=La reine vit cinq ans.\n3=Le miel.\n4=La cire.\n";
        QTest::newRow("sound") << sound << false << "reine" << L{1, 2};
        QTest::newRow("missing") << QByteArray() << true << "reine" << L{};
        QTest::newRow("missing, titles still searched") << QByteArray() << true << "produits" << L{3};
        QTest::newRow("more lines than slides") << sound + "5=reine en trop\n6=reine encore\n" << true << "reine" << L{1, 2};
        QTest::newRow("lines without =") << QByteArray("1=reine\nla reine sans numéro\n2=reine\n") << true << "reine" << L{1, 2};
        QTest::newRow("out of order, all kept") << QByteArray("3=miel\n1=reine\n4=cire\n2=reine\n") << true << "reine" << L{1, 2};
        QTest::newRow("invalid UTF-8") << QByteArray("1=reine\n2=re\xff\xfeine \xc3\n3=reine\n") << true << "reine" << L{1, 3};
        QTest::newRow("a 10 MB line") << QByteArray("1=reine\n2=") + QByteArray(10 * 1024 * 1024, 'a') + "\n3=reine\n"
                                      << true << "reine" << L{};
    }
    void load()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, problem);
        QFETCH(QString, query);
        QFETCH(QList<int>, found);
        QVERIFY(serve(file));
        auto h = fixture.openForm("[General]\r\nActiveCours=Textes\r\nRelPath=\r\n\r\n[Textes]\r\nNumRendu=3\r\nZoomPct=100\r\n");
        QVERIFY(h);
        QM_TRY_VERIFY(h->logText().contains(QStringLiteral("Index de recherche : 4 diapositives")));
        QCOMPARE(course::loadedCount(*h), 1);
        QCOMPARE(h->form->ScrollBar1->value(), 3); // the preferences read, the place kept

        const QStringList named = h->logEntries().filter(QStringLiteral("textes.txt"));
        QVERIFY2(named.size() == (problem ? 1 : 0), qPrintable(named.join(u'\n')));

        CourseSearchPanel *panel = h->form->courseSearch();
        panel->field()->setText(query);
        QCOMPARE(shownSlides(panel), found);

        // Closing writes the preferences with the course's entry intact.
        h.reset();
    }
};

QM_TEST_MAIN(TestSlideTextsLoad)
#include "tst_slidetextsload.moc"
