#pragma once
// The update check made once at start: the version list on the download site
// names the version on offer; a greater one is announced, and a mandatory one
// ends the program once the learner has read the message.
//
// The version list is INI text: section "quillmere", keys version, mandatory
// ("TRUE" in any letter case means mandatory) and last (free text, logged).
#include <QString>
#include <QStringList>
#include <functional>

namespace qm {

// The program's own version, shown in the main window too.
QString programVersion();

// Ordinal comparison of the UTF-8 bytes: <0, 0, >0. At an equal common
// prefix the longer text is the greater ("4.5.0.1" > "4.5.0"; "4.10.0" < "4.5.0").
int compareOrdinal(const QString &a, const QString &b);

enum class UpdateKind { None, Optional, Mandatory };

struct UpdateDecision {
    UpdateKind kind = UpdateKind::None;
    QString message;   // to show the learner; empty for None
    QString logDetail; // "Version <version> Actuelle:<own> <last>"
    bool fetched = false;
};

// The decision for a version list already fetched. site is the download
// site's address, named in the messages.
UpdateDecision decideUpdate(const QStringList &versionListLines, const QString &site,
                            const QString &ownVersion = programVersion());

struct UpdateCheckHooks {
    // httpgettext: fills lines with the body of url; false on any failure.
    std::function<bool(const QString &url, QStringList &lines)> fetch;
    // LogEvent(action, detail).
    std::function<void(const QString &action, const QString &detail)> log;
    // A modal message with an OK button; returns once the learner closed it.
    std::function<void(const QString &text)> showMessage;
    // Closes the main window without the quit question.
    std::function<void()> endProgram;
};

// VerifieMiseAJour without the window: nothing at all in development mode;
// otherwise log, fetch, log the versions, and announce (then end the program
// when the update is mandatory). A failed fetch is silent for the learner.
UpdateDecision runUpdateCheck(bool devMode, const QString &versionListUrl, const QString &site,
                              const UpdateCheckHooks &hooks);

} // namespace qm
