// The exam browser: locked down (no context menu; F5, Tab and the keys that
// operate the control in focus reach the page: ExamKeyRule.h) and a short
// error page of its own in place of a page that failed.
#include "pages/ExamFocus.h"
#include "pages/PageLoadFailure.h"
#include "browser/TChromium.h"
#include "shell/ErrorReport.h"
#include "shell/TForm1.h"
#include "shell/WindowTheme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>

namespace {

constexpr int ErrAborted = -3;

QString loadErrorPage(const QString &errorText, int errorCode)
{
    return QStringLiteral("<html><body bgcolor=\"white\"><h2>Failed to load URL  with error ") + errorText
           + QStringLiteral(" (") + QString::number(errorCode) + QStringLiteral(").</h2></body></html>");
}

} // namespace

void TForm1::BrowserExamAfterCreated(TChromium *Sender, ICefBrowser *browser)
{
    if (Sender->IsSameBrowser(browser)) {
        postToMainThread(this, [this] { guarded([this] { AfterCreatedNotice(); }); });
        return;
    }
    // A pop-up window opened by the exam page.
    if (browser && browser->Window())
        browser->Window()->setWindowIcon(QApplication::windowIcon());
}

void TForm1::BrowserExamBeforeContextMenu(TChromium *Sender, ICefBrowser *browser, const ICefFrame *,
                                          TCefMenuModel &model)
{
    // Pop-ups of the exam page keep their menu.
    if (Sender->IsSameBrowser(browser))
        model.Clear();
}

void TForm1::BrowserExamPreKeyEvent(TChromium *, ICefBrowser *browser, const TCefKeyEvent *event, TMsg *, bool &,
                                    bool &Result)
{
    // Presses, releases and characters alike, in the exam page and its pop-ups.
    Result = !event || !exam::keyPasses(*event, exam::focusIn(browser));
}

void TForm1::BrowserExamLoadError(TChromium *Sender, ICefBrowser *browser, const ICefFrame *frame, int errorCode,
                                  const QString &errorText, const QString &failedUrl)
{
    if (errorCode == ErrAborted)
        return;
    const QString html = loadErrorPage(errorText, errorCode);
    // A network or certificate failure also says why, in the learner's words.
    const FailedRead failure = pageLoadFailure(errorCode, errorText, failedUrl);
    QString shown = html;
    shown.replace(QStringLiteral("<body bgcolor=\"white\">"), theme::ownPageBody()); // the log keeps the page's text
    if (failure.failed())
        shown.insert(shown.lastIndexOf(QStringLiteral("</body>")), pageLoadFailureParagraph(failure));
    // A pop-up that failed shows the page itself; the exam page (and the answers
    // in it) stays as it is.
    if (browser && !Sender->IsSameBrowser(browser))
        browser->LoadString(shown);
    else
        Sender->LoadString(shown, frame);
    postToMainThread(this, [this, html, failure] {
        LogEvent(html, QString());
        if (failure.failed())
            logFailedRead(log(), failure);
    });
}

void TForm1::BrowserPageLoadError(TChromium *Sender, ICefBrowser *browser, const ICefFrame *frame, int errorCode,
                                  const QString &errorText, const QString &failedUrl)
{
    // Only the browser's own page; other failures keep the engine's page.
    const FailedRead failure = pageLoadFailure(errorCode, errorText, failedUrl);
    if (!failure.failed() || (browser && !Sender->IsSameBrowser(browser)))
        return;
    Sender->LoadString(pageLoadFailureHtml(failure, theme::ownPageBody()), frame);
    postToMainThread(this, [this, failure] { logFailedRead(log(), failure); });
}
