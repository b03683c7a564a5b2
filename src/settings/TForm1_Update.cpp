// The update check at start-up.
#include "course/ContentServer.h"
#include "course/FailedRead.h"
#include "course/HttpClient.h"
#include "settings/UpdateCheck.h"
#include "shell/Dialogs.h"
#include "shell/TForm1.h"

#include <QUrl>

bool TForm1::httpgettext(const QString &url, QStringList &lines)
{
    LogEvent(QStringLiteral("Charge fichier ") + url, QStringLiteral("httpgettext url=") + url);
    // The content server's client: a version list on the same server shares its connection.
    const HttpResult r = httpClient_->get(url, ProxyData_, QString(), QString(), HttpOptions().maxBodyBytes);
    if (!r.ok) {
        if (!url.isEmpty()) // no version list configured: nothing was asked
            logFailedRead(logger_, {QUrl(url).toDisplayString(QUrl::RemoveUserInfo), r.cause, r.detail});
        return false;
    }
    lines = ContentServer::bodyLines(r.body);
    return true;
}

void TForm1::VerifieMiseAJour()
{
    qm::UpdateCheckHooks hooks;
    hooks.fetch = [this](const QString &url, QStringList &lines) { return httpgettext(url, lines); };
    hooks.log = [this](const QString &action, const QString &detail) { LogEvent(action, detail); };
    hooks.showMessage = [](const QString &text) { dialogs().showMessage(text); };
    hooks.endProgram = [this] {
        Closing = true; // the window closes without the quit question
        for (QTimer *timer : {TimerCours, TimerExam, TimerAutres, timerchargeAuto})
            timer->stop(); // no browser and no course any more, nor a tick held meanwhile
        postToMainThread(this, [this] { close(); });
    };
    qm::runUpdateCheck(DevMode, settings_.VersionListUrl, settings_.DownloadSite, hooks);
}
