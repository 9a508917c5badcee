/*
 * Lets the base class paint the whole item first, then lays a small badge with the flag and stars
 * over it, read from the model's MarkRole at each paint, so no mark is kept here.
 */
#include "window/gallery/mark_delegate.h"

#include "window/gallery/results_model.h"

#include <QPainter>

void MarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const FrameMark mark = index.data(ResultsModel::MarkRole).value<FrameMark>();
    if (mark.isEmpty())
        return;
    QString badge;
    QColor color(Qt::black);
    if (mark.flag == PickFlag::Picked) {
        badge = QStringLiteral("✔");
        color = QColor(0x1b, 0x8a, 0x2e);
    } else if (mark.flag == PickFlag::Rejected) {
        badge = QStringLiteral("✘");
        color = QColor(0xc0, 0x1c, 0x28);
    }
    // A pick with 3 stars gives "✔ ★★★"; without a flag the space is left out too.
    if (mark.stars > 0)
        badge += (badge.isEmpty() ? QString() : QStringLiteral(" ")) + QString(mark.stars, QChar(0x2605));
    painter->save();
    QFont font = option.font;
    font.setBold(true);
    painter->setFont(font);
    // Measured in the bold font set above. Only the size is used, because the rectangle's own
    // origin lies at the text's baseline.
    const QRect text = painter->fontMetrics().boundingRect(badge).adjusted(-4, -2, 4, 2);
    const QRect box(option.rect.topLeft() + QPoint(6, 6), text.size());
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(255, 255, 255, 220));
    painter->drawRoundedRect(box, 4, 4);
    painter->setPen(mark.flag == PickFlag::None ? QColor(0xb8, 0x86, 0x0b) : color);
    painter->drawText(box, Qt::AlignCenter, badge);
    painter->restore();
}
