/*
 * Finds out whether the version list offers a newer program and tells the learner.
 * runUpdateCheck() sets the order of the steps and reaches the network, the log and the window
 * only through its hooks. decideUpdate() turns the fetched lines into a kind, a message and a log
 * text without showing anything itself, and relies on compareOrdinal() for the order of versions.
 */
#include "settings/UpdateCheck.h"

#include "common/IniFile.h"
#include "common/TextRules.h"

#include <QByteArray>

namespace qm {

QString programVersion()
{
    return QStringLiteral(QUILLMERE_VERSION);
}

int compareOrdinal(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    const qsizetype common = qMin(x.size(), y.size());
    for (qsizetype i = 0; i < common; ++i) {
        // Compared as unsigned: where char is signed, a UTF-8 byte such as 0xC3 would otherwise
        // sort before the ASCII letters.
        const auto cx = static_cast<unsigned char>(x.at(i));
        const auto cy = static_cast<unsigned char>(y.at(i));
        if (cx != cy)
            return cx < cy ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

UpdateDecision decideUpdate(const QStringList &versionListLines, const QString &site, const QString &ownVersion)
{
    const IniFile list = IniFile::fromLines(versionListLines);
    const QString section = QStringLiteral("quillmere");
    const QString last = list.readString(section, QStringLiteral("last"), QString());
    const QString mandatory = list.readString(section, QStringLiteral("mandatory"), QString());
    const QString version = list.readString(section, QStringLiteral("version"), QString());

    UpdateDecision d;
    d.fetched = true;
    // Filled in before the comparison, so the versions are logged even when there is nothing to
    // announce.
    d.logDetail = QStringLiteral("Version ") + version + QStringLiteral(" Actuelle:") + ownVersion + u' ' + last;
    // A list without a version key gives an empty text, which sorts before a non-empty own
    // version: kind stays None.
    if (compareOrdinal(version, ownVersion) <= 0)
        return d;
    // A missing key or another word makes the update optional.
    if (asciiUpper(mandatory) == QStringLiteral("TRUE")) {
        d.kind = UpdateKind::Mandatory;
        d.message = QStringLiteral("Une mise à jour obligatoire est disponible, pour continuer il vous faut la "
                                   "télécharger sur ")
                    + site + QStringLiteral(" et l'installer.");
    } else {
        d.kind = UpdateKind::Optional;
        d.message = QStringLiteral("Une mise à jour est disponible sur ") + site;
    }
    return d;
}

UpdateDecision runUpdateCheck(bool devMode, const QString &versionListUrl, const QString &site,
                              const UpdateCheckHooks &hooks)
{
    if (devMode)
        return UpdateDecision();
    hooks.log(QString(), QStringLiteral("Vérifie si mise à jour nécessaire"));
    QStringList lines;
    // The decision returned here keeps fetched false, which tells a failed fetch from a list that
    // offers nothing.
    if (!hooks.fetch(versionListUrl, lines))
        return UpdateDecision();
    const UpdateDecision d = decideUpdate(lines, site);
    hooks.log(QString(), d.logDetail);
    if (d.kind == UpdateKind::None)
        return d;
    // The message has to come first: the hook returns once it is closed, and endProgram then
    // closes the window.
    hooks.showMessage(d.message);
    if (d.kind == UpdateKind::Mandatory)
        hooks.endProgram();
    return d;
}

} // namespace qm
