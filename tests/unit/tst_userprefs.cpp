/*
 * Checks that the active course, slide, zoom, tree width and proxy settings survive being written
 * to pref_user.ini and read back, and that odd files or failed writes do no damage. A typical test
 * makes a WorkDir, may seed the ini file, then drives a UserPrefs built on a PreferenceStore and
 * compares the CourseState, the ProxyData, the returned outcome and the bytes on disk. A store
 * reads the file once and then answers from memory, so a later program run is played by building a
 * second store in the same folder. The seed file must therefore be in place before the store is
 * first used. Where a proxy password is read back or must be protected, a DataHome has to be alive
 * at the same time, because the key is found through the environment.
 */
#include "QmTest.h"
#include "WorkDir.h"

#include "common/IniFile.h"
#include "settings/PreferenceStore.h"
#include "settings/UserPrefs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>

namespace {

// The stores below are built without a path, so this must equal the name PreferenceStore picks by
// itself; with another spelling the tests would look at a file the store does not write.
const QString PrefFile = QStringLiteral("pref_user.ini");

// A fresh user data folder, so the password key of a test is its own.
class DataHome {
public:
    // Members are initialised in the order they are declared, dir_, old_, had_, and all before the
    // body runs, so the old value is captured before the variable is overwritten.
    DataHome() : old_(qgetenv("XDG_DATA_HOME")), had_(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir_.path()));
    }
    // The body runs before dir_ is destroyed, so the variable has stopped pointing at the
    // temporary folder by the time that folder is removed.
    ~DataHome()
    {
        // An absent variable has to be unset again: putting back the empty old_ would leave it
        // defined but empty, which is a different environment for the next test.
        if (had_)
            qputenv("XDG_DATA_HOME", old_);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    QString path() const { return dir_.path(); }

private:
    // Removed with its contents on destruction, so a key made under one DataHome is gone once that
    // object leaves its scope.
    QTemporaryDir dir_;
    QByteArray old_;
    // Needed beside old_ because qgetenv returns an empty array both for an unset variable and for
    // one set to nothing.
    bool had_;
};

