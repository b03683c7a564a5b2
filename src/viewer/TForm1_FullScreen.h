#pragma once
// Full-screen reading: the course browser alone on the whole screen.
//
// F11 from anywhere in the window while "Cours" is in front, or the bottom
// panel's "Plein écran" button, goes in; Esc or F11 goes back to the window as
// it was (maximised or not, the same tab, the focus where it was). Everything
// around the slide is hidden, not moved, so the slide keys, the wheel and the
// clicks on pictures reach the same handlers as in the window. A note tells the
// way out for a few seconds (and to a screen reader), and each slide turn shows
// the counter in a corner for a moment. The exam and resources tabs never go
// full screen; a page's own full-screen request (a video) is the engine's.
#include <QObject>
#include <QMargins>
#include <QPointer>
#include <vector>

class QLabel;
class QLayout;
class QPushButton;
class QTimer;
class QWidget;
class TForm1;

class FullScreenReading : public QObject {
    Q_OBJECT
public:
    static constexpr int kNoteMs = 3000;
    static constexpr int kCounterMs = 1500;

    // Owned by the form; adds its button to the bottom panel.
    explicit FullScreenReading(TForm1 &form);

    bool isOn() const { return on_; }
    void enter();
    void leave();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hideAroundSlide();
    void showCounter();
    void placeOverlays();
    QLabel *makeOverlay(int pointSize);

    TForm1 &form_;
    QPushButton *button_;
    QLabel *note_;
    QLabel *counter_;
    QTimer *noteTimer_;
    QTimer *counterTimer_;
    bool on_ = false;
    int lastSlide_ = 0;
    // What goes back as it was.
    Qt::WindowStates windowState_;
    QPointer<QWidget> focus_;
    std::vector<QPointer<QWidget>> hidden_;
    std::vector<std::pair<QPointer<QLayout>, QMargins>> margins_;
    bool documentMode_ = false;
};
