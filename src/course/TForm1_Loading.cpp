// Loading a course: the timer that starts it, the load itself and the zoom
// brought back to the course's own.
#include "course/CatalogueProblem.h"
#include "course/ContentServer.h"
#include "common/TextRules.h"
#include "course/LineFiles.h"
#include "shell/Dialogs.h"
#include "browser/TCefApplication.h"
#include "browser/TChromium.h"
#include "shell/TForm1.h"
#include "viewer/SlidePosition.h"
#include "viewer/SlidesAhead.h"
#include "viewer/ZoomReports.h"

#include "shell/ErrorReport.h"
#include "shell/StartupTrace.h"

#include <QTimer>
#include <utility>

// The loading timer waits for the three browsers, trying again at each tick
// while one of them does not exist yet. Its interval is the longest wait, not
// a fixed one: once the browsers exist and their start pages have loaded, or
// when the learner chooses a course and they already have, the load starts at
// once, as the timer's tick would start it.
void TForm1::startCourseLoadWhenReady()
{
    // After the event at hand: the double click or the browser's creation ends first.
    QTimer::singleShot(0, this, [this] { guarded([this] { startCourseLoadIfReady(); }); });
}

void TForm1::startCourseLoadIfReady()
{
    // Held while the window is being created (its messages), while a message is
    // open, before the window shows and once it closes: the timer acts then.
    if (!timerchargeAuto->isActive() || creating_ || Closing || !isVisible() || dialogOpen())
        return;
    // A page asked for while a browser's start page is still on its way can be
    // left by the engine without its request: the start pages come first.
    const std::pair<TChromium *, QTimer *> browsers[] = {
        {BrowserCours, TimerCours}, {BrowserExam, TimerExam}, {BrowserAutres, TimerAutres}};
    for (const auto &[browser, retry] : browsers)
        if (!browser->StartPageSettled())
            return;
    // A retry timer still on for a browser that exists has nothing left to do (the
    // exam browser's runs from the window's creation): its tick would only stop it.
    for (const auto &[browser, retry] : browsers)
        retry->stop();
    timerchargeAutoTimer();
}

void TForm1::timerchargeAutoTimer()
{
    timerchargeAuto->stop();
    if (TimerCours->isActive() || TimerExam->isActive() || TimerAutres->isActive()) {
        timerchargeAuto->start(); // a browser does not exist yet
        return;
    }
    LogEvent(QString(), QStringLiteral("Browser initialisé pour cours ") + ActiveCours);
    startuptrace::step("course load starts");
    if (ActiveCours.isEmpty())
        return;
    // Only the load at start follows another operation's reads (the start-up's);
    // every later one, whoever started it, tries the server again.
    if (std::exchange(courseLoadIsNewOperation_, true))
        beginServerOperation();
    server().forgetFailedRead();
    if (!ChargerUnCours(ActiveCours)) {
        dialogs().showMessage(QStringLiteral("Erreur de chargement du cours :") + ActiveCours);
        PageControl->setCurrentWidget(parametres);
        // Why, where the learner now looks; an earlier explanation goes when every read worked.
        catalogueProblem_->clear();
        catalogueProblem_->show(QStringLiteral("Le cours %1 n'a pas pu être chargé").arg(ActiveCours),
                                server().lastFailedRead());
        ActiveCours = PrevCours;
        return;
    }
    catalogueProblem_->clear();
    showMaximized();
    if (TreeView1->isVisible())
        TreeView1->update(); // with the next paint: the slide's navigation goes first
    ApplyZoomPct(ZoomPct);
    zoomSettledForProgress();
}

