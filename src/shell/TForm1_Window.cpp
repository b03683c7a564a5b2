// The main window's layout handlers and the hosting of its three browsers.
#include "shell/TForm1.h"

#include "shell/ErrorReport.h"
#include "browser/TChromium.h"
#include "browser/TCefApplication.h"
#include "shell/StatusLine.h"
#include "shell/WindowTheme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPalette>
#include <QShowEvent>
#include <cmath>

// Ties the form's timers and browser events to its handlers, creates the three browsers at the
// first show, and takes them down in steps at closing. A browser that can't be created at once is
// retried by its own timer, whose success leads to startCourseLoadWhenReady. At closing, a
// browser's close event asks the engine to wait and queues DestroyNotice, which deletes the host
// widgets; the before-close events of BrowserExam and BrowserAutres then set CloseAllowed and
// queue the window's close.
void TForm1::connectControls()
{
    bindTimer(TimerCours, &TForm1::TimerCoursTimer);
    bindTimer(TimerExam, &TForm1::TimerExamTimer);
    bindTimer(TimerAutres, &TForm1::TimerAutresTimer);
    bindTimer(timerchargeAuto, &TForm1::timerchargeAutoTimer);
    // Every settled start page, like every timer retry that ends, calls the same method, so
    // startCourseLoadWhenReady is entered several times in one start-up.
    for (TChromium *browser : {BrowserCours, BrowserExam, BrowserAutres})
        connect(browser, &TChromium::startPageSettled, this, &TForm1::startCourseLoadWhenReady);

    // Handlers bound in the layout itself.
    BrowserCours->OnClose = [this](TChromium *s, ICefBrowser *b, TCefCloseBrowserAction &a) { BrowserCoursClose(s, b, a); };
    BrowserExam->OnClose = [this](TChromium *s, ICefBrowser *b, TCefCloseBrowserAction &a) { BrowserExamClose(s, b, a); };
    BrowserAutres->OnClose = [this](TChromium *s, ICefBrowser *b, TCefCloseBrowserAction &a) { BrowserAutresClose(s, b, a); };
    BrowserExam->OnBeforeClose = [this](TChromium *s, ICefBrowser *b) { BrowserExamBeforeClose(s, b); };
    BrowserAutres->OnBeforeClose = [this](TChromium *s, ICefBrowser *b) { BrowserAutresBeforeClose(s, b); };
    connectSubsystems();
}

void TForm1::disconnectBrowsers()
{
    for (TChromium *b : {BrowserCours, BrowserExam, BrowserAutres})
        if (b)
            b->clearEventHandlers();
}

void TForm1::installBrowserHandlers()
{
    BrowserCours->OnBeforePopup = [this](TChromium *s, ICefBrowser *b, const ICefFrame *f, const QString &url,
                                         const QString &name, TCefWindowOpenDisposition d, bool g,
                                         const TCefPopupFeatures &pf, bool &nj, bool &r) {
        BrowserCoursBeforePopup(s, b, f, url, name, d, g, pf, nj, r);
    };
    installSubsystemBrowserHandlers();
    // One lambda serves the three browsers and the sender is ignored further on, so their
    // percentages all go to the same status line.
    auto progress = [this](TChromium *s, ICefBrowser *b, double p) { BrowserLoadingProgressChange(s, b, p); };
    BrowserAutres->OnLoadingProgressChange = progress;
    BrowserCours->OnLoadingProgressChange = progress;
    BrowserExam->OnLoadingProgressChange = progress;
    BrowserCours->OnBeforeContextMenu = [this](TChromium *s, ICefBrowser *b, const ICefFrame *f, TCefMenuModel &m) {
        BrowserCoursBeforeContextMenu(s, b, f, m);
    };
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt also sends show events when the window is shown again or, as spontaneous ones, when the
    // window system restores it; neither may create the browsers a second time.
    if (shownOnce_ || event->spontaneous())
        return;
    // Set before FormShow runs, so that a show event arriving during it finds the work already
    // claimed.
    shownOnce_ = true;
    guarded([this] { FormShow(); });
}

void TForm1::FormShow()
{
    if (Closing)
        return;
    PrevCours.clear();
    LogEvent(QStringLiteral("Initialisation du navigateur - Patientez 5s "), QString());
    SetTitle(QString());
    QPalette pal = Label1->palette();
    pal.setColor(QPalette::WindowText, theme::addressColour());
    Label1->setPalette(pal);
    // The handlers must be in place before the first CreateBrowser, or early events of a new
    // browser would find none.
    installBrowserHandlers();
    if (!BrowserCours->CreateBrowser(CEFWindowParent3))
        TimerCours->start();
    // Started whatever CreateBrowser returned; on a QTimer that is already running, start() begins
    // the interval afresh.
    timerchargeAuto->start();
    if (!BrowserExam->CreateBrowser(CEFWindowParent1))
        TimerExam->start();
    if (!BrowserAutres->CreateBrowser(CEFWindowParent2))
        TimerAutres->start();
}

void TForm1::TimerCoursTimer()
{
    // Stopped first so that no further tick falls during the attempt; a failed attempt starts a
    // full new interval.
    TimerCours->stop();
    if (!BrowserCours->CreateBrowser(CEFWindowParent3) && !BrowserCours->Initialized())
        TimerCours->start();
    else
        startCourseLoadWhenReady();
}

void TForm1::TimerExamTimer()
{
    TimerExam->stop();
    // A false return counts as a failure only while the browser is also not initialized; one that
    // already exists ends the retries.
    if (!BrowserExam->CreateBrowser(CEFWindowParent1) && !BrowserExam->Initialized())
        TimerExam->start();
    else
        startCourseLoadWhenReady();
}

