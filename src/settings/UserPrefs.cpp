/*
 * Moves the course position, tree width, theme and proxy settings between memory and the
 * preference store. save() writes its values as one batch, while load() fills the caller's state
 * and proxy and reports what it found. The two share unreadablePassword_: load() sets aside a
 * stored password it could not open, and a later save() writes it back through passwordToStore().
 * Failures go to the log, and the texts meant for the learner are returned by save() for the
 * caller to show.
 */
#include "settings/UserPrefs.h"

#include "common/TextRules.h"
#include "common/PreferenceKeys.h"

namespace {

using prefkeys::General;
using prefkeys::Proxy;
// Stands for "no active course" when the key is missing; a file that holds this very word is read
// the same way.
const QString NoCourse = QStringLiteral("erreur");

QString writeFailedText(const QString &fileName)
{
    return QStringLiteral("Les préférences n'ont pas pu être enregistrées dans le fichier \"%1\". "
                          "Elles restent valables jusqu'à la fermeture du programme, "
                          "et leur enregistrement sera de nouveau tenté.")
        .arg(fileName);
}

QString passwordNotSavedText()
{
    return QStringLiteral("Le mot de passe du proxy n'a pas pu être enregistré de façon protégée. "
                          "Il reste utilisé jusqu'à la fermeture du programme ; "
                          "il faudra le saisir de nouveau au prochain démarrage.");
}

} // namespace

// The store is held by reference and must outlive this object.
UserPrefs::UserPrefs(PreferenceStore &store, LogFn log, SecretProtection protection)
    : store_(store), log_(std::move(log)), protection_(std::move(protection))
{
}

// Picks the text to write for the password. An empty password gives back the stored text that
// load() could not open, or an empty text when there is none, which clears the entry.
QString UserPrefs::passwordToStore(const QString &password, QStringList &messages)
{
    if (password.isEmpty())
        return unreadablePassword_;

    const QString stored = store_.readString(Proxy, prefkeys::ProxyPassword, QString());
    // Unchanged password: keep the stored text rather than a fresh one each save.
    if (SecretProtection::isProtected(stored)) {
        // When the stored text does not open, or holds another password, the code goes on to
        // protect the given one afresh.
        const SecretResult current = protection_.unprotect(stored);
        if (current.ok() && current.text == password)
            return stored;
    }
    const SecretResult fresh = protection_.protect(password);
    if (fresh.ok()) {
        // The new value replaces the one that could not be read, and a later failure may be
        // announced again.
        unreadablePassword_.clear();
        passwordNoticeGiven_ = false;
        return fresh.text;
    }
    log_(QString(), QStringLiteral("Mot de passe du proxy non enregistré : ") + fresh.detail);
    // The log gets a line at each failed save, the learner one message until a password has been
    // protected again.
    if (!passwordNoticeGiven_) {
        passwordNoticeGiven_ = true;
        messages << passwordNotSavedText();
    }
    // Never in clear: an earlier protected value stays, a plain one goes.
    return SecretProtection::isProtected(stored) ? stored : QString();
}

UserPrefs::SaveOutcome UserPrefs::save(const CourseState &state, int treeWidth, const ProxyData &proxy)
{
    SaveOutcome out;
    // Leaves attempted false, so the caller can tell this from a failed write.
    if (state.ActiveCours.isEmpty())
        return out;
    out.attempted = true;
    log_(QStringLiteral("Sauve les préférences utilisateur"), QString());
    store_.ensureLoaded();

    PreferenceStore::Batch batch(store_);
    store_.writeString(General, prefkeys::ActiveCours, state.ActiveCours);
    store_.writeString(General, prefkeys::RelPath, state.RelPath);
    store_.writeInteger(state.ActiveCours, prefkeys::NumRendu, state.NumDiapo);
    // The zoom in force is stored; load() puts it back into ZoomPct, not ZoomActuel.
    store_.writeReal(state.ActiveCours, prefkeys::ZoomPct, state.ZoomActuel.load());
    store_.writeInteger(state.ActiveCours, prefkeys::TreeWidth, treeWidth);
    store_.writeString(Proxy, prefkeys::ProxyHost, proxy.Host);
    store_.writeInteger(Proxy, prefkeys::ProxyPort, proxy.Port);
    store_.writeString(Proxy, prefkeys::ProxyUser, proxy.UserName);
    store_.writeString(Proxy, prefkeys::ProxyPassword, passwordToStore(proxy.Password, out.messages));
    // One result for the whole batch: the values above are reported as written together or not.
    out.written = batch.end();

    if (!out.written) {
        log_(QString(), QStringLiteral("Préférences non enregistrées (%1) : %2")
                            .arg(store_.fileName(), store_.lastError()));
        // The store decides whether this failure is to be announced. The text is put ahead of a
        // password notice that may already be in the list.
        if (store_.takeFailureNotice())
            out.messages.prepend(writeFailedText(store_.fileName()));
    }
    return out;
}

