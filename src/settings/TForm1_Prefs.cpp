// The user preference file as the main window uses it.
#include "settings/PreferenceStore.h"
#include "settings/TForm1_Theme.h"
#include "settings/UserPrefs.h"
#include "shell/Dialogs.h"
#include "shell/TForm1.h"

namespace {
// Does nothing once prefs exists, so each entry point below can call it first, in whatever order
// they run. The store is made before the UserPrefs, which keeps a reference to it.
void ensurePrefs(TForm1 &form, std::unique_ptr<PreferenceStore> &store, std::unique_ptr<UserPrefs> &prefs)
{
    if (prefs)
        return;
    store = std::make_unique<PreferenceStore>();
    prefs = std::make_unique<UserPrefs>(
        *store, [&form](const QString &action, const QString &detail) { form.LogEvent(action, detail); });
}
} // namespace

void TForm1::SaveUserPrefs()
{
    if (ActiveCours.isEmpty())
        return;
    ensurePrefs(*this, prefsStore_, prefs_);
    flushCourseProgress();
    const UserPrefs::SaveOutcome outcome = prefs_->save(*this, TreeView1->width(), ProxyData_);
    for (const QString &message : outcome.messages)
        dialogs().showMessage(message);
}

void TForm1::ChargerPrefUser(const QString &CourseName)
{
    ensurePrefs(*this, prefsStore_, prefs_);
    // At start, before the window shows: the theme, and where its control writes.
    if (CourseName.isEmpty())
        if (auto *theme = findChild<ThemeSetting *>()) {
            theme->preferenceRead(prefs_->theme());
            theme->setWriter([this](const QString &value) {
                // Asked for again at each choice, because releasePrefs() may have dropped both
                // objects since this writer was set.
                ensurePrefs(*this, prefsStore_, prefs_);
                prefs_->saveTheme(value);
            });
        }
    const UserPrefs::LoadOutcome outcome = prefs_->load(CourseName, *this, ProxyData_);
    // Without a file load() has changed nothing, so the proxy boxes and the browsers keep what
    // they have.
    if (!outcome.fileFound)
        return;
    if (outcome.treeWidth)
        TreeView1->setFixedWidth(*outcome.treeWidth);
    ProxyServerEdt->setText(ProxyData_.Host);
    ProxyPortEdt->setText(QString::number(ProxyData_.Port));
    ProxyUsernameEdt1->setText(ProxyData_.UserName);
    ProxyPasswordEdt1->setText(ProxyData_.Password);
    // Comes after load() has filled ProxyData_, from which the three browsers take their proxy.
    setProxyData();
}

PreferenceStore &TForm1::prefsStore()
{
    ensurePrefs(*this, prefsStore_, prefs_);
    return *prefsStore_;
}

void TForm1::releasePrefs()
{
    // The reverse of the order of creation: prefs_ refers to the store and must go first.
    prefs_.reset();
    prefsStore_.reset();
}
