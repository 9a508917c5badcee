#pragma once
// Where the contact sheet puts each frame and each label: the frames in
// rows of five, or, for a batch with one or two Grid rows, as that grid,
// the last Grid row across with its name and values above the columns and
// the first, when there are two, down the left beside the rows.

#include "core/filter/control_record.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QFontMetrics;
class QPainter;

// One frame's cell: its image (null when missing or unreadable), its name
// and its values.
struct SheetFrame {
    QString name;
    QStringList lines;
    QImage image;
};

inline constexpr int kSheetColumns = 5;
inline constexpr int kSheetCell = 220;     // thumbnail room, in pixels
inline constexpr int kSheetTextLines = 5;  // name and up to four values
inline constexpr int kSheetMargin = 24;
// A cell's height: the picture and its lines of text.
int sheetCellHeight(const QFontMetrics& metrics);

// A Grid row as one side of the sheet.
struct SheetAxis {
    QString name;
    QStringList values;  // numbers as the parameter table writes them; a check box off, on
};

// The Grid rows of a batch as the sheet's sides, and each frame's place
// on them.
struct SheetGrid {
    SheetAxis across;
    std::optional<SheetAxis> down;
    std::vector<QPoint> places;  // by frame: x its column, y its row
};

// The grid that `frames` (0-based, as the manifest numbers them) make in a
// batch of `records`: none unless one or two active rows are in Grid mode
// and each frame has its place among their values.
std::optional<SheetGrid> sheetGrid(const std::vector<ControlRecord>& records, const std::vector<int32_t>& frames);

struct SheetLabel {
    QRect rect;
    QString text;  // elided to fit `rect`
    int flags = 0;
};

struct SheetLayout {
    QSize size;
    std::vector<QRect> cells;        // by frame
    std::vector<SheetLabel> labels;  // the title first
};

// The sheet of `frameCount` frames with `title` atop, in rows of five, or
// as `grid` when given.
SheetLayout sheetLayout(const QString& title, size_t frameCount, const std::optional<SheetGrid>& grid,
                        const QFontMetrics& metrics);

void drawSheetCell(QPainter& painter, const QRect& cell, const SheetFrame& frame, const QFontMetrics& metrics);
// The labels and cells of `layout`, each frame in its own.
void drawSheet(QPainter& painter, const SheetLayout& layout, const std::vector<SheetFrame>& frames,
               const QFontMetrics& metrics);
