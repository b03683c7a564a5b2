#include "access/AccessibleEventOrder.h"

#include "access/AssistiveTechnology.h"
#include "access/PageReadingAccessible.h"

#include <QAccessible>

namespace {
QAccessible::Id lastFocused = 0;

void passOn(QAccessibleEvent *event);

// A page's widget takes the focus as a whole, but its parent (the view) lists
// the page's document as its child, not the widget: a screen reader takes a
// focus that no parent holds for a dead object and stays where it was. The
// focus inside the page (its document, or the element in focus) is reported
// instead.
QAccessibleInterface *focusInside(QAccessibleInterface *iface)
{
    // Without web content on the bus there is nothing inside; asking would put it there.
    if (!iface || !iface->isValid() || !webContentOnAccessibilityBus())
        return nullptr;
    QAccessibleInterface *parent = iface->parent();
    if (!parent || parent->indexOfChild(iface) >= 0)
        return nullptr;
    QAccessibleInterface *inner = iface->focusChild();
    return inner && inner != iface && inner->isValid() ? inner : nullptr;
}

void screen(QAccessibleEvent *event)
{
    QAccessibleInterface *iface = event->accessibleInterface();
    switch (event->type()) {
    case QAccessible::Focus:
        if (QAccessibleInterface *inner = focusInside(iface)) {
            // The document itself has no text to read on from.
            if (QAccessibleInterface *reading = pageReadingFor(inner))
                inner = reading;
            QAccessibleEvent moved(inner, QAccessible::Focus);
            lastFocused = QAccessible::uniqueId(inner);
            passOn(&moved);
            return;
        }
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
