// Emptying the browser-cache folder at the end of the process.
#include "QmTest.h"
#include "shell/DeleteDirContents.h"

#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>

class TestDeleteDirContents : public QObject {
    Q_OBJECT

    static void touch(const QString &path)
    {
        QFile f(path);
        // On failure QVERIFY marks the test as failed but returns from touch only; the calling
        // test goes on.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
    }

private slots:
    void emptiesFilesAndSubfolders_keepsFolder()
    {
        QTemporaryDir tmp;
        const QString cache = tmp.filePath("cef/cache");
        QVERIFY(QDir().mkpath(cache + "/a/b"));
        touch(cache + "/f.bin");
        touch(cache + "/.hidden");
        touch(cache + "/a/b/deep.txt");
        QVERIFY(DeleteDirContents(cache));
        QVERIFY(QFileInfo(cache).isDir());
        // Hidden and System are needed for a leftover dot file or broken link to be listed at all.
        QCOMPARE(QDir(cache).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void missingOrEmptyFolder_createsNothing()
    {
        QTemporaryDir tmp;
        QVERIFY(DeleteDirContents(tmp.filePath("cef/cache")));
        // The parent is checked, so creating any part of the path would be noticed.
        QVERIFY(!QFileInfo::exists(tmp.filePath("cef")));
        QVERIFY(DeleteDirContents(QString()));
    }

    void symbolicLink_removedWithoutTouchingItsTarget()
    {
        QTemporaryDir tmp;
        const QString cache = tmp.filePath("cache");
        const QString outside = tmp.filePath("outside");
        QVERIFY(QDir().mkpath(cache));
        QVERIFY(QDir().mkpath(outside));
        touch(outside + "/keep.txt");
        // The link points to a folder, so a deletion that followed it would remove keep.txt.
        QVERIFY(QFile::link(outside, cache + "/link"));
        QVERIFY(DeleteDirContents(cache));
        QVERIFY(QFileInfo::exists(outside + "/keep.txt"));
        // isSymLink looks at the link itself, whereas exists would follow it to its target.
        QVERIFY(!QFileInfo(cache + "/link").isSymLink());
    }

    void undeletableEntry_leftSilently()
    {
        // Permission bits don't stop root, so the file would be deleted and the test would fail.
        if (::geteuid() == 0)
            QSKIP("root may delete anything");
        QTemporaryDir tmp;
        const QString cache = tmp.filePath("cache");
        QVERIFY(QDir().mkpath(cache + "/locked"));
        touch(cache + "/locked/f");
        // Removing f needs write permission on its folder. Read and execute stay, so f can still
        // be found afterwards.
        QFile::setPermissions(cache + "/locked", QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        // The result is true even though an entry stays behind.
        QVERIFY(DeleteDirContents(cache));
        QVERIFY(QFileInfo::exists(cache + "/locked/f"));
        // Write permission must be back before tmp is destroyed, or the temporary folder could not
        // be removed.
        QFile::setPermissions(cache + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

QM_TEST_MAIN(TestDeleteDirContents)
#include "tst_deletedircontents.moc"
