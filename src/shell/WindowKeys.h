#pragma once
// The window's own keys, which no control and no page may take: Tab and
// Shift+Tab move the focus in reading order (through a browser's page where
// the page keeps its links and fields, past it where it must not see the key),
// F6 and Shift+F6 cycle the panes of the tab in front, and Ctrl+Tab,
// Ctrl+Shift+Tab, Ctrl+PageDown and Ctrl+PageUp switch tabs.
#include <QObject>
#include <QKeyCombination>
#include <QPointer>
#include <functional>
#include <vector>

class QKeyEvent;
class QTabWidget;
class QWidget;

class WindowKeys : public QObject {
public:
    // readingOrder: the window's controls top to bottom, left to right; a
    // browser's host stands for its page.
    WindowKeys(QWidget *window, QTabWidget *tabs, const std::vector<QWidget *> &readingOrder);

    // F6 on the tab page `page` goes round these panes, then the tab bar.
    void setPanes(QWidget *page, const std::vector<QWidget *> &panes);
    // Tab and Shift+Tab never reach this browser's page: they move on at once.
    void keepTabOutOf(QWidget *browserHost);
    // Another key of the window's own, wherever the focus is in it, a page
    // included (a shortcut would never see a key the page's widget takes).
    // key: a Qt key with its modifiers (Qt::CTRL | Qt::SHIFT | Qt::Key_F).
    void addKey(QKeyCombination key, std::function<void()> action);

    // The next (or previous) control in reading order after the focused one,
    // round from the last to the first. False when the focus is elsewhere.
    bool moveFocus(bool forward);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool take(QWidget *target, const QKeyEvent *key);
    void cyclePanes(bool forward);
    void switchTab(bool forward);
    int entryHolding(const QWidget *w, const std::vector<QPointer<QWidget>> &entries) const;

    QPointer<QWidget> window_;
    QPointer<QTabWidget> tabs_;
    std::vector<QPointer<QWidget>> order_;
    std::vector<std::pair<QPointer<QWidget>, std::vector<QPointer<QWidget>>>> panes_;
    std::vector<QPointer<QWidget>> tabShielded_;
    std::vector<std::pair<QKeyCombination, std::function<void()>>> keys_;
};
