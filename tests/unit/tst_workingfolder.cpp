// The choice of the working folder: the folder the program was started in, or
// the per-user folder when started from the desktop menu, and an earlier
// version's files taken from the home folder into the per-user folder.
#include "QmTest.h"
#include "common/Log.h"
#include "shell/EarlierFiles.h"
#include "shell/WorkingFolder.h"

#include <QStorageInfo>
#include <QTemporaryDir>
#include <memory>

namespace {

// What an earlier version left at the top of a learner's home folder.
const QByteArray EarlierPrefs = "[General]\r\nActiveCours=Images\r\nRelPath=/modules\r\n\r\n[Images]\r\n"
                                "NumRendu=4\r\nZoomPct=120\r\ntreeview.width=300\r\n\r\n[Proxy]\r\n"
                                "ProxyHost=\r\nProxyPort=80\r\nProxyUser=\r\nProxyPassword=\r\n";
// The first line is a time stamp and nothing else. Recognition rests on that line, so the text
// after the second stamp does no harm.
const QByteArray EarlierLog = "14.12.2024, 09:05:03\r\n14.12.2024, 09:05:04  Fermeture \r\n";
// Section and first key are the expected ones; the unknown key Fond alone must be enough to reject
// the file.
const QByteArray OtherPrefs = "[General]\nActiveCours=x\nFond=sombre\n"; // another program's file of that name

// Returns a bool instead of using QVERIFY itself, so the check happens in the test function and a
// failure ends the test there. A short write counts as a failure.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

} // namespace

// The tests go from the bare rule, through enter() with real folders, to the single steps of
// taking over earlier files. enter() depends on the environment and changes the current folder,
// both shared by the whole process, so a test that calls it must put both back.
class TestWorkingFolder : public QObject {
    Q_OBJECT

    // Sets an environment variable for one test, an empty value unsetting it.
    struct EnvVar {
        QByteArray name, saved;
        // qgetenv gives an empty result for an unset variable as well, so this flag decides
        // whether the destructor restores a value or removes the variable.
        bool wasSet;
        // The base members are filled before the body changes the variable. As an empty value
        // means unset, this type cannot set a variable to an empty string.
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
        // The rule gets everything as arguments, writability included, so the rows can name
        // folders that need not exist and no disk or environment is touched.
        QTest::addColumn<bool>("switchGiven");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("perUser");
        // home is /home/anne in every row
        QTest::newRow("terminal in a course folder") << false << "/srv/cours" << true << false;
        QTest::newRow("menu: working folder is home") << false << "/home/anne" << true << true;
        // Home must be recognised as a folder, not as a piece of text, so a trailing slash makes
        // no difference.
        QTest::newRow("home written with a trailing slash") << false << "/home/anne/" << true << true;
        // Only home itself counts. A test by path prefix would wrongly send every folder below
        // home to the per-user folder.
        QTest::newRow("a folder inside home stays") << false << "/home/anne/demo" << true << false;
        QTest::newRow("folder it cannot write") << false << "/usr/share" << false << true;
        // The switch decides alone: the same folder, equally writable, stays in use in the first
        // row, where the switch is not given.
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
        // The text carries two facts that enter() picks apart: its beginning chooses the folder to
        // start in, and the ending "earlier files" puts an earlier version's files into home.
        QTest::addColumn<QString>("startIn"); // "home" or "other"
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("xdgDataHome");
        QTest::addColumn<QString>("expected"); // "other", "local" (~/.local/share/quillmere) or "xdg"
        QTest::addColumn<QStringList>("argsAfter");
        QTest::newRow("menu entry in home")
            << "home" << QStringList{"--per-user-folder"} << false << "local" << QStringList{};
        // The switch is taken out of the arguments wherever it stands, and the others keep their
        // order, so the rest of the program does not see it.
        QTest::newRow("switch kept apart from the program's own")
            << "other" << QStringList{"/test=https://a.localhost/x", "--per-user-folder", "/preprod"} << false
            << "local" << QStringList{"/test=https://a.localhost/x", "/preprod"};
        // Starting in home is enough without the switch. XDG_DATA_HOME then replaces
        // ~/.local/share as the place where the quillmere folder goes.
        QTest::newRow("home without switch, XDG_DATA_HOME set")
            << "home" << QStringList{"/dev"} << true << "xdg" << QStringList{"/dev"};
        QTest::newRow("terminal in another folder")
            << "other" << QStringList{"/dev"} << false << "other" << QStringList{"/dev"};
        QTest::newRow("menu entry in a home holding an earlier version's files")
            << "home with earlier files" << QStringList{"--per-user-folder"} << false << "local" << QStringList{};
        QTest::newRow("terminal in another folder, earlier files left in home")
            << "other, home with earlier files" << QStringList{} << false << "other" << QStringList{};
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
        // Only the two possible starting folders are made. The per-user folder and its parents,
        // xdg included, are left for enter() to create.
        QVERIFY(QDir().mkpath(home) && QDir().mkpath(other));
        const bool earlier = startIn.endsWith(QLatin1String("earlier files"));
        if (earlier)
            QVERIFY(writeFile(home + "/pref_user.ini", EarlierPrefs) && writeFile(home + "/log.txt", EarlierLog));
        EnvVar h("HOME", home);
        // An empty string makes EnvVar unset the variable, so a value from the tester's own
        // session cannot redirect the "local" rows.
        EnvVar x("XDG_DATA_HOME", xdgDataHome ? xdg : QString());
        const QString previous = QDir::currentPath();
        QDir::setCurrent(startIn.startsWith(QLatin1String("home")) ? home : other);

