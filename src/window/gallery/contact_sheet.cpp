/*
 * Plans and paints a sheet of frame pictures with captions. sheetGrid decides whether the frames
 * fit a one- or two-axis grid, sheetLayout turns that, or plain rows when there is none, into
 * rectangles and labels, and drawSheet paints them. Layout and painting are separate steps joined
 * by SheetLayout, whose cells are in the same order as the frames. The same font metrics should
 * serve both, since text heights and elided labels are worked out from them.
 */
#include "window/gallery/contact_sheet.h"

#include "core/batch/variation_engine.h"
#include "core/filter/record_labels.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace {

// A Grid value as the parameter table writes numbers, at the precision
// the run file gave the render tool ("0.333" of a third).
QString gridValueText(const ControlRecord& record, int32_t place)
{
    const std::optional<FrameValue> value = gridValue(record, place);
    if (!value)
        return QString();
    if (const bool* on = std::get_if<bool>(&*value))
        return *on ? QStringLiteral("on") : QStringLiteral("off");
    return shortestNumberText(frameValueText(*value).toDouble());
}

SheetAxis sheetAxis(const ControlRecord& record, int32_t count)
{
    SheetAxis axis{recordName(record), {}};
    // A place without a value still adds an empty text, so the number of values equals `count`;
    // sheetLayout takes its columns and rows from it.
    for (int32_t place = 0; place < count; ++place)
        axis.values << gridValueText(record, place);
    return axis;
}

SheetLabel label(const QRect& rect, const QString& text, int flags, const QFontMetrics& metrics)
{
    return {rect, metrics.elidedText(text, Qt::ElideRight, rect.width()), flags};
}

}  // namespace

int sheetCellHeight(const QFontMetrics& metrics)
{
    // A square for the picture, the caption lines under it and 12 pixels of spacing.
    return kSheetCell + kSheetTextLines * metrics.height() + 12;
}

std::optional<SheetGrid> sheetGrid(const std::vector<ControlRecord>& records, const std::vector<int32_t>& frames)
{
    const std::vector<GridSpan> spans = gridSpans(records);
    std::vector<size_t> rows;
    // The index of a span is also the index of its record, which is why the indexes are kept here
    // rather than the spans.
    for (size_t i = 0; i < spans.size(); ++i) {
        if (spans[i].count > 0)
            rows.push_back(i);
    }
    // A flat sheet has two directions, so no Grid rows, or more than two, leave the caller with
    // plain rows.
    if (rows.empty() || rows.size() > 2)
        return std::nullopt;
    // The last Grid row runs across and the first runs down. With a single one, front and back are
    // the same row and there is no down axis.
    const GridSpan& across = spans[rows.back()];
    // Widened before multiplying so large counts don't overflow 32 bits. Spans of 4 and 3 give 12
    // combinations: frames 0 to 11 have a place, and a frame 12 makes the whole grid none.
    const int64_t combinations = int64_t(across.count) * (rows.size() == 2 ? spans[rows.front()].count : 1);
    SheetGrid grid{sheetAxis(records[rows.back()], across.count), std::nullopt, {}};
    if (rows.size() == 2)
        grid.down = sheetAxis(records[rows.front()], spans[rows.front()].count);
    for (int32_t frame : frames) {
        if (frame < 0 || frame >= combinations)
            return std::nullopt;
        grid.places.emplace_back(across.placeOf(frame), rows.size() == 2 ? spans[rows.front()].placeOf(frame) : 0);
    }
    return grid;
}

