/*
 * Draws the three chapter marks in code on small transparent pixmaps and hands out shared icons,
 * each mark being a ringed circle with a half fill or a tick added.
 */
#include "viewer/ChapterMarkIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace progress {

namespace {
QIcon drawMark(Mark mark)
{
    constexpr int size = 14;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x2e, 0x7d, 0x32); // green, readable on white and on the selection
    // The inset leaves room for the pen: half of its 1.5 width reaches 0.75 beyond the circle, so
    // the ring spans 0.75 to 13.25 within the 14 pixels and is not clipped.
    const QRectF circle(1.5, 1.5, size - 3, size - 3);
    p.setPen(QPen(ink, 1.5));
    p.setBrush(mark == Mark::Done ? ink : Qt::white);
    p.drawEllipse(circle);
    if (mark == Mark::Started) {
        QPainterPath half;
        half.moveTo(circle.center());
        // Angles start at three o'clock and run counter-clockwise, so from 90 a sweep of 180
        // covers the left half.
        half.arcTo(circle, 90, 180);
        half.closeSubpath();
        p.fillPath(half, ink);
    } else if (mark == Mark::Done) {
        p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(4, 7.5), QPointF(6.2, 9.8), QPointF(10.2, 4.6)}));
    }
    // The same on the selected row: the style's tint would wash the green out.
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Selected);
    icon.addPixmap(pixmap, QIcon::Active);
    return icon;
}
} // namespace

const QIcon &markIcon(Mark mark)
{
    // The statics are built on the first call, which must therefore come after the application
    // object exists, as pixmaps need it. The returned references stay valid from one call to the
    // next.
    static const QIcon none;
    static const QIcon notStarted = drawMark(Mark::NotStarted);
    static const QIcon started = drawMark(Mark::Started);
    static const QIcon done = drawMark(Mark::Done);
    switch (mark) {
    case Mark::NotStarted: return notStarted;
    case Mark::Started: return started;
    case Mark::Done: return done;
    case Mark::None: break;
    }
    return none;
}

} // namespace progress
