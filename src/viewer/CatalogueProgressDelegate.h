#pragma once
// Paints a catalogue entry as usual, its text unchanged, with the course's
// progress beside it on the right: a small bar and "12 / 40". Entries without
// a record (folders, courses never opened) are painted as before.
#include <QStyledItemDelegate>

class CatalogueProgressDelegate : public QStyledItemDelegate {
public:
    // Item data: the slides read and the course's slide count.
    static constexpr int SeenRole = Qt::UserRole + 40;
    static constexpr int TotalRole = Qt::UserRole + 41;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
