// The user preference file (pref_user.ini), whatever it holds when the program
// starts: read it, save the learner's state, start again and read it:
//   - what was saved is what is read (course, slide, zoom, tree width, proxy);
//   - the file written reads the same on every pass.
#include "FuzzCheck.h"

#include "common/IniFile.h"
#include "settings/PreferenceStore.h"
#include "settings/UserPrefs.h"

#include <QDir>
#include <QFile>

namespace {

struct Loaded {
    CourseState state;
    ProxyData proxy;
    UserPrefs::LoadOutcome outcome;
};

void load(const QString &path, const SecretProtection &protection, Loaded &l)
{
    PreferenceStore store(path);
    UserPrefs prefs(store, [](const QString &, const QString &) {}, protection);
    l.outcome = prefs.load(QString(), l.state, l.proxy);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const SecretProtection protection(fuzz::scratchFolder() + QStringLiteral("/secret.key"));
    const QByteArray input = fuzz::bytes(data, size);
    const QString path = fuzz::scratchFolder() + QStringLiteral("/pref_user.ini");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(input);
    }
    // Numbers taken from the input, as a learner's session would change them.
    const uint hash = qHash(input);
    const int slide = int(hash % 5000);
    const double zoom = 25 + (hash % 2000) / 8.0;
    const int width = int(hash % 1500);

    ProxyData saved;
    QString course;
    {
        PreferenceStore store(path);
        UserPrefs prefs(store, [](const QString &, const QString &) {}, protection);
        CourseState state;
        prefs.load(QString(), state, saved);
        if (state.ActiveCours.isEmpty())
            state.ActiveCours = QStringLiteral("Cours");
        course = state.ActiveCours;
        state.NumDiapo = slide;
        state.ZoomActuel = zoom;
        const UserPrefs::SaveOutcome out = prefs.save(state, width, saved);
        FUZZ_CHECK(out.written, store.lastError());
    }

    Loaded back;
    load(path, protection, back);
    const QString detail = fuzz::shown(course);
    FUZZ_CHECK(back.outcome.fileFound, detail);
    FUZZ_CHECK(back.state.ActiveCours == course, detail + QStringLiteral(" read as ") + fuzz::shown(back.state.ActiveCours));
    FUZZ_CHECK(back.state.NumDiapo == slide, detail + u' ' + QString::number(back.state.NumDiapo));
    FUZZ_CHECK(back.state.ZoomPct == zoom, detail + u' ' + QString::number(back.state.ZoomPct));
    FUZZ_CHECK(back.outcome.treeWidth == std::optional<int>(width), detail);
    FUZZ_CHECK(back.proxy.Host == saved.Host, fuzz::shown(back.proxy.Host) + u' ' + fuzz::shown(saved.Host));
    FUZZ_CHECK(back.proxy.Port == saved.Port, QString::number(back.proxy.Port));
    FUZZ_CHECK(back.proxy.UserName == saved.UserName, fuzz::shown(back.proxy.UserName));
    FUZZ_CHECK(back.proxy.Password == saved.Password, fuzz::shown(back.proxy.Password));

    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly), path);
    const QByteArray written = f.readAll();
    FUZZ_CHECK(IniFile::fromText(written).toText() == written, fuzz::shown(QString::fromUtf8(written)));
    return 0;
}