void TForm1::TimerAutresTimer()
{
    TimerAutres->stop();
    if (!BrowserAutres->CreateBrowser(CEFWindowParent2) && !BrowserAutres->Initialized())
        TimerAutres->start();
    else
        startCourseLoadWhenReady();
}

void TForm1::SetTitle(const QString &course)
{
    setWindowTitle(course.isEmpty() ? QStringLiteral("Quill Mere - Pas de cours sélectionné")
                                    : QStringLiteral("Quill Mere - ") + course);
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    guarded([this] { FormResize(); });
}

void TForm1::FormResize()
{
    // The frame's size counts the title bar and borders. With an outer width of 1000, the button
    // goes to x = 880 and a panel 400 wide to x = 300.
    const QSize outer = frameGeometry().size();
    Butcanceldownload->move(outer.width() - 120, Butcanceldownload->y());
    Pparametres->move((outer.width() - Pparametres->width()) / 2, (outer.height() - Pparametres->height()) / 2);
}

void TForm1::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // The engine's pop-up widgets follow their window by themselves.
    for (TChromium *b : {BrowserCours, BrowserExam, BrowserAutres})
        if (b->Initialized())
            b->NotifyMoveOrResizeStarted();
}

void TForm1::AfterCreatedNotice()
{
    CEFWindowParent1->UpdateSize();
    CEFWindowParent2->UpdateSize();
}

void TForm1::DestroyNotice()
{
    // Freeing a host destroys the browser inside it; the first notice takes all three down.
    for (TCEFWindowParent **host : {&CEFWindowParent1, &CEFWindowParent2, &CEFWindowParent3}) {
        if (*host) {
            // The member is cleared before the delete, so code running during the destruction sees
            // null, and the notices queued by the other browsers find nothing left to free.
            TCEFWindowParent *h = *host;
            *host = nullptr;
            delete h;
        }
    }
}

void TForm1::browserClosing(TChromium *Sender, ICefBrowser *browser, TCefCloseBrowserAction &action,
                            const QString &detail)
{
    if (!browser || browser->Identifier() != Sender->BrowserId())
        return; // a pop-up of that browser
    LogEvent(QString(), detail);
    // Queued, not called here: deleting the host at once would destroy the browser in the middle
    // of its own close callback, before the action below is set.
    postToMainThread(this, [this] { guarded([this] { DestroyNotice(); }); });
    action = TCefCloseBrowserAction::cbaDelay; // the browser goes with its host window
}

void TForm1::BrowserCoursClose(TChromium *Sender, ICefBrowser *browser, TCefCloseBrowserAction &action)
{
    browserClosing(Sender, browser, action, QStringLiteral("browser cours close"));
}

void TForm1::BrowserExamClose(TChromium *Sender, ICefBrowser *browser, TCefCloseBrowserAction &action)
{
    browserClosing(Sender, browser, action, QStringLiteral("browser Exams close"));
}

void TForm1::BrowserAutresClose(TChromium *Sender, ICefBrowser *browser, TCefCloseBrowserAction &action)
{
    browserClosing(Sender, browser, action, QStringLiteral("browser Autres close"));
}

void TForm1::browserGone(TChromium *Sender)
{
    // Nothing happens while the sender still has a browser id. CloseAllowed is set before close()
    // is queued, so that it already holds when the close is handled.
    if (Sender->BrowserId() == 0) {
        CloseAllowed = true;
        postToMainThread(this, [this] { close(); });
    }
}

void TForm1::BrowserExamBeforeClose(TChromium *Sender, ICefBrowser *)
{
    browserGone(Sender);
}

void TForm1::BrowserAutresBeforeClose(TChromium *Sender, ICefBrowser *)
{
    browserGone(Sender);
}

void TForm1::BrowserLoadingProgressChange(TChromium *, ICefBrowser *, double progress)
{
    // Only exactly 1.0 gives the empty text: 0.456 shows 46%, and 0.996 already rounds to 100% but
    // is still shown.
    const QString text = progress == 1.0 ? QString()
                                         : QStringLiteral("Charge... %1%").arg(qRound64(progress * 100));
    postToMainThread(this, [this, text] { statusLine_->reportLoading(text); });
}

void TForm1::BrowserCoursBeforePopup(TChromium *, ICefBrowser *, const ICefFrame *, const QString &, const QString &,
                                     TCefWindowOpenDisposition targetDisposition, bool, const TCefPopupFeatures &,
                                     bool &, bool &Result)
{
    // In CEF a true result cancels the popup, so requests for a new tab, popup or window open
    // nothing; other dispositions go ahead.
    switch (targetDisposition) {
    case WOD_NEW_FOREGROUND_TAB:
    case WOD_NEW_BACKGROUND_TAB:
    case WOD_NEW_POPUP:
    case WOD_NEW_WINDOW: Result = true; break;
    default: Result = false; break;
    }
}

void TForm1::BrowserCoursBeforeContextMenu(TChromium *, ICefBrowser *, const ICefFrame *, TCefMenuModel &model)
{
    // CEF shows no context menu when its model is empty.
    model.Clear();
}

void TForm1::setTabVisible(QWidget *tab, bool visible)
{
    const int index = PageControl->indexOf(tab);
    // indexOf gives -1 for a widget that is not a page of PageControl, and the call then does
    // nothing.
    if (index >= 0)
        PageControl->setTabVisible(index, visible);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // The subsystems are asked first; when they return true the event is consumed and the base
    // class is not consulted.
    return filterSubsystemEvent(watched, event) || QWidget::eventFilter(watched, event);
}
