/*
 * Keeps the desktop's light or dark preference, read over D-Bus. The constructor subscribes to the
 * portal's change signal, then sends one asynchronous read for the starting value. Both answers
 * end in take(), which unwraps and maps the value and emits changed() only when the scheme
 * differs. Without a session bus, or until an answer comes, the scheme stays Unknown.
 */
#include "shell/DesktopColourScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {
const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Settings");
const QString group = QStringLiteral("org.freedesktop.appearance");
const QString key = QStringLiteral("color-scheme");
} // namespace

DesktopColourScheme::DesktopColourScheme(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return; // no desktop session: the platform's palette alone
    // Subscribed before the read is sent, so that a change made while the read is pending is not
    // missed.
    bus.connect(service, path, interface, QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Read"));
    read << group << key;
    // The call gives up after 2000 ms; an error reply leaves the scheme as it was.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (!reply.isError())
            take(reply.value().variant());
        w->deleteLater();
    });
}

void DesktopColourScheme::settingChanged(const QString &changedGroup, const QString &changedKey,
                                         const QDBusVariant &value)
{
    // The signal is sent for other settings too, so those are filtered out here.
    if (changedGroup == group && changedKey == key)
        take(value.variant());
}

void DesktopColourScheme::take(const QVariant &value)
{
    // Read() wraps the value in one more variant than SettingChanged does.
    QVariant v = value;
    // A Read() answer arrives here as a variant still holding a variant of 1: one turn of the loop
    // leaves 1, hence Dark. A plain 1 from the signal skips the loop.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    // 1: prefers dark, 2: prefers light, 0: no preference.
    const uint code = v.toUInt();
    const Scheme next = code == 1 ? Scheme::Dark : code == 2 ? Scheme::Light : Scheme::Unknown;
    if (next == scheme_)
        return;
    scheme_ = next;
    emit changed();
}
