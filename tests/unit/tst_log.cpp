// The log file: line format, starting afresh, appending, failures.
#include "QmTest.h"
#include "WorkDir.h"
#include "common/Errors.h"
#include "common/Log.h"

#include <QFile>

// formatLine is checked with a fixed time; the other tests write a real log.txt. The Logger is
// given no path and is expected to use the WorkDir, so that has to be created first.
class TestLog : public QObject {
    Q_OBJECT

    static QByteArray read(const QString &path)
    {
        // Opened without the Text flag, so that CRLF line ends and a possible byte order mark
        // reach the checks unchanged.
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

private slots:
    void formatLine_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QByteArray>("line");
        // The space after the action is written even when there is no detail; without an action
        // there is no such space.
        QTest::newRow("action, no detail") << "Fermeture" << "" << QByteArray("14.12.2024, 09:05:03  Fermeture \r\n");
        QTest::newRow("no action") << "" << "Le cours est chargé"
                                   << QByteArray("14.12.2024, 09:05:03  Le cours est charg\xC3\xA9\r\n");
        QTest::newRow("both") << "Parametre" << "1: /dev" << QByteArray("14.12.2024, 09:05:03  Parametre 1: /dev\r\n");
        QTest::newRow("neither") << "" << "" << QByteArray("14.12.2024, 09:05:03  \r\n");
    }
    void formatLine()
    {
        QFETCH(QString, action);
        QFETCH(QString, detail);
        QFETCH(QByteArray, line);
        // Single-digit parts show the padding: 9, 5 and 3 become 09:05:03.
        const QDateTime when(QDate(2024, 12, 14), QTime(9, 5, 3));
        QCOMPARE(Logger::formatLine(when, action, detail), line);
    }

    void startThenEvents_startAfreshAndAppend()
    {
        WorkDir dir;
        QFile old(dir.file("log.txt"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier run\r\n");
        old.close();

        Logger log;
        QStringList status;
        log.setStatusSink([&](const QString &s) { status << s; });
        log.LogStart();
        log.LogEvent("Fermeture", "");
        log.LogEvent("", "détail");
        const QByteArray text = read(dir.file("log.txt"));
        QVERIFY(!text.startsWith("\xEF\xBB\xBF"));
        // Splitting at the line feed leaves the carriage return on each piece, which is why the
        // checks below expect it.
        const QList<QByteArray> lines = text.split('\n');
        QCOMPARE(lines.size(), 4); // three lines and the empty piece after the last CRLF
        // The start line is the date and time alone, without the two spaces that events have.
        QVERIFY(QRegularExpression("^\\d\\d\\.\\d\\d\\.\\d{4}, \\d\\d:\\d\\d:\\d\\d\\r$").match(QString(lines[0])).hasMatch());
        QVERIFY(lines[1].endsWith("  Fermeture \r"));
        QVERIFY(lines[2].endsWith("  d\xC3\xA9tail\r"));
        QVERIFY(!text.contains("earlier run"));
        // The status line receives the action only, and an event without one sends an empty
        // string. LogStart sends nothing.
        QCOMPARE(status, QStringList({"Fermeture", ""}));
        QCOMPARE(log.filePath(), dir.file("log.txt"));
    }

    void unwritableLog_raisesInOutErrorAfterStatus()
    {
        WorkDir dir;
        // A folder cannot be opened for writing by any user, root included, so the failure is
        // certain.
        QVERIFY(QDir(dir.path()).mkdir("log.txt")); // a folder where the file should be
        Logger log;
        QString status;
        log.setStatusSink([&](const QString &s) { status = s; });
        QVERIFY_THROWS_EXCEPTION(EInOutError, log.LogEvent("Fermeture", ""));
        // The status is sent before the file is written, so the user still sees the action when
        // logging fails.
        QCOMPARE(status, QString("Fermeture"));
        QVERIFY_THROWS_EXCEPTION(EInOutError, log.LogStart());
    }
};

QM_TEST_MAIN(TestLog)
#include "tst_log.moc"
