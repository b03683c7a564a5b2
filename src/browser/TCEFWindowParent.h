#pragma once
// The host widget of one browser. Keys that the page leaves come back here
// (Chromium re-sends them to the view's parent), which makes the host the
// natural place for the "after the page" key event.
#include <QWidget>
#include <functional>

class QKeyEvent;

class TCEFWindowParent : public QWidget {
    Q_OBJECT
public:
    explicit TCEFWindowParent(QWidget *parent = nullptr);

    // Makes the browser fill the host (the layout does it; kept for the callers).
    void UpdateSize();

    std::function<void(QKeyEvent *)> afterPageKey;

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
};
