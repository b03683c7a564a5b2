// The course's settings file, slide list, summary and links file.
#include "common/IniFile.h"
#include "common/TextRules.h"
#include "course/CatalogueReader.h"
#include "course/CourseSettings.h"
#include "course/LineFiles.h"
#include "shell/Dialogs.h"
#include "shell/TForm1.h"

// CoursBase must already be the new course's, since the settings path is built from it. On false,
// ChargerUnCours puts the previous CoursBase back.
bool TForm1::chargerini(const QString &course)
{
    LogEvent(QStringLiteral("Paramètres d'initialisation"), QStringLiteral("du cours ") + course);
    const QString name = GetCoursParam(course, QStringLiteral("inifile"));
    if (name == QLatin1String("error")) {
        dialogs().showMessage(QStringLiteral("Cours ") + course + QStringLiteral(" non disponible"));
        return false;
    }
    QStringList lines;
    ReadRemoteTextFile(coursesettings::settingsServerPath(CoursBase, name), lines); // unreadable: the defaults
    // Replaces the form's course settings, including the file addresses that ChargerUnCours loads
    // next, so this has to precede those loads.
    coursesettings::applyCourseSettings(IniFile::fromLines(lines), *this);
    SetTitle(course);
    return true;
}

void TForm1::chargerlisteslides()
{
    // The old list goes before the read, so a failure cannot leave the previous course's slides in
    // place.
    ListeSlides = std::make_unique<QStringList>();
    if (ReadRemoteTextFile(urlListeSlides, *ListeSlides))
        LogEvent(QString(), QStringLiteral("Liste slides chargée"));
    else
        LogEvent(QString(), QStringLiteral("Erreur chargement listeSlides") + urlListeSlides);
}

namespace {
// The tree owns the items once they are added and deletes them on clear().
void fillTree(QTreeWidget *tree, const QStringList &titles)
{
    for (const QString &title : titles)
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList{title}));
    tree->expandAll();
}
} // namespace

// The result decides whether ChargerUnCours shows the tree, so a course without a summary address
// simply has it hidden.
bool TForm1::ChargerSommaire(const QString &url)
{
    LogEvent(QStringLiteral("Charge le sommaire du cours"), QString());
    LignesSommaire = std::make_unique<QStringList>();
    TreeView1->clear();
    if (url.isEmpty() || !ReadRemoteTextFile(url, *LignesSommaire))
        return false;
    fillTree(TreeView1, linefiles::summaryTitles(*LignesSommaire));
    return true;
}

bool TForm1::ChargerSommaireliens(const QString &url)
{
    LogEvent(QStringLiteral("Charge les liens du sommaire du cours"), QString());
    // Links mode works without a slide list, so one that chargerlisteslides has just loaded is
    // dropped here, even if the links file then fails to load.
    ListeSlides.reset();
    LignesSommaire = std::make_unique<QStringList>();
    TreeView1->clear();
    if (url.isEmpty() || !ReadRemoteTextFile(url, *LignesSommaire)) {
        LogEvent(QString(), QStringLiteral("Erreur chargement sommaire ") + url);
        return false;
    }
    fillTree(TreeView1, linefiles::linksTitles(*LignesSommaire));
    return true;
}
