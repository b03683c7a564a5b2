// Zoom and find on the active tab's browser, and the pages opened outside the
// program: glossary, syllabus and the certification site.
#include "shell/Desktop.h"
#include "browser/TChromium.h"
#include "shell/TForm1.h"
#include "viewer/ReadingProgress.h"
#include "viewer/ZoomReports.h"

namespace {
// Opens a web address in the learner's own browser. Anything that is not an
// http or https address is refused and logged, never handed to the desktop.
void openOutside(TForm1 &form, const QString &address)
{
    if (!isWebAddress(address)) {
        form.LogEvent(QString(), QStringLiteral("Adresse refusée : ") + address);
        return;
    }
    openWebAddress(address); // a failure is not reported
}
} // namespace

TChromium *TForm1::ActiveTabBrowser() const
{
    QWidget *tab = PageControl->currentWidget();
    if (tab == Cours)
        return BrowserCours;
    if (tab == exams)
        return BrowserExam;
    if (tab == Autresliens)
        return BrowserAutres;
    return nullptr;
}

void TForm1::ZOOMINClick()
{
    if (TChromium *browser = ActiveTabBrowser())
        browser->IncZoomPct();
}

void TForm1::ZOOMOUTClick()
{
    if (TChromium *browser = ActiveTabBrowser())
        browser->DecZoomPct();
}

void TForm1::BrowserCoursZoomPctAvailable(TChromium *, double zoomPct)
{
    ZoomActuel.store(zoomPct);
    viewer::noteZoomReport();
    if (progress_->zoomSettled())
        placeChangedForProgress(); // the learner's zoom, saved with the place
}

void TForm1::butsearchClick()
{
    // Every request is a new search from the top of the page.
    if (TChromium *browser = ActiveTabBrowser())
        browser->Find(1, editsearch->text(), true, false, false);
}

void TForm1::editsearchEnter()
{
    butsearchClick();
}

void TForm1::editsearchKeyPress(QChar &key)
{
    if (key == QChar(13))
        butsearchClick();
}

void TForm1::BrowserCoursFindResult(TChromium *, ICefBrowser *, int, int, int, bool) {}

void TForm1::ButtonGlossaireClick()
{
    openOutside(*this, urlGlossaire);
}

void TForm1::ButtonSyllabusClick()
{
    openOutside(*this, urlSyllabus);
}

void TForm1::Image2Click()
{
    openOutside(*this, settings().CertificationSiteUrl);
}
