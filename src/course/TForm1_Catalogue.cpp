// The course catalogue on the "Paramètres" tab.
#include "common/IniFile.h"
#include "course/CatalogueProblem.h"
#include "course/CatalogueReader.h"
#include "course/ContentServer.h"
#include "settings/UserPrefs.h"
#include "shell/TForm1.h"

namespace {
IniFile readCatalogue(TForm1 &form, const QString &base)
{
    QStringList lines;
    form.ReadRemoteTextFile(catalogue::catalogueServerPath(base), lines); // a missing catalogue reads as empty
    return IniFile::fromLines(lines);
}
} // namespace

// The failed read is forgotten before the catalogue is fetched, so the one shown at the end can
// only come from this load and not from an earlier one.
void TForm1::LoadGlobalParametres2(const QString &base)
{
    LogEvent(QStringLiteral("Charge la liste des formations"), base);
    server().forgetFailedRead();
    const IniFile ini = readCatalogue(*this, base);
    ListeDesCours->clear();
    ListeDesCours->addItems(catalogue::catalogueEntries(ini, base, RootBase));
    CoursPath->setText(RelPath);
    catalogueProblem_->clear();
    catalogueProblem_->show(QStringLiteral("Le catalogue des cours n'a pas pu être lu"), server().lastFailedRead());
}

void TForm1::ReessayerClick()
{
    // Must come before the load: a new operation reads afresh, where the current one could repeat
    // its kept answer.
    beginServerOperation();
    LoadGlobalParametres2(CatalogueBase);
}

QString TForm1::GetCoursPath2(const QString &base, const QString &course)
{
    LogEvent(QStringLiteral("Calcul URL du cours"), base);
    return catalogue::coursPath(readCatalogue(*this, base), base, course);
}

QString TForm1::GetCoursParam(const QString &course, const QString &key)
{
    LogEvent(QStringLiteral("Charge le fichier de paramétrage du cours"), course);
    return catalogue::coursParam(readCatalogue(*this, CatalogueBase), course, key);
}

void TForm1::ChargerCeCoursClick()
{
    SaveUserPrefs();
    // Kept so that timerchargeAutoTimer can put the former course back when the load fails.
    PrevCours = ActiveCours;
    QListWidgetItem *selected = ListeDesCours->currentItem();
    // Without a selection the name is empty, and timerchargeAutoTimer then stops before loading
    // anything.
    ActiveCours = selected && selected->isSelected() ? selected->text() : QString();
    courseLoadIsNewOperation_ = true;
    // The timer has to run before the next call, because startCourseLoadIfReady does nothing while
    // it is inactive. It also remains the fallback when the browsers are not ready.
    timerchargeAuto->start();
    startCourseLoadWhenReady();
}

void TForm1::ListeDesCoursDblClick()
{
    QListWidgetItem *selected = ListeDesCours->currentItem();
    if (selected && selected->text() == QLatin1String(".."))
        RetourClick();
    else
        ChargerCeCoursClick();
}

void TForm1::RetourClick()
{
    QString parent;
    // Without a parent catalogue nothing changes and nothing is read.
    if (!catalogue::parentCatalogue(CatalogueBase, RootBase, parent))
        return;
    CatalogueBase = parent;
    beginServerOperation();
    LoadGlobalParametres2(CatalogueBase);
}
