#pragma once
// Draws a grid item as the style does, then its marks on the thumbnail's
// corner: a green check for a pick, a red cross for a reject, the stars.

#include <QStyledItemDelegate>

class MarkDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
