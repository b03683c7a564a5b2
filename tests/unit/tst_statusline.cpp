// The status line's one owner: whatever the writers and their pace, the line
// ends with the latest update in the order the updates came; a paced loading
// text overtaken by another write is never applied afterwards.
#include "EventLoopWait.h"
#include "QmTest.h"
#include "shell/StatusLine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

class TestStatusLine : public QObject {
    Q_OBJECT

private slots:
    void latestUpdateWins_data()
    {
        // Each update: "L:text" a loading text, "S:text" a text shown now, "P:text" shown and painted now.
        QTest::addColumn<QStringList>("updates");
        QTest::addColumn<QString>("atOnce");   // the line right after the last update
        QTest::addColumn<QString>("expected"); // the line once every interval has ended
        QTest::newRow("loading, then a download finishes")
            << QStringList{"L:Charge... 40%", "S:/d/Guide.pdf Terminé"} << "/d/Guide.pdf Terminé"
            << "/d/Guide.pdf Terminé";
        QTest::newRow("loading, then a log line")
            << QStringList{"L:Charge... 40%", "P:Charge le cours "} << "Charge le cours " << "Charge le cours ";
        QTest::newRow("a download's text, then a load")
            << QStringList{"S:/d/Guide.pdf : 50%", "L:Charge... 10%"} << "/d/Guide.pdf : 50%" << "Charge... 10%";
        QTest::newRow("loading, a download's text, loading again")
            << QStringList{"L:Charge... 10%", "S:/d/a.pdf : 5%", "L:"} << "/d/a.pdf : 5%" << "";
        QTest::newRow("loading texts: the newest") << QStringList{"L:Charge... 10%", "L:Charge... 80%"} << ""
                                                   << "Charge... 80%";
    }

    void latestUpdateWins()
    {
        QFETCH(QStringList, updates);
        QFETCH(QString, atOnce);
        QFETCH(QString, expected);
        QWidget strip;
        auto *label = new QLabel(&strip);
        auto *cancel = new QPushButton(QStringLiteral("X"), &strip);
        auto *layout = new QHBoxLayout(&strip);
        layout->addWidget(label);
        layout->addWidget(cancel);
        StatusLine *line = new StatusLine(label, cancel);
        strip.show();
        for (const QString &update : updates) {
            const QString text = update.mid(2);
            if (update.startsWith(QLatin1String("L:")))
                line->reportLoading(text);
            else if (update.startsWith(QLatin1String("S:")))
                line->show(text);
            else
                line->showAndPaint(text);
        }
        QCOMPARE(line->text(), atOnce);
        // Well past the pacing: a loading text still waiting has been applied, an overtaken one never.
        qmtest::pause(5 * StatusLine::kLoadingIntervalMs);
        QCOMPARE(line->text(), expected);
        QCOMPARE(label->text(), expected);
    }
};

QM_TEST_MAIN(TestStatusLine)
#include "tst_statusline.moc"
