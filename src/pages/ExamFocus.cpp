#include "pages/ExamFocus.h"

#include "browser/TChromium.h"

#include <QApplication>
#include <QHash>
#include <QWidget>

namespace exam {
namespace {
QHash<int, FocusedControl> &reported()
{
    static QHash<int, FocusedControl> byBrowser;
    return byBrowser;
}

bool takesText(const QWidget *w)
{
    return w && (w->testAttribute(Qt::WA_InputMethodEnabled) || w->inputMethodQuery(Qt::ImEnabled).toBool());
}
} // namespace

void watchFocus(TChromium *browser)
{
    browser->AddIsolatedScript(QStringLiteral("quillmere-focus-report"), focusReportScript());
    browser->OnConsoleMessage = [](TChromium *, ICefBrowser *page, const QString &line) {
        if (!page)
            return;
        if (const std::optional<FocusedControl> kind = focusReportFrom(line))
            reported().insert(page->Identifier(), *kind);
    };
}

FocusedControl focusIn(const ICefBrowser *browser)
{
    if (takesText(QApplication::focusWidget()))
        return FocusedControl::TextField;
    return browser ? reported().value(browser->Identifier(), FocusedControl::Nothing) : FocusedControl::Nothing;
}

} // namespace exam