// Writes larger than limit bytes fail with EFBIG while it lives, as on a full disk.
class FileSizeLimit {
public:
    // The signal must be ignored before the limit drops: by default SIGXFSZ ends the process, and
    // only when it is ignored does the oversized write return with EFBIG.
    explicit FileSizeLimit(rlim_t limit)
    {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // Starting from a copy keeps the hard limit as it was. Only the soft limit is lowered, and
        // an unprivileged process may raise that again up to the hard one, which the destructor
        // relies on.
        rlimit l = old_;
        l.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    // Undone in the reverse order: the limit is lifted while the signal is still ignored, so no
    // write can meet both the low limit and the default action.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// Collects what UserPrefs logs. The function from fn() captures this object's address, so a Logged
// must outlive the UserPrefs it is given to and must not be moved; declaring it first in the test
// ensures that.
struct Logged {
    QStringList lines;
    UserPrefs::LogFn fn()
    {
        // Action and detail are joined by a bar: an action without detail ends in "|", and a
        // detail without action begins with "|". The tests tell ordinary steps from failure
        // messages by that.
        return [this](const QString &action, const QString &detail) { lines << action + u'|' + detail; };
    }
};

// A file that cannot be opened reads as empty, so a check that some text is absent means something
// only once the save is known to have written the file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY leaves the enclosing function with a plain return, hence the void result. A failed open
// is recorded as a test failure, but the calling test carries on after this call.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Hidden entries are listed too, so a temporary file with a leading dot left by a failed save
// would show up; sorting by name keeps comparisons stable.
QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Sets ZoomActuel, the field save() writes out under the key ZoomPct. load() puts the value into
// the field ZoomPct instead, so the tests set one field and check the other. RelPath is left as it
// was.
void setCourse(CourseState &s, const QString &course, int slide, double zoom)
{
    s.ActiveCours = course;
    s.NumDiapo = slide;
    s.ZoomActuel = zoom;
}

ProxyData proxyOf(const QString &host, quint16 port, const QString &user, const QString &password)
{
    ProxyData p;
    p.Host = host;
    p.Port = port;
    p.UserName = user;
    p.Password = password;
    return p;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table its partner
// is run with, once per row. A WorkDir made inside the slot is thus new for every row.
class TestUserPrefs : public QObject {
    Q_OBJECT
private slots:
    void firstRun_noFile_restoresNothingAndSavesNothingWithoutCourse()
    {
        WorkDir wd;
        DataHome dh;
        PreferenceStore store;
        Logged log;
        UserPrefs prefs(store, log.fn());
        CourseState s;
        ProxyData proxy;
        s.RelPath = "";

        // An empty course name asks load() to take the course from ActiveCours in the file; a name
        // given here selects that course's section instead.
        const UserPrefs::LoadOutcome r = prefs.load(QString(), s, proxy);
        QVERIFY(!r.fileFound);
        QVERIFY(!r.treeWidth);
        QVERIFY(s.ActiveCours.isEmpty());
        // Stays at 0 because no course is restored. The fallback of 100 applies only once a course
        // is known, as the rows of readValues show.
        QCOMPARE(s.ZoomPct, 0.0);
        QCOMPARE(proxy.Port, quint16(0));
        QCOMPARE(log.lines, QStringList{"Charge les préférences utilisateur|"});

        // A course chosen but not yet active, proxy confirmed: nothing written.
        proxy = proxyOf("proxy.example", 3128, "u", "p");
        // ActiveCours is still empty, so save() stops before writing, even though the proxy data
        // is complete. It adds no log line either, hence the count of 1 below.
        const UserPrefs::SaveOutcome w = prefs.save(s, 282, proxy);
        QVERIFY(!w.attempted);
        QVERIFY(!QFile::exists(wd.file(PrefFile)));
        QCOMPARE(log.lines.size(), 1);
    }

    void save_writesKeysInOrder_andNextRunReadsThemBack()
    {
        WorkDir wd;
        DataHome dh;
        {
            // The first run lives in its own block, so the store created after it has nothing in
            // memory and must get its values from the disk.
            PreferenceStore store;
            Logged log;
            UserPrefs prefs(store, log.fn());
            CourseState s;
            setCourse(s, "Cours A", 7, 112.5);
            s.RelPath = "dossier/sous";
            const UserPrefs::SaveOutcome w = prefs.save(s, 300, proxyOf("proxy.example", 3128, "jean", "s3cr:et"));
            QVERIFY(w.attempted);
            QVERIFY(w.written);
            QVERIFY(w.messages.isEmpty());
            QCOMPARE(log.lines, QStringList{"Sauve les préférences utilisateur|"});
        }
        const QByteArray text = readFile(wd.file(PrefFile));
        QVERIFY(!text.contains("s3cr:et"));
        // Blank lines between sections are dropped by the split. What remains is 3 lines for
        // [General], 4 for [Cours A] and 5 for [Proxy], each counted with its header: 12 in all.
        QStringList lines = QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 12);
        // The protected password is checked by its prefix alone and then taken off the list, so
        // that the other 11 lines can be compared exactly, order included.
        QVERIFY(lines.last().startsWith("ProxyPassword=qmp1:"));
        lines.removeLast();
        QCOMPARE(lines, (QStringList{"[General]", "ActiveCours=Cours A", "RelPath=dossier/sous", "[Cours A]",
                                     "NumRendu=7", "ZoomPct=112.5", "treeview.width=300", "[Proxy]",
                                     "ProxyHost=proxy.example", "ProxyPort=3128", "ProxyUser=jean"}));
        // Neither a temporary file from the save nor a password key may be left beside the
        // preferences.
        QVERIFY(folderEntries(wd.path()) == QStringList{PrefFile});

        PreferenceStore store;
        Logged log;
        UserPrefs prefs(store, log.fn());
        CourseState s;
        ProxyData proxy;
        const UserPrefs::LoadOutcome r = prefs.load(QString(), s, proxy);
        QVERIFY(r.fileFound);
        QCOMPARE(s.ActiveCours, QStringLiteral("Cours A"));
        QCOMPARE(s.RelPath, QStringLiteral("dossier/sous"));
        QCOMPARE(s.NumDiapo, 7);
        QCOMPARE(s.ZoomPct, 112.5);
        QCOMPARE(r.treeWidth, std::optional<int>(300));
        QCOMPARE(proxy.Host, QStringLiteral("proxy.example"));
        QCOMPARE(proxy.Port, quint16(3128));
        QCOMPARE(proxy.UserName, QStringLiteral("jean"));
        // The password contains a colon, as the "qmp1:" prefix does, so a value cut at the wrong
        // colon would not come back whole.
        QCOMPARE(proxy.Password, QStringLiteral("s3cr:et"));
        for (const QString &l : log.lines)
            QVERIFY(!l.contains("s3cr:et"));
    }

    void zoomWrittenForm_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QString>("written");
        QTest::newRow("whole") << 120.0 << "120";
        QTest::newRow("half") << 112.5 << "112.5";
        // A zoom of 0 is written as it stands and given its meaning on reading: the row "zoom 0
        // means 100" of readValues shows it coming back as 100.
        QTest::newRow("never reported") << 0.0 << "0";
        // 100/3 has no exact decimal form. Two digits before the point and 13 after it make 15
        // significant digits, so the noise in the last bits of the double is not written.
        QTest::newRow("15 digits") << 100.0 / 3 << "33.3333333333333";
    }
    void zoomWrittenForm()
    {
        QFETCH(double, zoom);
        QFETCH(QString, written);
        WorkDir wd;
        PreferenceStore store;
        UserPrefs prefs(store, [](const QString &, const QString &) {});
        CourseState s;
        setCourse(s, "C", 1, zoom);
        QVERIFY(prefs.save(s, 282, ProxyData()).written);
        // The default "?" matches no row, so a missing key fails the comparison instead of passing
        // for some value.
        QCOMPARE(IniFile::fromText(readFile(wd.file(PrefFile))).readString("C", "ZoomPct", "?"), written);
    }

    // Slide, zoom and width belong to the section of their course, while [General] names the
    // course of the latest save. Saving the second course must leave the first one's three values
    // alone.
    void twoCourses_keepTheirOwnSections()
    {
        WorkDir wd;
        PreferenceStore store;
        UserPrefs prefs(store, [](const QString &, const QString &) {});
        CourseState s;
        ProxyData proxy;
        setCourse(s, "Premier", 12, 150);
        QVERIFY(prefs.save(s, 250, proxy).written);
        setCourse(s, "Second", 3, 90);
        QVERIFY(prefs.save(s, 400, proxy).written);

        // Differs from both saved slides, 12 and 3, so the 12 checked below can only have come
        // from the store.
        s.NumDiapo = 1;
        UserPrefs::LoadOutcome r = prefs.load("Premier", s, proxy);
        QCOMPARE(s.ActiveCours, QStringLiteral("Premier"));
        QCOMPARE(s.NumDiapo, 12);
        QCOMPARE(s.ZoomPct, 150.0);
        QCOMPARE(r.treeWidth, std::optional<int>(250));
        r = prefs.load("Second", s, proxy);
        QCOMPARE(s.NumDiapo, 3);
        QCOMPARE(s.ZoomPct, 90.0);
        QCOMPARE(r.treeWidth, std::optional<int>(400));
        // The last save named the second course.
        r = prefs.load(QString(), s, proxy);
        QCOMPARE(s.ActiveCours, QStringLiteral("Second"));
    }

    // Values not written by this program: odd spellings, other locales, junk.
    void readValues_data()
    {
        // Every row names course C as active, so a course is always restored and its defaults
        // apply: slide 1, zoom 100, width 282 and port 80 where a value is missing or unusable.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("numDiapo"); // NumDiapo was 5 before reading
        QTest::addColumn<double>("zoomPct");
        QTest::addColumn<int>("treeWidth");
        QTest::addColumn<int>("port");
        const QByteArray head = "[General]\nActiveCours=C\n";
        QTest::newRow("key spelled Zoompct") << head + "[C]\nZoompct=120\n" << 1 << 120.0 << 282 << 80;
        // The section is [c] while the active course is C, so section names are matched without
        // regard to letter case, as key names are.
        QTest::newRow("key spelled ZoomPct") << head + "[c]\nZoomPct=120\n" << 1 << 120.0 << 282 << 80;
        QTest::newRow("decimal comma") << head + "[C]\nZOOMPCT=112,5\n" << 1 << 112.5 << 282 << 80;
        QTest::newRow("decimal point") << head + "[C]\nZoomPct=112.5\n" << 1 << 112.5 << 282 << 80;
        // Zero is a number but no usable zoom. It is treated like a missing value, which matters
        // because save() writes 0 when no zoom was reported.
        QTest::newRow("zoom 0 means 100") << head + "[C]\nZoomPct=0\n" << 1 << 100.0 << 282 << 80;
        QTest::newRow("no course section") << head << 1 << 100.0 << 282 << 80;
        QTest::newRow("zoom not a number") << head + "[C]\nZoomPct=grand\n" << 1 << 100.0 << 282 << 80;
        QTest::newRow("zoom nan") << head + "[C]\nZoomPct=nan\n" << 1 << 100.0 << 282 << 80;
        // Either separator is understood alone, but a value holding both is rejected as a whole:
        // the result is 100, not 1.112 or 1112.5.
        QTest::newRow("zoom both separators") << head + "[C]\nZoomPct=1.112,5\n" << 1 << 100.0 << 282 << 80;
        QTest::newRow("slide and width") << head + "[C]\nNumRendu=42\ntreeview.width=310\n" << 42 << 100.0 << 310 << 80;
        // An empty value differs from a missing key: here the 5 already in NumDiapo survives,
        // whereas a missing NumRendu sets the slide to 1.
        QTest::newRow("empty slide keeps NumDiapo") << head + "[C]\nNumRendu=\n" << 5 << 100.0 << 282 << 80;
        QTest::newRow("slide not a number") << head + "[C]\nNumRendu=douze\n" << 1 << 100.0 << 282 << 80;
        // 99999999999 is beyond the int maximum of 2147483647. The slide falls back to 1 and does
        // not wrap round, unlike the port in the rows below.
        QTest::newRow("slide too large") << head + "[C]\nNumRendu=99999999999\n" << 1 << 100.0 << 282 << 80;
        QTest::newRow("width not a number") << head + "[C]\ntreeview.width=large\n" << 1 << 100.0 << 282 << 80;
        // A numeric port is cut to its low 16 bits: 70000 - 65536 = 4464. By the same rule 65536
        // becomes 0 and -1 becomes 65535; the default of 80 is for text that is empty or no
        // number.
        QTest::newRow("port low 16 bits") << head + "[Proxy]\nProxyPort=70000\n" << 1 << 100.0 << 282 << 4464;
        QTest::newRow("port 65536") << head + "[Proxy]\nProxyPort=65536\n" << 1 << 100.0 << 282 << 0;
        QTest::newRow("port negative") << head + "[Proxy]\nProxyPort=-1\n" << 1 << 100.0 << 282 << 65535;
        QTest::newRow("port not a number") << head + "[Proxy]\nProxyPort=http\n" << 1 << 100.0 << 282 << 80;
        QTest::newRow("port empty") << head + "[Proxy]\nProxyPort=\n" << 1 << 100.0 << 282 << 80;
        // The leading mark must not hide [General], and the carriage returns must not become part
        // of the course name or of the 9.
        QTest::newRow("CRLF and byte-order mark")
            << QByteArray("\xEF\xBB\xBF[General]\r\nActiveCours=C\r\n[C]\r\nNumRendu=9\r\n") << 9 << 100.0 << 282 << 80;
    }
    void readValues()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, numDiapo);
        QFETCH(double, zoomPct);
        QFETCH(int, treeWidth);
        QFETCH(int, port);
        WorkDir wd;
        writeFile(wd.file(PrefFile), file);
        PreferenceStore store;
        UserPrefs prefs(store, [](const QString &, const QString &) {});
        CourseState s;
        // A value no default produces, so the result shows whether the slide was read, defaulted
        // to 1 or left untouched.
        s.NumDiapo = 5;
        ProxyData proxy;
        const UserPrefs::LoadOutcome r = prefs.load(QString(), s, proxy);
        QVERIFY(r.fileFound);
        QCOMPARE(s.ActiveCours, QStringLiteral("C"));
        QCOMPARE(s.NumDiapo, numDiapo);
        QCOMPARE(s.ZoomPct, zoomPct);
        QCOMPARE(r.treeWidth, std::optional<int>(treeWidth));
        QCOMPARE(int(proxy.Port), port);
    }

    void noActiveCourse_restoresRelPathOnly_data()
    {
        // The word "erreur" stored as the course counts as no course, so both rows must end the
        // same way. Only what belongs to a course is skipped: RelPath and the proxy are still
        // restored.
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("key missing") << QByteArray("[General]\nRelPath=a/b\n");
        QTest::newRow("erreur stored") << QByteArray("[General]\nActiveCours=erreur\nRelPath=a/b\n");
    }
    void noActiveCourse_restoresRelPathOnly()
    {
        QFETCH(QByteArray, file);
        WorkDir wd;
        writeFile(wd.file(PrefFile), file + "[Proxy]\nProxyHost=h\n");
        PreferenceStore store;
        UserPrefs prefs(store, [](const QString &, const QString &) {});
        CourseState s;
        s.NumDiapo = 4;
        ProxyData proxy;
        const UserPrefs::LoadOutcome r = prefs.load(QString(), s, proxy);
        QVERIFY(r.fileFound);
        QVERIFY(s.ActiveCours.isEmpty());
        QCOMPARE(s.RelPath, QStringLiteral("a/b"));
        // Slide, zoom and tree width keep the state they had before the call; none of the course
        // defaults, such as slide 1 or zoom 100, is applied.
        QCOMPARE(s.NumDiapo, 4);
        QCOMPARE(s.ZoomPct, 0.0);
        QVERIFY(!r.treeWidth);
        QCOMPARE(proxy.Host, QStringLiteral("h"));
        QCOMPARE(proxy.Port, quint16(80));
    }

    // The store holds the whole file in memory, unknown keys and sections included, and a save
    // writes all of it back. Keys that UserPrefs has no use for therefore survive a save.
    void storeIsReadOnce_andKeepsWhatItDoesNotKnow()
    {
        WorkDir wd;
        writeFile(wd.file(PrefFile), "[General]\nActiveCours=Old\nFuture=kept\n[Autre cours]\nNumRendu=8\n"
                                     "[Inconnue]\nx=y\n");
        PreferenceStore store;
        UserPrefs prefs(store, [](const QString &, const QString &) {});
        CourseState s;
        ProxyData proxy;
        prefs.load(QString(), s, proxy);
        QCOMPARE(s.ActiveCours, QStringLiteral("Old"));

        // Changed on disk behind the store's back: the store does not look again.
        writeFile(wd.file(PrefFile), "[General]\nActiveCours=Other\n");
        prefs.load(QString(), s, proxy);
        QCOMPARE(s.ActiveCours, QStringLiteral("Old"));

        setCourse(s, "Nouveau", 2, 100);
        QVERIFY(prefs.save(s, 282, proxy).written);
        // The file on disk had been cut down to a single key by then, so finding Future, Autre
        // cours and Inconnue again shows that the save wrote the store's memory and did not merge
        // with the disk.
        const IniFile back = IniFile::fromText(readFile(wd.file(PrefFile)));
        QCOMPARE(back.readString("General", "Future", ""), QStringLiteral("kept"));
        QCOMPARE(back.readString("Autre cours", "NumRendu", ""), QStringLiteral("8"));
        QCOMPARE(back.readString("Inconnue", "x", ""), QStringLiteral("y"));
        QCOMPARE(back.readString("General", "ActiveCours", ""), QStringLiteral("Nouveau"));
    }

    void courseNamesCannotCorruptOtherSections()
    {
        WorkDir wd;
        // Each name would upset a section header if copied as it is: a closing or opening bracket
        // inside it, a line break that starts a false [Proxy] section with its own ProxyHost, a CR
        // LF pair, and an ending that looks like a new header.
        const QStringList names{"Cours ]1", "[Proxy", "x\n[Proxy]\nProxyHost=evil", "a\r\nb", "Z]\n[General"};
        {
            PreferenceStore store;
            UserPrefs prefs(store, [](const QString &, const QString &) {});
            CourseState s;
            const ProxyData proxy = proxyOf("good.proxy", 8080, "u", "");
            for (int i = 0; i < names.size(); ++i) {
                // Slide, zoom and width all depend on the index, so two names falling into one
                // section would show. The third name, i = 2, gets 12, 102 and 202.
                setCourse(s, names.at(i), 10 + i, 100 + i);
                QVERIFY(prefs.save(s, 200 + i, proxy).written);
            }
            // A plain name saved last gives ActiveCours a known final value, whatever became of
            // the awkward names before it.
            setCourse(s, "Dernier", 1, 100);
            QVERIFY(prefs.save(s, 282, proxy).written);
        }
        const IniFile file = IniFile::fromText(readFile(wd.file(PrefFile)));
        QCOMPARE(file.readString("Proxy", "ProxyHost", ""), QStringLiteral("good.proxy"));
        QCOMPARE(file.readString("General", "ActiveCours", ""), QStringLiteral("Dernier"));
        // Line counts catch what the lookups above could miss: a line smuggled in by a course name
        // would make one of these sections longer.
        QCOMPARE(file.sectionLines("Proxy").size(), 4);
        QCOMPARE(file.sectionLines("General").size(), 2);

        // A later run finds each course's own values under the name it knows.
        PreferenceStore store;
        UserPrefs prefs(store, [](const QString &, const QString &) {});
        // load() gets the raw names, so it must turn a name into a section header just as save()
        // did; a change to one side alone would lose the stored values.
        for (int i = 0; i < names.size(); ++i) {
            CourseState s;
            ProxyData proxy;
            const UserPrefs::LoadOutcome r = prefs.load(names.at(i), s, proxy);
            QCOMPARE(s.NumDiapo, 10 + i);
            QCOMPARE(s.ZoomPct, double(100 + i));
            QCOMPARE(r.treeWidth, std::optional<int>(200 + i));
            QCOMPARE(proxy.Host, QStringLiteral("good.proxy"));
        }
    }

    void activeCourseWithLineBreak_comesBackToItsSection()
    {
        WorkDir wd;
        {
            PreferenceStore store;
            UserPrefs prefs(store, [](const QString &, const QString &) {});
            CourseState s;
            // ActiveCours takes a single line, so the break is stored as a space and the name
            // comes back as "Deux lignes". The section must be found under that altered name, or
            // slide and zoom would fall to their defaults.
            setCourse(s, "Deux\nlignes", 6, 130);
            QVERIFY(prefs.save(s, 282, ProxyData()).written);
        }
        PreferenceStore store;
        UserPrefs prefs(store, [](const QString &, const QString &) {});
        CourseState s;
        ProxyData proxy;
        prefs.load(QString(), s, proxy);
        QCOMPARE(s.ActiveCours, QStringLiteral("Deux lignes"));
        QCOMPARE(s.NumDiapo, 6);
        QCOMPARE(s.ZoomPct, 130.0);
    }

    void plainPassword_isUsedThenStoredProtected()
    {
        WorkDir wd;
        DataHome dh;
        writeFile(wd.file(PrefFile), "[General]\nActiveCours=C\n[Proxy]\nProxyHost=h\nProxyPort=3128\n"
                                     "ProxyUser=u\nProxyPassword=ancien-mdp\n");
        PreferenceStore store;
        Logged log;
        UserPrefs prefs(store, log.fn());
        CourseState s;
        ProxyData proxy;
        // A stored password without the "qmp1:" prefix is taken as plain text and used as it is;
        // the next save replaces it with the protected form.
        prefs.load(QString(), s, proxy);
        QCOMPARE(proxy.Password, QStringLiteral("ancien-mdp"));

        QVERIFY(prefs.save(s, 282, proxy).written);
        const QByteArray text = readFile(wd.file(PrefFile));
        QVERIFY(!text.contains("ancien-mdp"));
        const QString stored = IniFile::fromText(text).readString("Proxy", "ProxyPassword", "");
        QVERIFY(stored.startsWith("qmp1:"));

        // An unchanged password keeps its stored text from one save to the next.
        QVERIFY(prefs.save(s, 282, proxy).written);
        QCOMPARE(IniFile::fromText(readFile(wd.file(PrefFile))).readString("Proxy", "ProxyPassword", ""), stored);

        // A new store in the same DataHome: the key made during the first save is still there, so
        // the protected text can be turned back into the password.
        PreferenceStore again;
        UserPrefs next(again, log.fn());
        ProxyData back;
        next.load(QString(), s, back);
        QCOMPARE(back.Password, QStringLiteral("ancien-mdp"));
        for (const QString &l : log.lines)
            QVERIFY(!l.contains("ancien-mdp"));
    }

    void unreadablePassword_givesEmptyLogsAndIsKept()
    {
        WorkDir wd;
        QString stored;
        {
            // Destroyed at the end of this block together with its key folder. What stays in the
            // WorkDir is a password protected by a key the second run does not have.
            DataHome other; // another user's key
            PreferenceStore store;
            UserPrefs prefs(store, [](const QString &, const QString &) {});
            CourseState s;
            setCourse(s, "C", 1, 100);
            QVERIFY(prefs.save(s, 282, proxyOf("h", 8080, "u", "secret-of-other")).written);
            stored = IniFile::fromText(readFile(wd.file(PrefFile))).readString("Proxy", "ProxyPassword", "");
        }
        DataHome mine;
        PreferenceStore store;
        Logged log;
        UserPrefs prefs(store, log.fn());
        CourseState s;
        ProxyData proxy;
        prefs.load(QString(), s, proxy);
        QVERIFY(proxy.Password.isEmpty());
        QCOMPARE(proxy.UserName, QStringLiteral("u"));
        // One line for the load itself and one for the password that could not be read. The second
        // has an empty action, so it begins with the bar.
        QCOMPARE(log.lines.size(), 2);
        QVERIFY(log.lines.at(1).startsWith("|Mot de passe du proxy ignoré : "));
        QVERIFY(!log.lines.at(1).contains("secret-of-other"));

        // Saved without a new password: the stored value stays for a key put right later.
        QVERIFY(prefs.save(s, 282, proxy).written);
        QCOMPARE(IniFile::fromText(readFile(wd.file(PrefFile))).readString("Proxy", "ProxyPassword", ""), stored);
        // A new password replaces it.
        proxy.Password = "nouveau";
        QVERIFY(prefs.save(s, 282, proxy).written);
        const QString now = IniFile::fromText(readFile(wd.file(PrefFile))).readString("Proxy", "ProxyPassword", "");
        QVERIFY(now != stored);
        QVERIFY(now.startsWith("qmp1:"));
    }

    void passwordThatCannotBeProtected_isNeverWrittenInClear()
    {
        WorkDir wd;
        DataHome dh;
        // A regular file occupies the path of the key folder, so the folder cannot be created and
        // no key can be stored.
        writeFile(dh.path() + "/quillmere", "a file where the key folder should be");
        writeFile(wd.file(PrefFile), "[General]\nActiveCours=C\n[Proxy]\nProxyPassword=plain-old\n");
        PreferenceStore store;
        Logged log;
        UserPrefs prefs(store, log.fn());
        CourseState s;
        ProxyData proxy;
        prefs.load(QString(), s, proxy);
        QCOMPARE(proxy.Password, QStringLiteral("plain-old"));

        UserPrefs::SaveOutcome w = prefs.save(s, 282, proxy);
        // Written and messages are independent: the rest of the preferences is saved although the
        // password had to be left out, and the message reports that omission alone.
        QVERIFY(w.written);
        QCOMPARE(w.messages.size(), 1);
        QVERIFY(w.messages.first().contains("mot de passe du proxy"));
        QVERIFY(!readFile(wd.file(PrefFile)).contains("plain-old"));
        QCOMPARE(proxy.Password, QStringLiteral("plain-old")); // still used in this run
        w = prefs.save(s, 282, proxy);
        QVERIFY(w.messages.isEmpty()); // told once
        for (const QString &l : log.lines)
            QVERIFY(!l.contains("plain-old"));
    }

    void saveFailsWhileWriting_oldFileWholeToldOnceRetriedLater()
    {
        WorkDir wd;
        const QByteArray old = "[General]\nActiveCours=Old\n";
        writeFile(wd.file(PrefFile), old);
        PreferenceStore store;
        Logged log;
        UserPrefs prefs(store, log.fn());
        CourseState s;
        setCourse(s, "Nouveau cours au nom assez long", 3, 100);
        UserPrefs::SaveOutcome first, second;
        {
            // 16 bytes is less than the course name alone, which has 31 characters, so no complete
            // preference file can be written while this object lives. It only affects writing; the
            // old file, already 26 bytes long, stays readable.
            FileSizeLimit full(16);
            first = prefs.save(s, 282, ProxyData());
            // Changed between the two failures: the second save must still take the new slide into
            // memory although it cannot write it, and the 4 is looked for further down.
            s.NumDiapo = 4;
            second = prefs.save(s, 282, ProxyData());
        }
        QVERIFY(first.attempted && !first.written);
        QCOMPARE(first.messages.size(), 1);
        QVERIFY(first.messages.first().contains("pref_user.ini"));
        QVERIFY(!second.written);
        QVERIFY(second.messages.isEmpty());
        // The old bytes are intact because a save does not write over the file in place; the
        // listing after it shows that the half-written replacement was removed as well.
        QCOMPARE(readFile(wd.file(PrefFile)), old);
        QCOMPARE(folderEntries(wd.path()), QStringList{PrefFile});
        QVERIFY(log.lines.at(1).startsWith("|Préférences non enregistrées"));

        // Memory kept the values; reading goes on from memory.
        CourseState r;
        ProxyData proxy;
        prefs.load("Nouveau cours au nom assez long", r, proxy);
        QCOMPARE(r.NumDiapo, 4);

        // Room again: the next save writes everything, and a new failure is told again.
        QVERIFY(prefs.save(s, 282, ProxyData()).written);
        QCOMPARE(IniFile::fromText(readFile(wd.file(PrefFile))).readString("Nouveau cours au nom assez long",
                                                                           "NumRendu", ""),
                 QStringLiteral("4"));
        FileSizeLimit full(16);
        QCOMPARE(prefs.save(s, 282, ProxyData()).messages.size(), 1);
    }

    void saveFailsAtRename_oldFileWholeNoTemporaryLeft()
    {
        WorkDir wd;
        const QByteArray old = "[General]\nActiveCours=Old\n[Old]\nNumRendu=5\n";
        writeFile(wd.file(PrefFile), old);
        PreferenceStore store;
        // Stands in for the step that puts the new file in place of the old and fails as rename()
        // does, with -1 and errno set. It must be installed before the save; the writing before
        // that step really happens, so there is a finished temporary file to clean up.
        store.setRenameStepForTest([](const char *, const char *) {
            errno = EXDEV;
            return -1;
        });
        UserPrefs prefs(store, [](const QString &, const QString &) {});
        CourseState s;
        setCourse(s, "Nouveau", 3, 100);
        const UserPrefs::SaveOutcome w = prefs.save(s, 282, ProxyData());
        QVERIFY(!w.written);
        QCOMPARE(w.messages.size(), 1);
        // The error text begins with the step that failed, which tells this case from a failure
        // while writing.
        QVERIFY(store.lastError().startsWith("replace file"));
        QCOMPARE(readFile(wd.file(PrefFile)), old);
        QCOMPARE(folderEntries(wd.path()), QStringList{PrefFile});
        QVERIFY(prefs.save(s, 282, ProxyData()).messages.isEmpty());
    }

    void singleWriteReachesTheDiskAtOnce()
    {
        WorkDir wd;
        PreferenceStore store;
        // The file is read straight after this call, with the store still alive and no separate
        // flush, so each writeString must reach the disk by itself.
        QVERIFY(store.writeString("General", "RelPath", "x"));
        QCOMPARE(IniFile::fromText(readFile(wd.file(PrefFile))).readString("General", "RelPath", ""),
                 QStringLiteral("x"));
    }

    // A U+FEFF that is not the file's very first character is a character: a line
    // "\uFEFF[General]" is no section, on the first read as on every later one, so
    // each save's course and slide are what the next start reads.
    void byteOrderMarkInsideTheFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("blank line, then the mark before [General]")
            << QByteArray("\n\xEF\xBB\xBF[General]\nActiveCours=Old\n[Old]\nNumRendu=3\n");
        // The first mark is dropped as the mark of the file. The second is kept as a character, so
        // the header it precedes is not recognised.
        QTest::newRow("file mark, then a second one")
            << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF[General]\nActiveCours=Old\n[Old]\nNumRendu=3\n");
        // The literal is split after \xBF because a hex escape takes in every hex digit that
        // follows; the A and c of ActiveCours would otherwise become part of it.
        QTest::newRow("mark before a key line first")
            << QByteArray("\n\xEF\xBB\xBF" "ActiveCours=Old\n[General]\nActiveCours=Old\n[Old]\nNumRendu=3\n");
    }
    void byteOrderMarkInsideTheFile()
    {
        QFETCH(QByteArray, file);
        DataHome home;
        WorkDir wd;
        writeFile(wd.file(PrefFile), file);
        // A comes twice, so the third pass writes into a section that already exists: its slide
        // must become 12 and not stay at the 10 of the first pass.
        const QStringList courses{"A", "B", "A", "C"};
        for (int i = 0; i < courses.size(); ++i) {
            {
                // Each pass uses two stores, one to load and save as a program run would, and one
                // afterwards to read from disk what the next start would see.
                PreferenceStore store;
                UserPrefs prefs(store, [](const QString &, const QString &) {});
                CourseState s;
                ProxyData proxy;
                prefs.load(QString(), s, proxy);
                s.ActiveCours = courses.at(i);
                s.NumDiapo = 10 + i;
                QVERIFY(prefs.save(s, 300, proxy).written);
            }
            PreferenceStore store;
            UserPrefs prefs(store, [](const QString &, const QString &) {});
            CourseState s;
            ProxyData proxy;
            prefs.load(QString(), s, proxy);
            QCOMPARE(s.ActiveCours, courses.at(i));
            QCOMPARE(s.NumDiapo, 10 + i);
        }
        // The line kept from the first file reads the same every time: one [General] section.
        const IniFile ini = IniFile::fromText(readFile(wd.file(PrefFile)));
        // Where no proper [General] exists, the first save has to add one and the later saves must
        // find that same one. Had the marked line been read differently from one run to the next,
        // a second section could appear.
        QCOMPARE(ini.sectionNames().count(QStringLiteral("General")), 1);
        // Parsing and writing again must give the same text, otherwise a file would drift a little
        // with every start.
        QCOMPARE(IniFile::fromText(ini.toText()).toText(), ini.toText());
    }
};

// Q_OBJECT in a .cpp file needs the generated moc code included in that same file, after the
// complete class.
QM_TEST_MAIN(TestUserPrefs)
#include "tst_userprefs.moc"
