// The deployment settings file: location, keys, defaults and bad values.
#include "QmTest.h"
#include "common/DeploymentSettings.h"

#include <QFile>
#include <QTemporaryDir>

// Most tests here write a small settings file, load it and compare the resulting fields with what
// the text should give. They share the folder tmp and the process-wide variable QUILLMERE_CONFIG,
// so a test that changes file permissions or the variable has to put them back before the next one
// runs.
class TestDeploymentSettings : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

    // The same file is overwritten at each call, so a returned path always leads to the latest
    // text: load it before writing again. The QFile closes when it goes out of scope, which puts
    // the bytes on disk before the caller loads them.
    QString write(const QByteArray &text)
    {
        const QString path = tmp.filePath("quillmere.conf");
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        return path;
    }

private slots:
    void missingFile_givesDefaults()
    {
        // none.conf is never created. A missing file is not counted among the problems;
        // missingNotice() tells of it instead.
        const DeploymentSettings s = DeploymentSettings::load(tmp.filePath("none.conf"));
        QVERIFY(s.problems.isEmpty());
        QVERIFY(s.User.isEmpty());
        QCOMPARE(s.DevBase, QString("http://localhost/elearning"));
        QCOMPARE(s.CourseLoadDelayMs, 5000);
        QCOMPARE(s.HttpConnectTimeoutS, 8);
        QCOMPARE(s.HttpTimeoutS, 60);
    }

    void goodFile_readsEveryKeyWithoutRegardToCase()
    {
        const QString ca = tmp.filePath("ca.pem");
        // The certificate file only has to exist for CaFile to be accepted, so it is left empty.
        // The temporary QFile closes it at the end of the statement.
        QFile(ca).open(QIODevice::WriteOnly);
        // The text puts several tolerances into one file: a UTF-8 byte order mark right before the
        // first section, CRLF line ends, and section and key names in varying case. A reader that
        // kept the mark would not recognise [server] and would lose every key under it.
        const QString path = write("\xEF\xBB\xBF[server]\r\nuser=0123456789abcdef0123456789ABCDEF\r\n"
                                   "PASSWORD=00000000000000000000000000000000\r\nHost=11111111111111111111111111111111\r\n"
                                   "Domain=22222222222222222222222222222222\r\nKey=33333333333333333333333333333333\r\n"
                                   "PreprodBase=http://pre.example/base\r\nDevBase=http://127.0.0.1/dev\r\nCaFile=ca.pem\r\n"
                                   "[UPDATE]\r\nVersionListUrl=https://dl.example/versions.txt\r\nDownloadSite=https://dl.example\r\n"
                                   "[Links]\r\nCertificationSiteUrl=https://cert.example\r\nPublisherAddress=www.example\r\n"
                                   "[Timing]\r\nCourseLoadDelayMs=250\r\nHttpConnectTimeoutS=3\r\nHttpTimeoutS=9\r\n");
        const DeploymentSettings s = DeploymentSettings::load(path);
        QCOMPARE(s.problems, QStringList());
        // Hex values come back in upper case: the file has lower-case letters in the first half of
        // User, the field has none.
        QCOMPARE(s.User, QString("0123456789ABCDEF0123456789ABCDEF"));
        QCOMPARE(s.Key, QString("33333333333333333333333333333333"));
        QCOMPARE(s.PreprodBase, QString("http://pre.example/base"));
        QCOMPARE(s.DevBase, QString("http://127.0.0.1/dev"));
        QCOMPARE(s.CaFile, ca); // relative to the settings file
        QCOMPARE(s.VersionListUrl, QString("https://dl.example/versions.txt"));
        QCOMPARE(s.CertificationSiteUrl, QString("https://cert.example"));
        QCOMPARE(s.PublisherAddress, QString("www.example"));
        QCOMPARE(s.CourseLoadDelayMs, 250);
        QCOMPARE(s.HttpConnectTimeoutS, 3);
        QCOMPARE(s.HttpTimeoutS, 9);
    }

    void badValues_reportedOnceEachAndIgnored_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("key");
        // Each row spoils a single key, because the test below expects exactly one problem. Hex
        // values must have 32 digits, so 3 are too few and 33 too many.
        QTest::newRow("short hex") << QByteArray("[Server]\nUser=ABC\n") << "User";
        QTest::newRow("33 digits") << QByteArray("[Server]\nKey=333333333333333333333333333333333\n") << "Key";
        QTest::newRow("not hex") << QByteArray("[Server]\nHost=ZZ111111111111111111111111111111\n") << "Host";
        QTest::newRow("delay not a number") << QByteArray("[Timing]\nCourseLoadDelayMs=soon\n") << "CourseLoadDelayMs";
        // -1 is a whole number, so being numeric is not enough: a time-out must not be negative
        // either.
        QTest::newRow("negative time-out") << QByteArray("[Timing]\nHttpTimeoutS=-1\n") << "HttpTimeoutS";
        QTest::newRow("missing CA file") << QByteArray("[Server]\nCaFile=/nowhere/ca.pem\n") << "CaFile";
        QTest::newRow("unknown render path") << QByteArray("[Display]\nRenderPath=opengl\n") << "RenderPath";
    }
    void badValues_reportedOnceEachAndIgnored()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, key);
        const DeploymentSettings s = DeploymentSettings::load(write(text));
        QCOMPARE(s.problems.size(), 1);
        // The message must name both the key and the file, so that whoever reads it knows what to
        // correct and where. sourcePath is therefore filled in even when a value in the file is
        // bad.
        QVERIFY2(s.problems.first().contains(key) && s.problems.first().contains(s.sourcePath), qPrintable(s.problems.first()));
        // A refused value leaves its field at the default: HttpTimeoutS=-1 still gives 60, and a
        // CaFile that does not exist gives an empty path, not the one written.
        QVERIFY(s.User.isEmpty() && s.Key.isEmpty() && s.Host.isEmpty() && s.CaFile.isEmpty());
        QCOMPARE(s.CourseLoadDelayMs, 5000);
        QCOMPARE(s.HttpTimeoutS, 60);
        QCOMPARE(s.RenderPath, RenderPathSetting::Auto);
    }

    void renderPath_readsTheThreeValues_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The enum travels as an int, so the test data does not depend on its being registered as
        // a metatype.
        QTest::addColumn<int>("expected");
        QTest::newRow("absent") << QByteArray("[Timing]\nHttpTimeoutS=9\n") << int(RenderPathSetting::Auto);
        // A key with nothing after the equals sign counts as absent: it gives Auto and no problem.
        QTest::newRow("empty") << QByteArray("[Display]\nRenderPath=\n") << int(RenderPathSetting::Auto);
        QTest::newRow("auto") << QByteArray("[Display]\nRenderPath=auto\n") << int(RenderPathSetting::Auto);
        QTest::newRow("software") << QByteArray("[display]\nrenderpath=Software\n") << int(RenderPathSetting::Software);
        // Spaces around the value are dropped and its case is ignored, so " GPU " reads as Gpu.
        QTest::newRow("gpu") << QByteArray("[Display]\nRenderPath= GPU \n") << int(RenderPathSetting::Gpu);
    }
    void renderPath_readsTheThreeValues()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, expected);
        const DeploymentSettings s = DeploymentSettings::load(write(text));
        QCOMPARE(s.problems, QStringList());
        QCOMPARE(int(s.RenderPath), expected);
    }

    // No file, or one that cannot be read: empty values, and one clear notice
    // that names where the program looked and the example file.
    void missingOrUnreadable_givesANotice_data()
    {
        QTest::addColumn<QString>("what"); // "absent", "folder", "present"
        QTest::addColumn<bool>("viaEnvironment");
        QTest::addColumn<QStringList>("noticeHas");
        // Pieces of the French notice expected when no file is found: the three places searched,
        // the example file and the consequence for the user. The first two rows each add the piece
        // that tells whether the variable was set.
        const QStringList places{"QUILLMERE_CONFIG", "à côté du programme", "/etc/quillmere/quillmere.conf",
                                 "quillmere.conf.example", "la liste des cours reste vide"};
        QTest::newRow("nowhere, variable unset") << "absent" << false << (QStringList(places) << "non définie");
        QTest::newRow("variable names a missing file")
            << "absent" << true << (QStringList(places) << "absent.conf (fichier absent)");
        QTest::newRow("variable names a folder")
            << "folder" << true
            << QStringList{"ne peuvent pas être lus", "c'est un dossier", "quillmere.conf.example"};
        QTest::newRow("file without read permission")
            << "no-read" << true << QStringList{"ne peuvent pas être lus", "lecture non autorisée", "quillmere.conf.example"};
        QTest::newRow("file read") << "present" << true << QStringList();
    }
    void missingOrUnreadable_givesANotice()
    {
        QFETCH(QString, what);
        QFETCH(bool, viaEnvironment);
        QFETCH(QStringList, noticeHas);
        // "no-read" and "present" both fall through to write(); absent.conf is never created, and
        // the folder case uses the temporary folder itself.
        const QString path = what == "absent" ? tmp.filePath("absent.conf")
                             : what == "folder" ? tmp.path()
                                                : write("[Update]\nDownloadSite=https://dl.example\n");
        if (what == "no-read") {
            QFile::setPermissions(path, QFile::WriteOwner);
            // Permissions do not bind root, so the open is tried for real and the row is skipped
            // where it succeeds.
            if (QFile(path).open(QIODevice::ReadOnly))
                QSKIP("this user reads every file (root): no permission to take away");
        }
        if (viaEnvironment)
            qputenv("QUILLMERE_CONFIG", path.toUtf8());
        const DeploymentSettings s = viaEnvironment ? DeploymentSettings::loadDefault() : DeploymentSettings::load(path);
        // The notice is taken while the variable is still set, since its text depends on whether
        // the variable is defined.
        const QString notice = s.missingNotice();
        // Cleared before any check: a failing QVERIFY2 or QCOMPARE returns from the function at
        // once and would leave the variable set for later tests.
        qunsetenv("QUILLMERE_CONFIG");
        for (const QString &part : noticeHas)
            QVERIFY2(notice.contains(part), qPrintable(part + " not in:\n" + notice));
        // The loop above passes trivially for an empty list, so this makes sure that a file that
        // was read gives no notice at all.
        QCOMPARE(notice.isEmpty(), noticeHas.isEmpty());
        if (what == "no-read")
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        // sourcePath is set only when a file was really read, so it stays empty for a missing
        // file, a folder or a forbidden one.
        QCOMPARE(s.sourcePath.isEmpty(), what != "present");
        QVERIFY(s.User.isEmpty() && s.Host.isEmpty() && s.problems.isEmpty());
    }

    void locate_prefersEnvironment()
    {
        qputenv("QUILLMERE_CONFIG", "/some/where.conf");
        // No file exists at this path as far as the test arranges it: the variable's value is
        // returned as it stands.
        QCOMPARE(DeploymentSettings::locate(), QString("/some/where.conf"));
        qunsetenv("QUILLMERE_CONFIG");
        QCOMPARE(DeploymentSettings::locate(), QString("/etc/quillmere/quillmere.conf"));
    }
};

QM_TEST_MAIN(TestDeploymentSettings)
#include "tst_deploymentsettings.moc"
