// The hidden "Proxy" page.
#include "settings/ProxyPortBox.h"
#include "shell/Dialogs.h"
#include "browser/TChromium.h"
#include "shell/TForm1.h"

void TForm1::runproxyClick()
{
    setTabVisible(TabProxy, true);
    PageControl->setCurrentWidget(TabProxy);
}

void TForm1::BokproxyClick()
{
    // A port that is not a whole number is refused here, so that the learner
    // sees why, rather than a proxy that silently does nothing.
    const ProxyPortEntry port = readProxyPortBox(ProxyPortEdt->text());
    if (!port.ok) {
        dialogs().showMessage(port.message);
        return;
    }
    ProxyData_.Host = ProxyServerEdt->text();
    ProxyData_.Port = port.port;
    ProxyData_.UserName = ProxyUsernameEdt1->text();
    ProxyData_.Password = ProxyPasswordEdt1->text();
    setProxyData();
    SaveUserPrefs();
    setTabVisible(TabProxy, false);
    PageControl->setCurrentWidget(parametres);
}

void TForm1::BcancelPClick()
{
    setTabVisible(TabProxy, false);
    PageControl->setCurrentWidget(parametres);
}

void TForm1::setProxyData()
{
    for (TChromium *b : {BrowserCours, BrowserExam, BrowserAutres}) {
        b->ProxyServer = ProxyData_.Host;
        b->ProxyPort = ProxyData_.Port;
        b->ProxyUsername = ProxyData_.UserName;
        b->ProxyPassword = ProxyData_.Password;
    }
    for (TChromium *b : {BrowserCours, BrowserExam, BrowserAutres})
        b->UpdatePreferences();
}
