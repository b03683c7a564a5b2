#include "shell/AccessibleEventOrder.h"

#include <QAccessible>

namespace {
QAccessible::Id lastFocused = 0;

void passOn(QAccessibleEvent *event);

void screen(QAccessibleEvent *event)
{
    QAccessibleInterface *iface = event->accessibleInterface();
    switch (event->type()) {
    case QAccessible::Focus:
        lastFocused = iface ? QAccessible::uniqueId(iface) : 0;
        break;
    case QAccessible::TextCaretMoved:
    case QAccessible::TextSelectionChanged:
        if (iface && iface->state().focused && QAccessible::uniqueId(iface) != lastFocused)
            return; // its focus is yet to be reported
        break;
    case QAccessible::TableModelChanged:
        // Qt has already updated the table's cache from it, and the bus has no
        // use for it: passed on, the cache would be updated twice.
        return;
    default:
        break;
    }
    passOn(event);
}

void passOn(QAccessibleEvent *event)
{
    // Qt has no public way to the platform's bridge but through
    // updateAccessibility, which calls a handler instead when one is installed.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(screen);
}
} // namespace

void installAccessibleEventOrder()
{
    QAccessible::installUpdateHandler(screen);
}
