#pragma once
// What the main window's SaveUserPrefs and ChargerPrefUser do, without the
// window: the values move between the course state, the proxy settings and
// the preference file.
//
// File layout: [General] ActiveCours, RelPath, Theme; one section per course with
// NumRendu, ZoomPct, treeview.width; [Proxy] ProxyHost, ProxyPort, ProxyUser,
// ProxyPassword (stored protected, see SecretProtection.h).
#include "common/ProxyData.h"
#include "course/CourseState.h"
#include "settings/PreferenceStore.h"
#include "settings/SecretProtection.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class UserPrefs {
public:
    // A log line: action (status text) and detail, as LogEvent takes them.
    using LogFn = std::function<void(const QString &action, const QString &detail)>;

    struct SaveOutcome {
        bool attempted = false; // false when ActiveCours was empty: nothing written
        bool written = false;   // the file holds every value of this save
        // Texts to show the learner, each once per run of failures; usually empty.
        QStringList messages;
    };

    struct LoadOutcome {
        bool fileFound = false;        // false: nothing was read and nothing changed
        std::optional<int> treeWidth;  // set when a course section was read: give TreeView1 this width
    };

    UserPrefs(PreferenceStore &store, LogFn log, SecretProtection protection = SecretProtection());

    // SaveUserPrefs: nothing when state.ActiveCours is empty; otherwise logs
    // "Sauve les préférences utilisateur" and writes every value, in one
    // replacement of the file.
    SaveOutcome save(const CourseState &state, int treeWidth, const ProxyData &proxy);

    // ChargerPrefUser(courseName): logs "Charge les préférences utilisateur";
    // with a file, sets RelPath (courseName empty), NumDiapo, ActiveCours,
    // ZoomPct, and every proxy field; the caller then fills the proxy page's
    // boxes from proxy and calls setProxyData.
    LoadOutcome load(const QString &courseName, CourseState &state, ProxyData &proxy);

    // [General] Theme, as the file holds it (empty when it holds none).
    QString theme();
    // Written at once, alone; true when the file holds it.
    bool saveTheme(const QString &value);

    static constexpr int DefaultTreeWidth = 282;
    static constexpr quint16 DefaultProxyPort = 80;

private:
    QString passwordToStore(const QString &password, QStringList &messages);

    PreferenceStore &store_;
    LogFn log_;
    SecretProtection protection_;
    // A stored password that could not be read back: kept in the file as it is
    // while the learner gives no other, so a key put right later still opens it.
    QString unreadablePassword_;
    bool passwordNoticeGiven_ = false;
};
