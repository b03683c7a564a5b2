/*
 * Turns a finished report into an exit status, French text or indented JSON, without changing it.
 * A non-empty fatal message outranks the problem list in the status and the text, while the JSON
 * carries it next to the list and the counters. Errors and warnings differ only in how they are
 * labelled and counted, not in the exit status.
 */
#include "CheckReport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace qmcheck {

int Report::exitStatus() const
{
    // Tested first because a run that stops early can have an empty problem list, which would
    // otherwise give 0.
    if (!fatal.isEmpty())
        return 2;
    // Severity plays no part: a single warning already gives 1.
    return problems.isEmpty() ? 0 : 1;
}

QString Report::text() const
{
    QString out;
    if (!fatal.isEmpty())
        return QStringLiteral("Serveur de contenu illisible : %1\n").arg(fatal);
    int errors = 0;
    for (const Problem &p : problems) {
        const bool error = p.severity == Severity::Error;
        errors += error ? 1 : 0;
        out += error ? QStringLiteral("[erreur] ") : QStringLiteral("[avertissement] ");
        if (!p.course.isEmpty())
            out += p.course + QStringLiteral(" — ");
        out += p.file;
        if (p.line > 0)
            out += QStringLiteral(", ligne %1").arg(p.line);
        out += QStringLiteral(" : ") + p.message + u'\n';
    }
    const QString walked = QStringLiteral("%1 catalogue(s), %2 cours, %3 requête(s)")
                               .arg(catalogues)
                               .arg(courses)
                               .arg(requests);
    if (problems.isEmpty())
        out += QStringLiteral("Aucun problème : %1.\n").arg(walked);
    else
        out += QStringLiteral("%1 problème(s), dont %2 erreur(s) : %3.\n").arg(problems.size()).arg(errors).arg(walked);
    return out;
}

QByteArray Report::json() const
{
    QJsonArray list;
    for (const Problem &p : problems) {
        QJsonObject o;
        o.insert(QStringLiteral("course"), p.course);
        o.insert(QStringLiteral("file"), p.file);
        // A problem without a line gets a JSON null, so the key is present in each object and a
        // script never sees 0 as a line number.
        o.insert(QStringLiteral("line"), p.line > 0 ? QJsonValue(p.line) : QJsonValue());
        o.insert(QStringLiteral("message"), p.message);
        o.insert(QStringLiteral("severity"),
                 p.severity == Severity::Error ? QStringLiteral("error") : QStringLiteral("warning"));
        list.append(o);
    }
    QJsonObject root;
    root.insert(QStringLiteral("problems"), list);
    if (!fatal.isEmpty())
        root.insert(QStringLiteral("error"), fatal);
    root.insert(QStringLiteral("catalogues"), catalogues);
    root.insert(QStringLiteral("courses"), courses);
    root.insert(QStringLiteral("requests"), requests);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

} // namespace qmcheck
