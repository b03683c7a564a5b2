// The choice of the working folder: the folder the program was started in, or
// the per-user folder when started from the desktop menu.
#include "QmTest.h"
#include "shell/WorkingFolder.h"

#include <QTemporaryDir>

class TestWorkingFolder : public QObject {
    Q_OBJECT

    // Sets an environment variable for one test, an empty value unsetting it.
    struct EnvVar {
        QByteArray name, saved;
        bool wasSet;
        EnvVar(const char *n, const QString &value)
            : name(n), saved(qgetenv(n)), wasSet(qEnvironmentVariableIsSet(n)) {
            if (value.isEmpty())
                qunsetenv(n);
            else
                qputenv(n, value.toUtf8());
        }
        ~EnvVar() {
            if (wasSet)
                qputenv(name.constData(), saved);
            else
                qunsetenv(name.constData());
        }
    };

private slots:
    void rule_data() {
        QTest::addColumn<bool>("switchGiven");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("perUser");
        // home is /home/anne in every row
        QTest::newRow("terminal in a course folder") << false << "/srv/cours" << true << false;
        QTest::newRow("menu: working folder is home") << false << "/home/anne" << true << true;
        QTest::newRow("home written with a trailing slash") << false << "/home/anne/" << true << true;
        QTest::newRow("a folder inside home stays") << false << "/home/anne/demo" << true << false;
        QTest::newRow("folder it cannot write") << false << "/usr/share" << false << true;
        QTest::newRow("the desktop entry's switch") << true << "/srv/cours" << true << true;
    }
    void rule() {
        QFETCH(bool, switchGiven);
        QFETCH(QString, current);
        QFETCH(bool, writable);
        QFETCH(bool, perUser);
        QCOMPARE(workingfolder::wantsPerUserFolder(switchGiven, current, "/home/anne", writable), perUser);
    }

    // The real process: arguments, environment, folders on disk.
    void enter_data() {
        QTest::addColumn<QString>("startIn"); // "home" or "other"
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("xdgDataHome");
        QTest::addColumn<QString>("expected"); // "other", "local" (~/.local/share/quillmere) or "xdg"
        QTest::addColumn<QStringList>("argsAfter");
        QTest::newRow("menu entry in home")
            << "home" << QStringList{"--per-user-folder"} << false << "local" << QStringList{};
        QTest::newRow("switch kept apart from the program's own")
            << "other" << QStringList{"/test=https://a.localhost/x", "--per-user-folder", "/preprod"} << false
            << "local" << QStringList{"/test=https://a.localhost/x", "/preprod"};
        QTest::newRow("home without switch, XDG_DATA_HOME set")
            << "home" << QStringList{"/dev"} << true << "xdg" << QStringList{"/dev"};
        QTest::newRow("terminal in another folder")
            << "other" << QStringList{"/dev"} << false << "other" << QStringList{"/dev"};
    }
    void enter() {
        QFETCH(QString, startIn);
        QFETCH(QStringList, args);
        QFETCH(bool, xdgDataHome);
        QFETCH(QString, expected);
        QFETCH(QStringList, argsAfter);
        QTemporaryDir root;
        const QString home = root.filePath("home"), other = root.filePath("cours"),
                      xdg = root.filePath("xdg");
        QVERIFY(QDir().mkpath(home) && QDir().mkpath(other));
        EnvVar h("HOME", home);
        EnvVar x("XDG_DATA_HOME", xdgDataHome ? xdg : QString());
        const QString previous = QDir::currentPath();
        QDir::setCurrent(startIn == "home" ? home : other);

        const QString used = workingfolder::enter(args);
        const QString now = QDir::currentPath();
        QDir::setCurrent(previous);

        const QString want = expected == "other" ? other
                             : expected == "xdg" ? xdg + "/quillmere"
                                                 : home + "/.local/share/quillmere";
        QCOMPARE(used, QFileInfo(want).canonicalFilePath());
        QCOMPARE(now, used);
        QCOMPARE(args, argsAfter);
        QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList(expected == "local" ? QStringList{".local"} : QStringList{}));
        if (expected != "other")
            QCOMPARE(int(QFileInfo(want).permissions() & 0x7077), 0x7000); // rwx for the owner alone
    }

    void perUserFolderUnusable_staysWhereItIs() {
        QTemporaryDir root;
        const QString home = root.filePath("home");
        QVERIFY(QDir().mkpath(home));
        QFile blocker(root.filePath("xdg")); // a file where the data folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        EnvVar h("HOME", home);
        EnvVar x("XDG_DATA_HOME", blocker.fileName());
        const QString previous = QDir::currentPath();
        QDir::setCurrent(home);
        QStringList args{"--per-user-folder"};
        const QString used = workingfolder::enter(args);
        QDir::setCurrent(previous);
        QCOMPARE(used, QFileInfo(home).canonicalFilePath());
        QVERIFY(args.isEmpty());
    }
};

QM_TEST_MAIN(TestWorkingFolder)
#include "tst_workingfolder.moc"
