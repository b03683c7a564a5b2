/*
 * Overrides Qt's accessible role for plain QFrame panels and top-level QWidgets through one
 * factory function, and leaves other objects to Qt.
 */
#include "access/AccessibleRoles.h"

#include <QAccessibleWidget>
#include <QFrame>
#include <QWidget>

namespace {
QAccessibleInterface *accessibleRole(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    // Only the classes themselves: their subclasses (labels, lists, Qt's own
    // pop-ups) keep the interfaces Qt gives them.
    const char *const exact = object->metaObject()->className();
    // Qt asks again with each base class name: a QLabel comes round as "QFrame" too, and the exact
    // name turns it away.
    if (className == QLatin1String("QFrame") && qstrcmp(exact, "QFrame") == 0 && !widget->isWindow())
        return new QAccessibleWidget(widget, QAccessible::Pane);
    // The exact name is not compared here, so a subclass's window can match as well.
    if (className == QLatin1String("QWidget") && widget->isWindow()
        && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog))
        return new QAccessibleWidget(widget, widget->windowType() == Qt::Dialog ? QAccessible::Dialog
                                                                                : QAccessible::Window);
    return nullptr;
}
} // namespace

void installAccessibleRoles()
{
    QAccessible::installFactory(accessibleRole);
}
