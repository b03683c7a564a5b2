// Binds the exam and resources browsers' events and the downloads.
#include "pages/ExamFocus.h"
#include "shell/ErrorReport.h"
#include "browser/TChromium.h"
#include "shell/TForm1.h"

void TForm1::connectPages()
{
    // The exam browser's handlers belong to the window from its creation on.
    BrowserExam->BlockPasteAndDrop = true; // typing is blocked; so are pasting and dropping
    exam::watchFocus(BrowserExam);           // the keys that pass depend on the control in focus
    BrowserExam->OnAfterCreated = [this](TChromium *s, ICefBrowser *b) { BrowserExamAfterCreated(s, b); };
    BrowserExam->OnBeforeContextMenu = [this](TChromium *s, ICefBrowser *b, const ICefFrame *f, TCefMenuModel &m) {
        BrowserExamBeforeContextMenu(s, b, f, m);
    };
    BrowserExam->OnLoadError = [this](TChromium *s, ICefBrowser *b, const ICefFrame *f, int code,
                                      const QString &text, const QString &url) {
        BrowserExamLoadError(s, b, f, code, text, url);
    };
    BrowserExam->OnPreKeyEvent = [this](TChromium *s, ICefBrowser *b, const TCefKeyEvent *e, TMsg *m,
                                        bool &shortcut, bool &result) {
        BrowserExamPreKeyEvent(s, b, e, m, shortcut, result);
    };
    // The course and resources browsers: a network or certificate failure says why.
    for (TChromium *browser : {BrowserCours, BrowserAutres})
        browser->OnLoadError = [this](TChromium *s, ICefBrowser *b, const ICefFrame *f, int code,
                                      const QString &text, const QString &url) {
            BrowserPageLoadError(s, b, f, code, text, url);
        };
    QM_BIND(Butcanceldownload, &QPushButton::clicked, ButcanceldownloadClick);
}

void TForm1::installPagesBrowserHandlers()
{
    // The exam browser gets none: its downloads are refused.
    for (TChromium *browser : {BrowserAutres, BrowserCours}) {
        browser->OnBeforeDownload = [this](TChromium *s, ICefBrowser *b, ICefDownloadItem *item,
                                           const QString &suggestedName, ICefBeforeDownloadCallback *callback) {
            BrowserBeforeDownload(s, b, item, suggestedName, callback);
        };
        browser->OnDownloadUpdated = [this](TChromium *s, ICefBrowser *b, ICefDownloadItem *item,
                                            ICefDownloadItemCallback *callback) {
            BrowserDownloadUpdated(s, b, item, callback);
        };
    }
}
