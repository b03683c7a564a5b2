/*
 * Asks the session bus whether an assistive technology is in use and keeps the answer in one
 * environment variable, which webContentOnAccessibilityBus reads back later, so the decision has
 * to come first.
 */
#include "access/AssistiveTechnology.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {
const QString busService = QStringLiteral("org.a11y.Bus");
const char *const webAccessibilityVariable = "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY";

// Blocks for up to two seconds; an error or a timeout reads as false.
bool statusFlag(QDBusConnection &bus, const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(busService, QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.a11y.Status") << name;
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Get wraps the value in a variant, so it is unwrapped before the conversion.
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

bool assistiveTechnologyRunning()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Only a bus that is already there is asked: the question alone must not start it.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(busService))
        return false;
    return statusFlag(bus, QStringLiteral("ScreenReaderEnabled")) || statusFlag(bus, QStringLiteral("IsEnabled"));
}
} // namespace

void enableWebAccessibilityForAssistiveTechnology()
{
    // A variable already set, even to 0, wins, and the bus is not asked.
    if (!qEnvironmentVariableIsSet(webAccessibilityVariable) && assistiveTechnologyRunning())
        qputenv(webAccessibilityVariable, "1"); // read by the engine as it starts
}

bool webContentOnAccessibilityBus()
{
    // Unset, it reads as 0.
    return qEnvironmentVariableIntValue(webAccessibilityVariable) != 0;
}
