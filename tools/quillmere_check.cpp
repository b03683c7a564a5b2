// quillmere-check: reads the content server as the viewer does and reports,
// in French, every fault a learner would meet in its catalogue and courses.
//
// Exit status: 0 nothing wrong, 1 problems found, 2 the server (or the
// deployment settings) could not be read at all, or a wrong command line.
#include "check/ContentChecker.h"
#include "check/SlideTextTool.h"

#include <QCoreApplication>
#include <QTextStream>

#include <unistd.h>

namespace {

const char *const kUsage =
    "Usage : quillmere-check [--config FICHIER] [--json]\n"
    "        quillmere-check --textes DOSSIER [--textes-tout]   (voir --textes -h)\n"
    "Vérifie le catalogue et les cours du serveur de contenu que nomment les paramètres de\n"
    "déploiement ($QUILLMERE_CONFIG, quillmere.conf à côté du programme, ou\n"
    "/etc/quillmere/quillmere.conf ; --config FICHIER les remplace).\n"
    "  --json   une seule sortie JSON : {\"problems\": [{course, file, line, message, severity}], ...}\n"
    "Code de sortie : 0 aucun problème, 1 des problèmes, 2 serveur ou paramètres illisibles.\n";

// One line on the terminal, rewritten in place as the walk goes.
void showProgress(const QString &where, int requests)
{
    QString text = QStringLiteral("%1 requête(s) — %2").arg(requests).arg(where);
    if (text.size() > 76)
        text = text.left(75) + QChar(0x2026);
    QTextStream(stderr) << "\r\033[K" << text << Qt::flush;
}

} // namespace

int main(int argc, char **argv)
{
    if (qmcheck::wantsSlideTexts(argc, argv))
        return qmcheck::slideTextMain(argc, argv);
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    QString config;
    bool json = false;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--json")) {
            json = true;
        } else if (arg == QLatin1String("--config") && !args.isEmpty()) {
            config = args.takeFirst();
        } else if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            out << kUsage;
            return 0;
        } else {
            err << "quillmere-check : argument inconnu : " << arg << "\n" << kUsage;
            return 2;
        }
    }

    const DeploymentSettings settings = DeploymentSettings::load(config.isEmpty() ? DeploymentSettings::locate() : config);
    for (const QString &problem : settings.problems)
        err << "quillmere-check : " << settings.sourcePath << " : " << problem << "\n";
    if (settings.notFound && !config.isEmpty()) {
        err << "quillmere-check : le fichier " << config << " n'existe pas\n";
        return 2;
    }

    qmcheck::ContentChecker checker(settings, qmcheck::ContentChecker::viewerFetch(settings));
    const bool terminal = isatty(STDERR_FILENO);
    if (terminal)
        checker.setProgress(showProgress);
    const qmcheck::Report report = checker.run();
    if (terminal)
        err << "\r\033[K" << Qt::flush;

    if (json)
        out << report.json();
    else if (!report.fatal.isEmpty())
        err << "quillmere-check : " << report.text();
    else
        out << report.text();
    return report.exitStatus();
}