SheetLayout sheetLayout(const QString& title, size_t frameCount, const std::optional<SheetGrid>& grid,
                        const QFontMetrics& metrics)
{
    const int line = metrics.height();
    const int height = sheetCellHeight(metrics);
    SheetLayout layout;
    const int top = kSheetMargin + line * 2;
    // Reads layout.size for the title's width, so it may be called only once the size is set.
    auto addTitle = [&] {
        layout.labels.push_back(label(QRect(kSheetMargin, kSheetMargin, layout.size.width() - kSheetMargin * 2, line),
                                      title, Qt::AlignLeft | Qt::AlignTop, metrics));
    };
    if (!grid) {
        // Rounds up, so one frame more than a full row starts a second row; no frames give no
        // rows.
        const int rows = int((frameCount + kSheetColumns - 1) / kSheetColumns);
        layout.size = QSize(kSheetMargin * 2 + kSheetColumns * kSheetCell, top + rows * height + kSheetMargin);
        addTitle();
        for (size_t i = 0; i < frameCount; ++i) {
            const int at = int(i);
            layout.cells.emplace_back(kSheetMargin + (at % kSheetColumns) * kSheetCell,
                                      top + (at / kSheetColumns) * height, kSheetCell, height);
        }
    } else {
        const int columns = int(grid->across.values.size());
        const int rows = grid->down ? int(grid->down->values.size()) : 1;
        // The down axis's name and values in a column of their own, as wide
        // as the widest of them, within the width of a cell.
        int side = 0;
        if (grid->down) {
            for (const QString& text : QStringList{grid->down->name} + grid->down->values)
                side = std::max(side, metrics.horizontalAdvance(text));
            // The 16 is room around the text, and labels are later cut to side - 8. A widest text
            // of 20 gives 36, raised to 48; one of 100 gives 116.
            side = std::clamp(side + 16, 48, kSheetCell);
        }
        const int left = kSheetMargin + side;
        // Leaves two lines above the pictures, one for the across axis's name and one for its
        // values, and a small gap.
        const int cellsTop = top + line * 2 + 4;
        // A grid of a column or two is still as wide as the folder's name,
        // up to the width of a sheet in rows.
        const int titleWidth = std::min(metrics.horizontalAdvance(title) + 4, kSheetColumns * kSheetCell);
        layout.size = QSize(std::max(left + columns * kSheetCell, kSheetMargin + titleWidth) + kSheetMargin,
                            cellsTop + rows * height + kSheetMargin);
        addTitle();
        layout.labels.push_back(label(QRect(left, top, columns * kSheetCell, line), grid->across.name,
                                      Qt::AlignHCenter | Qt::AlignTop, metrics));
        for (int c = 0; c < columns; ++c)
            layout.labels.push_back(label(QRect(left + c * kSheetCell + 4, top + line, kSheetCell - 8, line),
                                          grid->across.values[c], Qt::AlignHCenter | Qt::AlignTop, metrics));
        if (grid->down) {
            layout.labels.push_back(label(QRect(kSheetMargin, top + line, side - 8, line), grid->down->name,
                                          Qt::AlignLeft | Qt::AlignTop, metrics));
            // Beside the middle of the row's pictures.
            for (int r = 0; r < rows; ++r)
                layout.labels.push_back(label(QRect(kSheetMargin, cellsTop + r * height, side - 8, kSheetCell),
                                              grid->down->values[r], Qt::AlignRight | Qt::AlignVCenter, metrics));
        }
        // Cells follow the order of the frames, not of the grid, so cell i belongs to frame i. A
        // combination with no frame gets no cell and stays blank.
        for (const QPoint& place : grid->places)
            layout.cells.emplace_back(left + place.x() * kSheetCell, cellsTop + place.y() * height, kSheetCell, height);
    }
    return layout;
}

void drawSheetCell(QPainter& painter, const QRect& cell, const SheetFrame& frame, const QFontMetrics& metrics)
{
    const QRect picture(cell.left(), cell.top(), cell.width(), kSheetCell);
    if (frame.image.isNull()) {
        painter.drawRect(picture.adjusted(8, 8, -8, -8));
        painter.drawText(picture, Qt::AlignCenter, QStringLiteral("Image missing or unreadable"));
    } else {
        // Keeps 8 pixels free on each side and the proportions of the image; a small image is
        // enlarged to fit as well.
        const QSize size = frame.image.size().scaled(picture.size() - QSize(16, 16), Qt::KeepAspectRatio);
        painter.drawImage(QRect(picture.center() - QPoint(size.width() / 2, size.height() / 2), size), frame.image);
    }
    int y = picture.bottom() + 4;
    // The name takes one of the kSheetTextLines lines, so at most one fewer of the others follow.
    // This keeps the caption within the height sheetCellHeight reserves.
    for (const QString& line : QStringList{frame.name} + frame.lines.mid(0, kSheetTextLines - 1)) {
        painter.drawText(QRect(cell.left() + 4, y, cell.width() - 8, metrics.height()), Qt::AlignHCenter,
                         metrics.elidedText(line, Qt::ElideRight, cell.width() - 8));
        y += metrics.height();
    }
}

void drawSheet(QPainter& painter, const SheetLayout& layout, const std::vector<SheetFrame>& frames,
               const QFontMetrics& metrics)
{
    for (const SheetLabel& label : layout.labels)
        painter.drawText(label.rect, label.flags, label.text);
    // Stops at the shorter of the two lists, so a frame without a cell is not drawn.
    for (size_t i = 0; i < frames.size() && i < layout.cells.size(); ++i)
        drawSheetCell(painter, layout.cells[i], frames[i], metrics);
}
