#include "pages/ExamFocus.h"

#include "browser/TChromium.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QWidget>

namespace exam {
namespace {
// What a page of the exam browser has been sent and has said.
struct PageInput {
    FocusedControl focused = FocusedControl::Nothing;
    qint64 sent = 0;                    // keys and mouse buttons gone on to the page
    QHash<QString, qint64> seenByFrame; // what each of its documents reported seeing
    qint64 seen = 0;                    // their sum
    QElapsedTimer waiting;              // since a key first had to wait
};

QHash<int, PageInput> &pages()
{
    static QHash<int, PageInput> byBrowser;
    return byBrowser;
}

bool takesText(const QWidget *w)
{
    return w && (w->testAttribute(Qt::WA_InputMethodEnabled) || w->inputMethodQuery(Qt::ImEnabled).toBool());
}

void noteReport(PageInput &page, const FocusReport &report)
{
    qint64 &frameSeen = page.seenByFrame[report.frame];
    if (report.inputs > frameSeen) {
        page.seen += report.inputs - frameSeen;
        frameSeen = report.inputs;
    }
    if (report.focused)
        page.focused = *report.focused;
}
} // namespace

void watchFocus(TChromium *browser)
{
    browser->AddIsolatedScript(QStringLiteral("quillmere-focus-report"), focusReportScript());
    browser->AddIsolatedScript(QStringLiteral("quillmere-field-guard"), fieldGuardScript());
    browser->OnConsoleMessage = [](TChromium *, ICefBrowser *page, const QString &line) {
        if (!page)
            return;
        if (const std::optional<FocusReport> report = focusReportFrom(line))
            noteReport(pages()[page->Identifier()], *report);
    };
    browser->OnInputToPage = [](TChromium *, ICefBrowser *page) {
        if (page)
            ++pages()[page->Identifier()].sent;
    };
    browser->OnInputMustWait = [](TChromium *, ICefBrowser *page) { return mustWaitForFocus(page); };
}

FocusedControl focusIn(const ICefBrowser *browser)
{
    if (takesText(QApplication::focusWidget()))
        return FocusedControl::TextField;
    return browser ? pages().value(browser->Identifier()).focused : FocusedControl::Nothing;
}

bool mustWaitForFocus(const ICefBrowser *browser)
{
    if (!browser)
        return false;
    PageInput &page = pages()[browser->Identifier()];
    if (page.seen < page.sent) {
        if (!page.waiting.isValid())
            page.waiting.start();
        if (page.waiting.elapsed() < LongestKeyWaitMs)
            return true;
    }
    // Reported on everything (or on more: a key the page saw twice), or no word
    // in time (a frame that runs no script): count from here.
    page.sent = page.seen;
    page.waiting.invalidate();
    return false;
}

} // namespace exam
