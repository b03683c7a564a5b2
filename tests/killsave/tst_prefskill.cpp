// Killed in the middle of saving the preferences, at random points, again and
// again: after every kill pref_user.ini reads back as one complete step that
// was saved, never a partial, mixed or empty file, and never an older step.
#include "QmTest.h"
#include "SavedState.h"

#include "common/IniFile.h"
#include "settings/PreferenceStore.h"
#include "viewer/ProgressPrefs.h"
#include "settings/UserPrefs.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

class TestPrefsKill : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString dataHome() const { return dir_.filePath(QStringLiteral("data")); }
    QString folder_; // this row's working folder
    bool progressOnly_ = false;

    // The step the file holds, after checking that every value belongs to it; -1 when it does not.
    int stepInFile(QString &why) const
    {
        const QString file = QDir(folder_).filePath(QStringLiteral("pref_user.ini"));
        PreferenceStore store(file);
        UserPrefs prefs(store, [](const QString &, const QString &) {},
                        SecretProtection(dataHome() + QStringLiteral("/quillmere/secret.key")));
        CourseState got;
        ProxyData proxy;
        const UserPrefs::LoadOutcome loaded = prefs.load(QString(), got, proxy);
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^/dossier/(\\d+)$")).match(got.RelPath);
        if (!loaded.fileFound || !m.hasMatch()) {
            why = QStringLiteral("no step in the file: ") + QString::fromUtf8(store.text());
            return -1;
        }
        const int n = m.captured(1).toInt();
        CourseState want;
        ProxyData wantProxy;
        int wantWidth = 0;
        killsave::stateAt(n, want, wantProxy, wantWidth);
        if (got.ActiveCours != want.ActiveCours || got.NumDiapo != want.NumDiapo || got.ZoomPct != want.ZoomActuel)
        {
            why = QStringLiteral("step %1's place mixed with another: ").arg(n) + QString::fromUtf8(store.text());
            return -1;
        }
        // Writing only the place and the slides read leaves the rest as first saved.
        if (progressOnly_)
            killsave::stateAt(0, want, wantProxy, wantWidth);
        if (loaded.treeWidth != std::optional<int>(wantWidth) || proxy.Host != wantProxy.Host ||
            proxy.Port != wantProxy.Port || proxy.UserName != wantProxy.UserName ||
            proxy.Password != wantProxy.Password) {
            why = QStringLiteral("step %1 mixed with another: ").arg(n) + QString::fromUtf8(store.text());
            return -1;
        }
        // The slides read are those of this step, or of the one before when
        // the kill fell between the step's two writes; never older, never mixed.
        const progress::Record read = ProgressPrefs(store).read(killsave::Course);
        bool progressOk = false;
        const int oldest = progressOnly_ ? n : n - 1;
        for (int m = n; m >= oldest; --m) {
            const progress::Record want = killsave::progressAt(m);
            if (m >= 0 && read.seen == want.seen && read.total == want.total && read.lastChange == want.lastChange)
                progressOk = true;
        }
        if (!progressOk) {
            why = QStringLiteral("slides read of step %1 lost or mixed: ").arg(n) + QString::fromUtf8(store.text());
            return -1;
        }
        return n;
    }

private slots:
    void killedWhileSaving_leavesOneCompleteStep_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("every preference, then the place and slides read") << QStringLiteral("all");
        // As while the learner reads: only the place and the slides read, a second apart.
        QTest::newRow("the place and slides read alone") << QStringLiteral("progress");
    }
    void killedWhileSaving_leavesOneCompleteStep()
    {
        QFETCH(QString, mode);
        progressOnly_ = mode == QLatin1String("progress");
        folder_ = dir_.filePath(mode);
        QVERIFY(QDir().mkpath(folder_));
        QVERIFY(dir_.isValid());
        QVERIFY(QDir().mkpath(dataHome()));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());

        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("random seed %u", seed);
        QRandomGenerator random(seed);
        int lastStep = -1;
        int kills = 0;
        for (int round = 0; round < 100; ++round) {
            QProcess saver;
            saver.setProcessEnvironment(env);
            saver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            saver.start(QStringLiteral(QM_PREFS_SAVER), {folder_, QString::number(lastStep + 1), mode});
            QVERIFY2(saver.waitForStarted(), qPrintable(saver.errorString()));
            while (!saver.canReadLine() && saver.state() == QProcess::Running)
                saver.waitForReadyRead(1000);
            QCOMPARE(saver.readLine().trimmed(), QByteArray("ready"));
            // Up to a few saves' time, so the kill lands anywhere within one.
            QThread::usleep(random.bounded(20000));
            QCOMPARE(::kill(pid_t(saver.processId()), SIGKILL), 0);
            QVERIFY(saver.waitForFinished());
            QCOMPARE(saver.exitStatus(), QProcess::CrashExit);
            ++kills;

            QString why;
            const int step = stepInFile(why);
            QVERIFY2(step >= 0, qPrintable(QStringLiteral("after kill %1: ").arg(kills) + why));
            QVERIFY2(step >= lastStep + 1, qPrintable(QStringLiteral("step %1 after step %2").arg(step).arg(lastStep)));
            lastStep = step;
        }
        // Temporary files left behind show kills that landed while a save was being written.
        const int caughtWriting = QDir(folder_).entryList({QStringLiteral(".pref_user.ini.tmp-*")}, QDir::Files | QDir::Hidden).size();
        qInfo("%d kills, last step %d, %d of them while the new file was being written", kills, lastStep, caughtWriting);
        // Otherwise every kill fell between two saves, and the file was never put to the test.
        QVERIFY2(caughtWriting > 0, "no kill landed while a save was being written");
    }
};

QM_TEST_MAIN(TestPrefsKill)
#include "tst_prefskill.moc"
