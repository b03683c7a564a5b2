// The window's paint held while a slide loads: held paints are never lost.
// They come when the course browser's load ends, or after the hold's limit
// when the load does not end; without a slide navigation nothing is held.
#include "EventLoopWait.h"
#include "QmTest.h"
#include "browser/TChromium.h"
#include "viewer/SlidePaintHold.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
class CountingLabel : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

// Runs every event already queued, as the main loop does between two engine tasks.
void runQueuedEvents()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}
} // namespace

class TestSlidePaintHold : public QObject {
    Q_OBJECT

private slots:
    void heldPaintComes_data()
    {
        QTest::addColumn<bool>("navigation");
        QTest::addColumn<bool>("loadEnds");
        QTest::addColumn<bool>("paintedAtOnce");
        QTest::newRow("no slide navigation: painted at once") << false << false << true;
        QTest::newRow("slide loaded: painted when the load ends") << true << true << false;
        QTest::newRow("load never ends: painted after the limit") << true << false << false;
    }
    void heldPaintComes()
    {
        QFETCH(bool, navigation);
        QFETCH(bool, loadEnds);
        QFETCH(bool, paintedAtOnce);
        QWidget window;
        auto *counter = new CountingLabel;
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(counter);
        window.resize(300, 200);
        TChromium browser;
        auto *hold = new SlidePaintHold(&window, &browser);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(qmtest::waitUntil([&] { return counter->paints > 0; }, 5000));
        runQueuedEvents();

        const int before = counter->paints;
        if (navigation)
            hold->navigationStarted();
        counter->update(); // the new slide's counter
        runQueuedEvents();
        QCOMPARE(counter->paints > before, paintedAtOnce);
        if (paintedAtOnce)
            return;
        if (loadEnds) {
            emit browser.loadEnded();
            runQueuedEvents();
            QVERIFY(counter->paints > before);
        } else {
            // The limit's timer brings the paint; waited for, never timed.
            QVERIFY(qmtest::waitUntil([&] { return counter->paints > before; }, 10000));
        }
    }
};

QTEST_MAIN(TestSlidePaintHold)
#include "tst_slidepainthold.moc"