QString UserPrefs::theme()
{
    // A missing file stays unread: load() tells a missing file by it.
    if (!store_.isLoaded() && !store_.fileExists())
        return QString();
    return store_.readString(General, prefkeys::Theme, QString());
}

// Unlike save(), needs no active course, and a failure is only logged, with no message for the
// learner.
bool UserPrefs::saveTheme(const QString &value)
{
    store_.ensureLoaded();
    PreferenceStore::Batch batch(store_);
    store_.writeString(General, prefkeys::Theme, value);
    if (batch.end())
        return true;
    log_(QString(), QStringLiteral("Préférences non enregistrées (%1) : %2").arg(store_.fileName(), store_.lastError()));
    return false;
}

UserPrefs::LoadOutcome UserPrefs::load(const QString &courseName, CourseState &state, ProxyData &proxy)
{
    LoadOutcome out;
    log_(QStringLiteral("Charge les préférences utilisateur"), QString());
    // Values kept in memory after a failed write count as the file.
    if (!store_.isLoaded() && !store_.fileExists())
        return out;
    store_.ensureLoaded();
    out.fileFound = true;

    QString course = courseName;
    // An empty name means the start of the program: the last active course is taken from the file.
    // RelPath is read only in this case, so loading a named course leaves it alone.
    if (course.isEmpty()) {
        const QString active = store_.readString(General, prefkeys::ActiveCours, NoCourse);
        if (active != NoCourse)
            course = active;
        state.RelPath = store_.readString(General, prefkeys::RelPath, QString());
    }
    // With no course at all the slide, the zoom and the tree width stay unset, but the proxy is
    // still read below.
    if (!course.isEmpty()) {
        const QString slide = store_.readString(course, prefkeys::NumRendu, QStringLiteral("1"));
        if (!slide.isEmpty()) {
            int value = 0;
            // "12" gives slide 12, "abc" and a missing key give 1; an empty text leaves NumDiapo
            // as it was.
            state.NumDiapo = qm::tryStrToInt(slide, value) ? value : 1;
        }
        state.ActiveCours = course;
        const double zoom = store_.readReal(course, prefkeys::ZoomPct, 0);
        // Zero stands for a missing zoom as well as a stored 0, and both become 100 percent.
        state.ZoomPct = zoom == 0 ? 100 : zoom;
        out.treeWidth = store_.readInteger(course, prefkeys::TreeWidth, DefaultTreeWidth);
    }

    proxy.Host = store_.readString(Proxy, prefkeys::ProxyHost, QString());
    // Held in 16 bits, as the port always was: 70000 reads as 4464.
    proxy.Port = quint16(store_.readInteger(Proxy, prefkeys::ProxyPort, DefaultProxyPort));
    proxy.UserName = store_.readString(Proxy, prefkeys::ProxyUser, QString());
    const QString stored = store_.readString(Proxy, prefkeys::ProxyPassword, QString());
    // Forgets what an earlier load set aside, so that an old text cannot be written over the value
    // read now.
    unreadablePassword_.clear();
    if (stored.isEmpty()) {
        proxy.Password.clear();
    } else {
        const SecretResult r = protection_.unprotect(stored);
        // A plain value without the mark is accepted as it is; the next save finds it unprotected
        // and stores it protected.
        if (r.ok() || r.status == SecretStatus::NotProtected) {
            proxy.Password = r.text;
        } else {
            proxy.Password.clear();
            // Kept because the password is now empty: without it the next save would erase the
            // stored text.
            unreadablePassword_ = stored;
            log_(QString(), QStringLiteral("Mot de passe du proxy ignoré : ") + r.detail);
        }
    }
    return out;
}