        QStringList adopted;
        // Works through three channels: it changes the current folder, removes the switch from
        // args and lists in adopted the files it took over. The return value is the folder now in
        // use.
        const QString used = workingfolder::enter(args, &adopted);
        const QString now = QDir::currentPath();
        // Goes back before the first comparison, because a failing QCOMPARE returns at once and
        // would leave the process inside a temporary folder that is about to be deleted.
        QDir::setCurrent(previous);

        const QString want = expected == "other" ? other
                             : expected == "xdg" ? xdg + "/quillmere"
                                                 : home + "/.local/share/quillmere";
        // The expected path is made canonical because a temporary folder may lie behind a symbolic
        // link, in which case the plain text of the paths would differ.
        QCOMPARE(used, QFileInfo(want).canonicalFilePath());
        QCOMPARE(now, used);
        QCOMPARE(args, argsAfter);
        // Whatever is left at the top of home: with "local", just the new .local, any earlier
        // files having moved out of it; with "xdg", nothing at all, as that folder lies outside
        // home.
        QStringList homeTop = expected == "local" ? QStringList{".local"} : QStringList{};
        if (earlier && expected == "other")
            homeTop = QStringList{"log.txt", "pref_user.ini"}; // not started from the menu: left alone
        QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), homeTop);
        // Qt keeps the owner's bits in 0x7000, the group's in 0x0070 and those of others in
        // 0x0007. The mask leaves out the 0x0700 bits of the current user, so the result means
        // mode 0700.
        if (expected != "other")
            QCOMPARE(int(QFileInfo(want).permissions() & 0x7077), 0x7000); // rwx for the owner alone
        const bool taken = earlier && expected != "other";
        // The order matters in this comparison: preferences first, then the log.
        QCOMPARE(adopted, taken ? QStringList({"pref_user.ini", "log.txt"}) : QStringList());
        if (taken) {
            QCOMPARE(readFile(used + "/pref_user.ini"), EarlierPrefs);
            QCOMPARE(readFile(used + "/log.txt"), EarlierLog);
            // The next start finds its own file: nothing more is taken, a newer home file is left alone.
            QVERIFY(writeFile(home + "/pref_user.ini", EarlierPrefs + "[Autre]\r\nNumRendu=2\r\n"));
            QDir::setCurrent(home);
            QStringList again{"--per-user-folder"};
            // A filler entry, so the empty list expected below shows that enter() resets the
            // caller's list even when it takes nothing.
            QStringList adoptedAgain{"unset"};
            workingfolder::enter(again, &adoptedAgain);
            QDir::setCurrent(previous);
            QCOMPARE(adoptedAgain, QStringList{});
            QCOMPARE(readFile(used + "/pref_user.ini"), EarlierPrefs);
            QVERIFY(QFileInfo::exists(home + "/pref_user.ini"));
        }
    }

    // Only files this program wrote are taken.
    void recognisesEarlierPreferences_data()
    {
        // A single line that does not fit is enough to refuse a file. Refusing is the cautious
        // side: a file wrongly taken would vanish from another program's place in home.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ours");
        QTest::newRow("as the program writes it") << EarlierPrefs << true;
        QTest::newRow("line feeds, byte-order mark") << QByteArray("\xEF\xBB\xBF[General]\nActiveCours=A\n") << true;
        // Letter case is ignored for sections and keys, as it is when the preferences are read.
        QTest::newRow("names in other letter cases")
            << QByteArray("[general]\r\nactivecours=A\r\n[A]\r\nZoompct=90\r\nTREEVIEW.WIDTH=200\r\n") << true;
        // Every line here is a known one, yet the file is refused because no ActiveCours appears
        // in it.
        QTest::newRow("no course named, proxy only") << QByteArray("[Proxy]\r\nProxyHost=p\r\n") << false;
        QTest::newRow("another program's key") << OtherPrefs << false;
        QTest::newRow("an unknown key in a course") << QByteArray("[General]\nActiveCours=A\n[A]\nColor=1\n") << false;
        QTest::newRow("a key before any section") << QByteArray("ActiveCours=A\n[General]\nActiveCours=A\n") << false;
        QTest::newRow("a line without =") << QByteArray("[General]\nActiveCours=A\nbonjour\n") << false;
        QTest::newRow("a comment") << QByteArray("; mine\n[General]\nActiveCours=A\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void recognisesEarlierPreferences()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ours);
        QCOMPARE(earlierfiles::looksLikePreferences(text), ours);
    }

    void recognisesEarlierLog_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("ours");
        QTest::newRow("as the program writes it") << EarlierLog << true;
        QTest::newRow("only its first line") << QByteArray("01.02.2025, 23:59:00\r\n") << true;
        QTest::newRow("another program's log") << QByteArray("2025-02-01 23:59:00 started\n") << false;
        // The stamp has the right form but is not alone on the first line, so the file is refused.
        // The same text is fine on a later line, as EarlierLog shows.
        QTest::newRow("a stamp followed by text") << QByteArray("01.02.2025, 23:59:00  Fermeture \r\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void recognisesEarlierLog()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, ours);
        QCOMPARE(Logger::startsLikeLog(text), ours);
    }

    // What is taken from the home folder, by what each folder holds.
    void adopt_data()
    {
        QTest::addColumn<QByteArray>("homePrefs"); // empty: none
        QTest::addColumn<QByteArray>("homeLog");
        QTest::addColumn<QByteArray>("folderPrefs");
        QTest::addColumn<QByteArray>("folderLog");
        QTest::addColumn<QStringList>("moved");
        // Differs from EarlierPrefs, so the comparison after the call shows whether the folder's
        // own file was replaced.
        const QByteArray mine = "[General]\nActiveCours=Pages\n";
        const QByteArray myLog = "17.12.2026, 08:00:00\r\n";
        QTest::newRow("both files, empty folder") << EarlierPrefs << EarlierLog << QByteArray() << QByteArray()
                                                  << QStringList{"pref_user.ini", "log.txt"};
        QTest::newRow("preferences alone") << EarlierPrefs << QByteArray() << QByteArray() << QByteArray()
                                           << QStringList{"pref_user.ini"};
        // Preferences already in the folder stop the whole move, the log included, although the
        // folder has no log of its own.
        QTest::newRow("folder has its own preferences") << EarlierPrefs << EarlierLog << mine << QByteArray()
                                                        << QStringList{};
        // A log in the folder stops only the log: the preferences still move, and the home log
        // stays where it is.
        QTest::newRow("folder has its own log, kept") << EarlierPrefs << EarlierLog << QByteArray() << myLog
                                                      << QStringList{"pref_user.ini"};
        // The log follows the preferences. When those are refused as another program's, a
        // perfectly good log stays in home too.
        QTest::newRow("another program's preferences") << OtherPrefs << EarlierLog << QByteArray() << QByteArray()
                                                       << QStringList{};
        QTest::newRow("another program's log stays") << EarlierPrefs << QByteArray("not a log\n") << QByteArray()
                                                     << QByteArray() << QStringList{"pref_user.ini"};
        QTest::newRow("a log without preferences stays") << QByteArray() << EarlierLog << QByteArray() << QByteArray()
                                                         << QStringList{};
    }
    void adopt()
    {
        QFETCH(QByteArray, homePrefs);
        QFETCH(QByteArray, homeLog);
        QFETCH(QByteArray, folderPrefs);
        QFETCH(QByteArray, folderLog);
        QFETCH(QStringList, moved);
        QTemporaryDir root;
        // The folder lies below home, as it does by default, so creating it also creates home.
        const QString home = root.filePath("home"), folder = root.filePath("home/.local/share/quillmere");
        QVERIFY(QDir().mkpath(folder));
        // Maps each path to its content before the call. Empty content means the file is not
        // created, and the checks below use the same table to tell what must be unchanged.
        const QHash<QString, QByteArray> before{{home + "/pref_user.ini", homePrefs}, {home + "/log.txt", homeLog},
                                                {folder + "/pref_user.ini", folderPrefs}, {folder + "/log.txt", folderLog}};
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (!it.value().isEmpty())
                QVERIFY(writeFile(it.key(), it.value()));

        QCOMPARE(earlierfiles::adopt(home, folder), moved);

        for (const QString &name : {QStringLiteral("pref_user.ini"), QStringLiteral("log.txt")}) {
            const QByteArray fromHome = before.value(home + u'/' + name), inFolder = before.value(folder + u'/' + name);
            // For each name there are two outcomes: moved whole, with the home copy gone, or left
            // alone on both sides. A copy in both places or a half-done move fails.
            if (moved.contains(name)) {
                QCOMPARE(readFile(folder + u'/' + name), fromHome);
                QVERIFY(!QFileInfo::exists(home + u'/' + name));
            } else {
                QCOMPARE(readFile(home + u'/' + name), fromHome.isEmpty() ? QByteArray("<none>") : fromHome);
                QCOMPARE(readFile(folder + u'/' + name), inFolder.isEmpty() ? QByteArray("<none>") : inFolder);
            }
        }
        // No working file with ".adopting" in its name may remain in the folder, whether the files
        // were taken or refused.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(".adopting"), QStringList{});
    }

    // A symbolic link in the home folder is not followed into the per-user folder.
    void adopt_leavesSymbolicLink()
    {
        QTemporaryDir root;
        const QString home = root.filePath("home"), folder = root.filePath("data");
        QVERIFY(QDir().mkpath(home) && QDir().mkpath(folder));
        // The link leads to content that would be accepted from a regular file, so the refusal can
        // only be due to the link.
        QVERIFY(writeFile(root.filePath("elsewhere.ini"), EarlierPrefs));
        QVERIFY(QFile::link(root.filePath("elsewhere.ini"), home + "/pref_user.ini"));
        QCOMPARE(earlierfiles::adopt(home, folder), QStringList{});
        QVERIFY(!QFileInfo::exists(folder + "/pref_user.ini"));
    }

    // The move never replaces a file, on one file system and across two.
    void moveWithoutReplacing_data()
    {
        QTest::addColumn<bool>("across");
        QTest::addColumn<bool>("targetExists");
        // Both cases are run in two settings because a rename cannot cross file systems: there the
        // file has to be copied and its source removed, and the promise not to replace must hold
        // on that path too.
        QTest::newRow("same file system") << false << false;
        QTest::newRow("same file system, target there") << false << true;
        QTest::newRow("across file systems") << true << false;
        QTest::newRow("across file systems, target there") << true << true;
    }
    void moveWithoutReplacing()
    {
        QFETCH(bool, across);
        QFETCH(bool, targetExists);
        QTemporaryDir source;
        std::unique_ptr<QTemporaryDir> other;
        if (across) {
            // On Linux /dev/shm is usually a file system in memory. If it is missing, or the
            // ordinary temporary folder lies on the same one, the row is skipped, since it would
            // not test a move across two.
            other = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/qm-move-XXXXXX"));
            if (!other->isValid() || QStorageInfo(other->path()) == QStorageInfo(source.path()))
                QSKIP("no second file system here (/dev/shm)");
        }
        const QString from = source.filePath("pref_user.ini");
        // On one file system the target goes into a subfolder, so that it can have the same file
        // name as the source.
        const QString to = (across ? other->path() : source.path() + "/sub") + "/pref_user.ini";
        QVERIFY(QDir().mkpath(QFileInfo(to).path()));
        QVERIFY(writeFile(from, EarlierPrefs));
        if (targetExists)
            QVERIFY(writeFile(to, "[General]\nActiveCours=Pages\n"));
        QString error;
        QCOMPARE(earlierfiles::moveWithoutReplacing(from, to, &error), !targetExists);
        QCOMPARE(readFile(to), targetExists ? QByteArray("[General]\nActiveCours=Pages\n") : EarlierPrefs);
        // The source goes away only when the move succeeded; after a refusal both files are still
        // there with their own content.
        QCOMPARE(QFileInfo::exists(from), targetExists);
        QCOMPARE(error.isEmpty(), !targetExists);
        // Exactly one file next to the target in all four rows: either the moved one or the one
        // that was there, and no partial copy.
        QCOMPARE(QDir(QFileInfo(to).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }

    void perUserFolderUnusable_staysWhereItIs() {
        QTemporaryDir root;
        const QString home = root.filePath("home");
        QVERIFY(QDir().mkpath(home));
        QFile blocker(root.filePath("xdg")); // a file where the data folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        EnvVar h("HOME", home);
        // The data folder's path is a regular file, so no quillmere folder can be created under
        // it.
        EnvVar x("XDG_DATA_HOME", blocker.fileName());
        const QString previous = QDir::currentPath();
        QDir::setCurrent(home);
        QStringList args{"--per-user-folder"};
        // Called without the second argument, since the list of adopted files is optional.
        const QString used = workingfolder::enter(args);
        QDir::setCurrent(previous);
        // A per-user folder that cannot be made is no reason to stop: the program stays in the
        // folder it was started in, here home.
        QCOMPARE(used, QFileInfo(home).canonicalFilePath());
        // The switch is removed even though it could not be followed, so later code does not come
        // across an argument it does not know.
        QVERIFY(args.isEmpty());
    }
};

QM_TEST_MAIN(TestWorkingFolder)
#include "tst_workingfolder.moc"
