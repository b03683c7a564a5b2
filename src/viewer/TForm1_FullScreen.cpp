/*
 * Switches the form between its normal look and the slide alone, by hiding the widgets around the
 * slide and zeroing the layout margins. enter saves the window state, focus, margins, tab style
 * and hidden widgets, and leave puts them back, so the two must run in pairs; on_ guards both
 * against a repeated call. Keys come through an application-wide event filter, and leaving the
 * course tab also calls leave. Two overlay labels, each with its own timer, show the way out and
 * the slide counter.
 */
#include "viewer/TForm1_FullScreen.h"

#include "browser/TChromium.h"
#include "access/ScreenReaderNotice.h"
#include "shell/TForm1.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {
const QString noteText = QStringLiteral("Échap ou F11 pour quitter le plein écran");

// The layouts that hold the slide's host, from its own up to the window's.
std::vector<QLayout *> layoutsAround(QWidget *host)
{
    std::vector<QLayout *> found;
    // The window itself is still visited, then the walk stops, so an owner window beyond it is
    // untouched.
    for (QWidget *w = host->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        std::vector<QLayout *> todo{w->layout()};
        while (!todo.empty()) {
            QLayout *layout = todo.back();
            todo.pop_back();
            // Items that are widgets or spacers give a null layout, as does a parent without one.
            if (!layout)
                continue;
            found.push_back(layout);
            for (int i = 0; i < layout->count(); ++i)
                todo.push_back(layout->itemAt(i)->layout());
        }
    }
    return found;
}
} // namespace

FullScreenReading::FullScreenReading(TForm1 &form)
    : QObject(&form), form_(form), noteTimer_(new QTimer(this)), counterTimer_(new QTimer(this))
{
    QWidget *after = form.bnonvue ? static_cast<QWidget *>(form.bnonvue) : form.right;
    button_ = new QPushButton(QStringLiteral("⤢"), form.PanelBas);
    button_->setObjectName(QStringLiteral("PleinEcran"));
    // Same size, 3 pixels to the right of its neighbour: one at x 100 and 40 wide puts this at
    // 143.
    button_->setGeometry(after->geometry().translated(after->width() + 3, 0));
    button_->setAccessibleName(QStringLiteral("Plein écran"));
    button_->setToolTip(QStringLiteral("Plein écran (F11) : la diapositive seule sur tout l'écran"));
    button_->setAccessibleDescription(QStringLiteral("F11. Échap ou F11 pour en sortir"));
    button_->setFocusPolicy(form.right->focusPolicy());
    // Stays off until the tab handler below sees the course tab come to the front.
    button_->setEnabled(false);
    connect(button_, &QPushButton::clicked, this, &FullScreenReading::enter);

    note_ = makeOverlay(14);
    note_->setText(noteText);
    counter_ = makeOverlay(16);
    noteTimer_->setSingleShot(true);
    noteTimer_->setInterval(kNoteMs);
    connect(noteTimer_, &QTimer::timeout, note_, &QWidget::hide);
    counterTimer_->setSingleShot(true);
    counterTimer_->setInterval(kCounterMs);
    connect(counterTimer_, &QTimer::timeout, counter_, &QWidget::hide);

    // Only the course tab goes full screen; leaving it ends full screen.
    connect(form.PageControl, &QTabWidget::currentChanged, this, [this] {
        const bool cours = form_.PageControl->currentWidget() == form_.Cours;
        button_->setEnabled(cours);
        if (on_ && !cours)
            leave();
    });
    // The counter shows once the turned slide's page is there.
    connect(form.BrowserCours, &TChromium::loadEnded, this, [this] {
        // enter records the current slide, so neither going in nor reloading the same slide shows
        // the counter.
        if (on_ && form_.NumDiapo != lastSlide_)
            showCounter();
    });
    form.installEventFilter(this);
    // On the application, the filter sees a key before the focused widget does, whichever widget
    // of the window that is.
    qApp->installEventFilter(this);
}

QLabel *FullScreenReading::makeOverlay(int pointSize)
{
    auto *label = new QLabel(&form_);
    // Clicks pass through to the slide beneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setFocusPolicy(Qt::NoFocus);
    // Light text on a dark, nearly opaque plate: readable over any slide.
    label->setStyleSheet(QStringLiteral("QLabel { background-color: rgba(20, 20, 20, 215); color: #ffffff;"
                                        " border-radius: 6px; padding: 8px 16px; font-size: %1pt; }")
                             .arg(pointSize));
    label->hide();
    return label;
}

