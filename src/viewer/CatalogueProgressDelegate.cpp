/*
 * Reserves a strip at the right of an entry for a bar and a count, lets the base class paint the
 * entry in the remaining width, then draws the strip from the two item roles.
 */
#include "viewer/CatalogueProgressDelegate.h"

#include "viewer/CourseProgress.h"

#include <QPainter>

namespace {
constexpr int BarWidth = 48;
constexpr int BarHeight = 6;
constexpr int Gap = 6;
} // namespace

void CatalogueProgressDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    // An item without this role yields 0 and so takes the plain path.
    const int total = index.data(TotalRole).toInt();
    if (total <= 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // A count beyond the total is cut back, so 45 of 40 shows as full. The test above guarantees
    // that the lower bound does not exceed the upper one.
    const int seen = std::clamp(index.data(SeenRole).toInt(), 0, total);
    const QString count = progress::countText(seen, total);
    const int countWidth = option.fontMetrics.horizontalAdvance(count);
    // A count 40 pixels wide reserves 48 + 6 + 40 + 6 = 100 pixels: the gaps separate text from
    // bar and bar from count.
    const int side = BarWidth + Gap + countWidth + Gap;

    // The entry itself, in the room left of the progress.
    QStyleOptionViewItem textOption = option;
    textOption.rect.setRight(option.rect.right() - side);
    QStyledItemDelegate::paint(painter, textOption, index);

    // The view's painter is shared with other items, so the pen and brush set below must be
    // undone.
    painter->save();
    const QRect area(option.rect.right() - side + Gap, option.rect.top(), side - Gap, option.rect.height());
    const QRect bar(area.left(), area.center().y() - BarHeight / 2, BarWidth, BarHeight);
    const QPalette &pal = option.palette;
    painter->setPen(pal.color(QPalette::Mid));
    painter->setBrush(pal.color(QPalette::Base));
    // A one-pixel outline extends one pixel past the rectangle's width and height; shrinking it
    // keeps the frame within 48 by 6.
    painter->drawRect(bar.adjusted(0, 0, -1, -1));
    // The frame leaves 46 pixels inside: 12 of 40 fills 46 * 12 / 40 = 13. The 64-bit product
    // cannot overflow, and very small progress may round down to no fill at all.
    const int filled = int(qint64(bar.width() - 2) * seen / total);
    if (filled > 0)
        painter->fillRect(QRect(bar.left() + 1, bar.top() + 1, filled, bar.height() - 2), pal.color(QPalette::Highlight));
    painter->setPen(option.state & QStyle::State_Selected ? pal.color(QPalette::HighlightedText)
                                                          : pal.color(QPalette::Text));
    painter->drawText(QRect(bar.right() + Gap, area.top(), countWidth + 1, area.height()),
                      Qt::AlignVCenter | Qt::AlignLeft, count);
    painter->restore();
}
