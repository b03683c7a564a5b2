/*
 * Keeps one top-level frame and its text line in a static record that show() fills, say() writes
 * to and close() empties; a null frame stands for "no picture". show() runs the event loop until
 * the window is exposed, because the repaints made by say() come from a main thread that handles
 * no events. Aside hides the frame for its own lifetime.
 */
#include "shell/StartupPicture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace startuppicture {
namespace {

const QString kStarting = QStringLiteral("Démarrage…");

struct Picture {
    QFrame *frame = nullptr;
    QLabel *line = nullptr;
};

Picture &picture()
{
    static Picture p;
    return p;
}

} // namespace

void show()
{
    Picture &p = picture();
    if (p.frame)
        return;
    p.frame = new QFrame(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint);
    p.frame->setObjectName(QStringLiteral("StartupPicture"));
    p.frame->setWindowTitle(QStringLiteral("Quillmere – démarrage"));
    p.frame->setFrameShape(QFrame::Box);
    p.frame->setAutoFillBackground(true);
    p.frame->setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QVBoxLayout(p.frame);
    layout->setContentsMargins(32, 24, 32, 24);
    auto *name = new QLabel(QStringLiteral("Quillmere"), p.frame);
    QFont big = name->font();
    big.setPointSizeF(big.pointSizeF() * 2);
    big.setBold(true);
    name->setFont(big);
    name->setAlignment(Qt::AlignCenter);
    p.line = new QLabel(kStarting, p.frame);
    p.line->setObjectName(QStringLiteral("StartupPictureLine"));
    p.line->setAlignment(Qt::AlignCenter);
    p.line->setMinimumWidth(420);
    layout->addWidget(name);
    layout->addWidget(p.line);
    p.frame->adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen())
        p.frame->move(screen->availableGeometry().center() - p.frame->rect().center());
    p.frame->show();
    // Until the window system has shown it (bounded): later paints happen while the
    // main thread blocks, and only reach a window that is already exposed.
    QElapsedTimer clock;
    clock.start();
    // The window handle is null until the native window exists, hence the test before isExposed().
    // After a second the start goes on, exposed or not.
    while (clock.elapsed() < 1000 && !(p.frame->windowHandle() && p.frame->windowHandle()->isExposed()))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    p.frame->repaint();
}

void say(const QString &text)
{
    Picture &p = picture();
    if (!p.frame)
        return;
    p.line->setText(text.isEmpty() ? kStarting : text);
    p.frame->repaint();
}

void close()
{
    Picture &p = picture();
    // Deleting the frame deletes its labels too, so the record is reset to drop both pointers. A
    // second call deletes null and does nothing; show() could then build a new picture.
    delete p.frame;
    p = Picture();
}

bool isShown() { return picture().frame != nullptr; }

Aside::Aside()
{
    Picture &p = picture();
    // Of two nested Asides, the inner one finds the frame hidden already and leaves hid_ false, so
    // only the outer one shows it again.
    if (p.frame && p.frame->isVisible()) {
        p.frame->hide();
        hid_ = true;
    }
}

Aside::~Aside()
{
    Picture &p = picture();
    // The frame is looked up again because close() may have run while the box was open.
    if (hid_ && p.frame)
        p.frame->show(); // painted by the next read that waits, or the event loop
}

} // namespace startuppicture
