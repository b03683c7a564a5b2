#include "shell/WindowKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>

namespace {
// A browser's host holds its view; the view hands the focus to its page.
QWebEngineView *viewIn(const QWidget *w)
{
    return w ? w->findChild<QWebEngineView *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool reachable(const QWidget *w)
{
    if (!w || !w->isVisible() || !w->isEnabled())
        return false;
    if (const QWebEngineView *view = viewIn(w))
        return view->isVisible();
    return w->focusPolicy() & Qt::TabFocus;
}

void focusOn(QWidget *w, Qt::FocusReason reason)
{
    if (QWebEngineView *view = viewIn(w))
        view->setFocus(reason); // the engine puts the page's first (or last) field first in line
    else
        w->setFocus(reason);
}

std::vector<QPointer<QWidget>> guarded(const std::vector<QWidget *> &widgets)
{
    return {widgets.begin(), widgets.end()};
}
} // namespace

WindowKeys::WindowKeys(QWidget *window, QTabWidget *tabs, const std::vector<QWidget *> &readingOrder)
    : QObject(window), window_(window), tabs_(tabs), order_(guarded(readingOrder))
{
    // Before every widget's own filters, the pages' included.
    qApp->installEventFilter(this);
}

void WindowKeys::setPanes(QWidget *page, const std::vector<QWidget *> &panes)
{
    panes_.emplace_back(page, guarded(panes));
}

void WindowKeys::keepTabOutOf(QWidget *browserHost)
{
    tabShielded_.emplace_back(browserHost);
}

int WindowKeys::entryHolding(const QWidget *w, const std::vector<QPointer<QWidget>> &entries) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i] && (entries[i] == w || entries[i]->isAncestorOf(w)))
            return int(i);
    return -1;
}

bool WindowKeys::moveFocus(bool forward)
{
    const QWidget *focus = QApplication::focusWidget();
    const int at = entryHolding(focus, order_);
    if (at < 0)
        return false;
    QWidget *entry = order_[size_t(at)];
    if (focus && focus != entry && !focus->isVisible() && viewIn(entry) && reachable(entry)) {
        // The engine swaps its page widget as a page gives way to the next (a
        // slide turned): the hidden one hands the focus on, and it stays with
        // the page, on the widget that takes over.
        QTimer::singleShot(0, entry, [entry] {
            if (reachable(entry))
                focusOn(entry, Qt::OtherFocusReason);
        });
        return true;
    }
    const int n = int(order_.size());
    for (int step = 1; step < n; ++step) {
        QWidget *next = order_[size_t((at + (forward ? step : n - step)) % n)];
        if (reachable(next)) {
            focusOn(next, forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true; // nothing else to go to: the focus stays
}

void WindowKeys::cyclePanes(bool forward)
{
    std::vector<QPointer<QWidget>> panes;
    for (const auto &[page, own] : panes_)
        if (page == tabs_->currentWidget())
            panes = own;
    panes.emplace_back(tabs_->tabBar());
    panes.erase(std::remove_if(panes.begin(), panes.end(), [](const QPointer<QWidget> &p) { return !reachable(p); }),
                panes.end());
    if (panes.empty())
        return;
    const int n = int(panes.size());
    const int at = entryHolding(QApplication::focusWidget(), panes);
    const int next = at < 0 ? (forward ? 0 : n - 1) : (at + (forward ? 1 : n - 1)) % n;
    focusOn(panes[size_t(next)], Qt::OtherFocusReason);
}

void WindowKeys::switchTab(bool forward)
{
    const int n = tabs_->count();
    const int at = tabs_->currentIndex();
    for (int step = 1; step < n; ++step) {
        const int i = (at + (forward ? step : n - step)) % n;
        if (tabs_->isTabVisible(i) && tabs_->isTabEnabled(i)) {
            // The focus goes to the tab bar first, so that it does not wander
            // off the page that hides; there the new tab's name is read out.
            tabs_->tabBar()->setFocus(Qt::OtherFocusReason);
            tabs_->setCurrentIndex(i);
            return;
        }
    }
}

void WindowKeys::addKey(QKeyCombination key, std::function<void()> action)
{
    keys_.emplace_back(key, std::move(action));
}

bool WindowKeys::take(QWidget *target, const QKeyEvent *key)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    for (const auto &[combination, action] : keys_) {
        if (combination == QKeyCombination(mods, Qt::Key(key->key()))) {
            action();
            return true;
        }
    }
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    if (mods & (Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (ctrl) {
            switchTab(key->key() == Qt::Key_Tab && !shift);
            return true;
        }
        if (entryHolding(target, tabShielded_) < 0)
            return false; // the control, or the page, moves the focus itself
        moveFocus(key->key() == Qt::Key_Tab && !shift);
        return true;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        if (!ctrl)
            return false;
        switchTab(key->key() == Qt::Key_PageDown);
        return true;
    case Qt::Key_F6:
        if (ctrl)
            return false;
        cyclePanes(!shift);
        return true;
    default: return false;
    }
}

bool WindowKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !window_ || !tabs_)
        return false;
    auto *target = static_cast<QWidget *>(watched);
    return target->window() == window_ && take(target, static_cast<QKeyEvent *>(event));
}
