// Keys and mouse over the course browser. These handlers answer the browser at
// once; the slide moves and the tree rebuild are queued to the main thread.
#include "common/TextRules.h"
#include "course/LineFiles.h"
#include "shell/ErrorReport.h"
#include "browser/TChromium.h"
#include "shell/TForm1.h"

namespace {
// Non-client mouse messages: never sent to the page widget here, but swallowed all the same.
bool isNonClientButton(quint32 msg)
{
    return (msg >= WM_NCLBUTTONDOWN && msg <= WM_NCMBUTTONUP) || (msg >= WM_NCXBUTTONDOWN && msg <= WM_NCXBUTTONDBLCLK);
}
} // namespace

void TForm1::BrowserCoursPreKeyEvent(TChromium *, ICefBrowser *, const TCefKeyEvent *event, TMsg *osEvent,
                                     bool &isKeyboardShortcut, bool &Result)
{
    isKeyboardShortcut = true;
    // U alone: the next slide not yet read. On its key-up, as the slide keys.
    if (event && osEvent && event->windows_key_code == VK_U && osEvent->message == WM_KEYUP
        && event->modifiers == EVENTFLAG_NONE)
        postToMainThread(this, [this] { guarded([this] { bnonvueClick(); }); });
    switch (event ? event->windows_key_code : 0) {
    case VK_BACK:
    case VK_RETURN:
    case VK_SPACE:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: break; // on to the page, then to BrowserKeyEvent
    default: Result = true; break;
    }
}

void TForm1::BrowserKeyEvent(TChromium *, ICefBrowser *browser, const TCefKeyEvent *event, TMsg *osEvent,
                             bool &Result)
{
    if (PageControl->currentWidget() == Cours) {
        Result = true;
        // Only the key-up counts, so a held key moves one slide.
        if (event && osEvent && osEvent->message == WM_KEYUP) {
            switch (event->windows_key_code) {
            case VK_BACK:
            case VK_LEFT:
            case VK_UP: QueueSlideMove(-1); break;
            case VK_RETURN:
            case VK_SPACE:
            case VK_RIGHT:
            case VK_DOWN: QueueSlideMove(+1); break;
            default: break;
            }
        }
    }
    if (event && event->kind == KEYEVENT_RAWKEYDOWN && event->windows_key_code == VK_F5) {
        Result = true;
        if (browser)
            browser->ReloadIgnoreCache();
        postToMainThread(this, [this] {
            guarded([this] {
                beginServerOperation(); // the summary as the server has it now
                TreeView1->setVisible(linefiles::isLinksFile(urlSommaire) ? ChargerSommaireliens(urlSommaire)
                                                                          : ChargerSommaire(urlSommaire));
            });
        });
    }
}

void TForm1::ChromiumProtect_OnRenderCompMsg(TChromium *, TMessage &Message, bool &Handled)
{
    Handled = false;
    if (qm::asciiUpper(qm::extensionPart(DiapFile)) != QLatin1String(".JPG"))
        return; // pages and documents keep the mouse for themselves
    switch (Message.Msg) {
    case WM_MOUSEWHEEL:
        Handled = true;
        // One slide per message: turned away from the learner, back; toward, on.
        QueueSlideMove(qint16(HiWord(Message.WParam)) >= 0 ? -1 : +1);
        break;
    case WM_LBUTTONDOWN:
        // The page still sees the click; the last 24 pixels on the right do not advance.
        if (qint16(LoWord(quintptr(Message.LParam))) <= CEFWindowParent3->width() - 25)
            QueueSlideMove(+1);
        break;
    case WM_RBUTTONDOWN:
        Handled = true;
        QueueSlideMove(-1);
        break;
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP: Handled = true; break;
    default: Handled = isNonClientButton(Message.Msg); break;
    }
}