void FullScreenReading::hideAroundSlide()
{
    // Every visible widget beside the slide's host, its own ancestors' included,
    // up to the window; the screen reader's notices stay.
    for (QWidget *w = form_.CEFWindowParent3; w && w != &form_; w = w->parentWidget()) {
        QWidget *parent = w->parentWidget();
        if (!parent)
            break;
        for (QWidget *sibling : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            // Widgets already hidden are not recorded, or leave would show what was hidden before.
            if (sibling == w || sibling->isWindow() || !sibling->isVisible() || sibling == note_
                || sibling == counter_ || sibling->inherits("ScreenReaderNoticeLine"))
                continue;
            hidden_.emplace_back(sibling);
            sibling->hide();
        }
    }
    for (QLayout *layout : layoutsAround(form_.CEFWindowParent3)) {
        // Kept as guarded pointers, like the hidden widgets: one destroyed during full screen
        // reads as null and leave skips it.
        margins_.emplace_back(layout, layout->contentsMargins());
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // No frame around the tab's page either.
    documentMode_ = form_.PageControl->documentMode();
    form_.PageControl->setDocumentMode(true);
}

void FullScreenReading::enter()
{
    if (on_ || form_.PageControl->currentWidget() != form_.Cours)
        return;
    // Set before the window grows, so that the resize it causes places the overlays.
    on_ = true;
    // State and focus are read before anything changes: hiding the focused widget would move the
    // focus, and showFullScreen alters the state.
    windowState_ = form_.windowState();
    focus_ = QApplication::focusWidget();
    lastSlide_ = form_.NumDiapo;
    hideAroundSlide();
    form_.showFullScreen();
    if (QWidget *view = form_.BrowserCours->View())
        view->setFocus(Qt::OtherFocusReason); // the slide keys work at once
    placeOverlays();
    note_->show();
    note_->raise();
    noteTimer_->start();
    if (ScreenReaderNotice *notice = form_.screenReaderNotice())
        notice->say(noteText);
}

void FullScreenReading::leave()
{
    if (!on_)
        return;
    // Cleared first, so that resizes during the restoration no longer place the overlays.
    on_ = false;
    noteTimer_->stop();
    counterTimer_->stop();
    note_->hide();
    counter_->hide();
    form_.PageControl->setDocumentMode(documentMode_);
    for (const auto &[layout, margins] : margins_)
        if (layout)
            layout->setContentsMargins(margins);
    margins_.clear();
    for (const QPointer<QWidget> &w : hidden_)
        if (w)
            w->show();
    hidden_.clear();
    if (windowState_ & Qt::WindowMaximized)
        form_.showMaximized();
    else
        form_.showNormal();
    // The page widget of the slide may have been replaced meanwhile: the
    // focus then goes back to the slide's view, which hands it on.
    QWidget *back = focus_;
    if (back && form_.CEFWindowParent3->isAncestorOf(back) && !back->isVisible())
        back = form_.BrowserCours->View();
    // Null when nothing had the focus or its widget is gone; the focus then stays where it is.
    if (back)
        back->setFocus(Qt::OtherFocusReason);
    focus_ = nullptr;
}

void FullScreenReading::showCounter()
{
    lastSlide_ = form_.NumDiapo;
    counter_->setText(QStringLiteral("%1 / %2").arg(form_.NumDiapo).arg(form_.MaxSlides));
    // Placed after the text is set, since the label's size follows from it: "9 / 12" is narrower
    // than "10 / 12".
    placeOverlays();
    counter_->show();
    counter_->raise();
    counterTimer_->start();
}

void FullScreenReading::placeOverlays()
{
    const QRect area = form_.rect();
    constexpr int margin = 24;
    note_->adjustSize();
    note_->move(area.center().x() - note_->width() / 2, area.top() + margin);
    counter_->adjustSize();
    // Worked from the bottom right corner: in a form 1920 wide, right() is 1919, so a counter 100
    // wide starts at 1919 - 24 - 100 = 1795.
    counter_->move(area.right() - margin - counter_->width(), area.bottom() - margin - counter_->height());
}

bool FullScreenReading::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &form_) {
        if (event->type() == QEvent::Resize && on_)
            placeOverlays();
        return false;
    }
    // Keys typed in another window, such as a dialog, pass through, as their widget's window is
    // not the form.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()
        || static_cast<QWidget *>(watched)->window() != &form_)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag is ignored, but Shift, Ctrl or Alt with either key leaves it to the focused
    // widget.
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (key->key() == Qt::Key_F11) {
        // Holding F11 down toggles once; the repeats are swallowed without effect.
        if (!key->isAutoRepeat()) {
            if (on_)
                leave();
            else
                enter();
        }
        // Tested after the toggle: on leaving, on_ is already false, but the course tab in front
        // still consumes the key. On other tabs F11 passes on.
        return on_ || form_.PageControl->currentWidget() == form_.Cours;
    }
    if (key->key() == Qt::Key_Escape && on_) {
        // A repeat from an Escape already held does not end full screen, though it is consumed.
        // Outside full screen, Escape goes on to its widget.
        if (!key->isAutoRepeat())
            leave();
        return true;
    }
    return false;
}