bool TForm1::ChargerUnCours(const QString &course)
{
    LogEvent(QStringLiteral("Charge le cours "), course);
    flushCourseProgress(); // the course on screen, before its settings are replaced
    if (slidesAhead_)
        slidesAhead_->courseLoaded(); // a slide changed on the server shows fresh from now on
    const QString previousCoursBase = CoursBase;
    CoursBase = GetCoursPath2(CatalogueBase, course);

    const QString name = GetCoursParam(course, QStringLiteral("inifile"));
    if (qm::asciiUpper(name) == QLatin1String("PARAMETRES.TXT")) {
        // A folder entry: show its catalogue instead.
        CatalogueBase = CoursBase;
        CoursBase = previousCoursBase;
        LoadGlobalParametres2(CatalogueBase);
        return false;
    }
    if (!chargerini(course)) {
        CoursBase = previousCoursBase;
        dialogs().showMessage(QStringLiteral("Pas de chargement de paramètres pour ") + course);
        SetTitle(QString());
        return false;
    }

    const QString ext = qm::asciiUpper(DiapExt);
    const bool pages = ext == QLatin1String("HTM") || ext == QLatin1String("PDF") || ext == QLatin1String("HTML");
    editsearch->setVisible(pages);
    butsearch->setVisible(pages);
    EnterNumDiapo->setVisible(!pages);

    if (AvecListeSlides)
        chargerlisteslides();
    TreeView1->setVisible(linefiles::isLinksFile(urlSommaire) ? ChargerSommaireliens(urlSommaire)
                                                              : ChargerSommaire(urlSommaire));
    courseSearchLoaded();
    CoursPath->setText(RelPath);
    CoursPath->repaint();

    // Pages created from now on see the course's name.
    if (GlobalCEFApp)
        GlobalCEFApp->setCourseName(ActiveCours);
    BrowserExam->LoadURL(MakeServerUrl(urlExamen));
    BrowserAutres->LoadURL(MakeServerUrl(urlAutresliens));

    leaveCourseProgress(); // from here on the slides shown are the new course's
    SetScrollBarParams(0, MinSlide, MaxSlides, 1);
    NumDiapo = MinSlide;
    ChargerPrefUser(course);
    if (NumDiapo > MaxSlides || NumDiapo < MinSlide)
        NumDiapo = MinSlide;
    loadCourseProgress(course);

    setTabVisible(Cours, true);
    PageControl->setCurrentWidget(Cours);
    viewer::setSlidePosition(*this, NumDiapo); // what the slide's display raises ends the load here

    setTabVisible(Autresliens, !urlAutresliens.isEmpty());
    ButtonGlossaire->setVisible(!urlGlossaire.isEmpty());
    Buttonsyllabus->setVisible(!urlSyllabus.isEmpty());

    AfficheImage(NumDiapo);

    ListeDesCours->setCurrentItem(nullptr);
    ListeDesCours->clearSelection();
    for (int i = 0; i < ListeDesCours->count(); ++i) {
        if (qm::asciiEqualsIgnoreCase(ListeDesCours->item(i)->text(), ActiveCours)) {
            ListeDesCours->setCurrentRow(i);
            break;
        }
    }
    RelPath = CatalogueBase.mid(RootBase.size());
    LogEvent(QString(), QStringLiteral("Le cours est chargé"));
    return true;
}

void TForm1::ApplyZoomPct(double target)
{
    if (!BrowserCours->Initialized())
        return;
    // Without any saved zoom (no preference file yet) the course opens at actual size.
    if (target <= 0)
        target = 100;
    // Asks for the zoom and waits for its report, at most maxMs.
    auto readZoom = [this](int maxMs) {
        const quint64 since = viewer::zoomReportCount();
        BrowserCours->ReadZoom();
        viewer::waitForZoomReport(since, maxMs);
    };
    readZoom(0);
    if (target == ZoomActuel.load())
        return;
    BrowserCours->ResetZoomPct();
    BrowserCours->ResetZoomStep();
    readZoom(200);
    dialogs().showMessage(QStringLiteral("Cours ") + ActiveCours + QStringLiteral(" chargé"));

    double before = 0;
    double after = -1;
    auto step = [&](bool up) {
        before = ZoomActuel.load();
        const quint64 since = viewer::zoomReportCount();
        if (up)
            BrowserCours->IncZoomPct();
        else
            BrowserCours->DecZoomPct();
        viewer::waitForZoomReport(since, 100);
        readZoom(100);
        after = ZoomActuel.load();
    };
    // Each direction stops at or past the target, or once a step changes nothing.
    while (ZoomActuel.load() > target) {
        if (before == after)
            break;
        step(false);
    }
    while (ZoomActuel.load() < target) {
        if (before == after)
            return;
        step(true);
    }
}
