/*
 * Answers the calls that need no window: help, version, and a start without a graphical display.
 * answerEarly() looks at the arguments first and at the environment last, prints the text the
 * other functions build, and returns the exit code, or -1 when the program should go on starting.
 */
#include "shell/CommandLineHelp.h"

#include "common/DeploymentSettings.h"
#include "shell/WorkingFolder.h"

#include <cstdio>

namespace commandline {

QString usageText()
{
    // The three texts are passed in one arg() call, which fills both %1 places and does not look
    // for markers inside the inserted texts. A path holding "%2" therefore comes out unchanged.
    return QStringLiteral(
               "Utilisation : quillmere [%1] [/dev | /test=<base> | /preprod]\n"
               "              quillmere --help | --version\n"
               "\n"
               "Visualiseur de cours en ligne : diapositives, examens et ressources.\n"
               "\n"
               "Options (sensibles à la casse ; la dernière option de serveur l'emporte) :\n"
               "  %1  travailler dans le dossier personnel $XDG_DATA_HOME/quillmere\n"
               "                     (par défaut ~/.local/share/quillmere) ; l'entrée du menu\n"
               "                     des applications passe cette option\n"
               "  /dev               la racine du contenu est le serveur de développement\n"
               "                     (DevBase, par défaut http://localhost/elearning) ; adresses\n"
               "                     prises telles quelles, sans identifiants ni vérification\n"
               "                     de mise à jour\n"
               "  /test=<base>       la racine du contenu est <base>\n"
               "  /preprod           la racine du contenu est PreprodBase\n"
               "  --help             afficher cette aide et quitter\n"
               "  --version          afficher le nom et la version du programme et quitter\n"
               "\n"
               "Paramètres de déploiement (la variable si elle est définie, sinon le premier fichier présent) :\n"
               "%2\n"
               "Un exemple commenté se trouve dans %3.\n"
               "\n"
               "Voir quillmere(1).\n")
        .arg(workingfolder::PerUserSwitch, DeploymentSettings::places(), DeploymentSettings::exampleFile());
}

QString versionText()
{
    // The version macro is a string literal, joined to its neighbours at compile time.
    return QStringLiteral("quillmere " QUILLMERE_VERSION "\n");
}

QString missingDisplayText()
{
    // Options after the first colon are dropped: "vnc:size=800x600" gives "vnc".
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(u':', 0, 0).trimmed();
    // A variable that is set but empty counts as missing, here and for Wayland.
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // With no platform named, either display is enough. A named xcb or wayland needs its own
    // variable, so "xcb" with only WAYLAND_DISPLAY set counts as missing. The prefix test also
    // takes in names such as "wayland-egl".
    const bool shown = platform.isEmpty()                               ? x11 || wayland
                       : platform == QLatin1String("xcb")               ? x11
                       : platform.startsWith(QLatin1String("wayland")) ? wayland
                                                                       : true; // offscreen, vnc...: Qt's own
    if (shown)
        return QString();
    // With no platform named both variables are missing at this point, and the message names
    // DISPLAY.
    const char *variable = platform.startsWith(QLatin1String("wayland")) ? "WAYLAND_DISPLAY" : "DISPLAY";
    return QStringLiteral("quillmere : ce programme a besoin d'une session graphique ; aucun affichage n'est "
                          "disponible ici (%1 n'est pas défini).\n")
        .arg(QLatin1String(variable));
}

int answerEarly(const QStringList &args, FILE *out, FILE *err)
{
    // Found anywhere among the arguments, but only as an exact word. Help wins when --version is
    // given too, and both come before the display check so that they work on a plain text console.
    if (args.contains(QLatin1String("--help"))) {
        fputs(usageText().toUtf8().constData(), out);
        return 0;
    }
    if (args.contains(QLatin1String("--version"))) {
        fputs(versionText().toUtf8().constData(), out);
        return 0;
    }
    const QString missing = missingDisplayText();
    // A failure, unlike the two answers above: the text goes to err and the code is 1.
    if (!missing.isEmpty()) {
        fputs(missing.toUtf8().constData(), err);
        return 1;
    }
    // Cannot be mistaken for an exit code returned above, which is 0 or 1.
    return -1;
}

} // namespace commandline
