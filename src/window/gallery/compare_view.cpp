/*
 * Shows two result frames together, as images and as a table of values. compare() stores the two
 * rows, then showFrames and showValues read everything again from the results model. Stepping goes
 * through the filter model to find the next right-hand row and ends in compare() as well, so both
 * halves of the view stay in step. The split button switches between two stacked pages and shows
 * the frames again.
 */
#include "window/gallery/compare_view.h"

#include "window/gallery/image_file.h"
#include "window/gallery/results_filter_model.h"
#include "window/gallery/results_model.h"
#include "window/gallery/split_image.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The image of `path`, or none when it is missing or cannot be read; the
// label beside it then says so.
QImage readImage(const QString& path, QString* why)
{
    // `why` is written just when no image is returned; on success the caller's string stays
    // untouched.
    if (path.isEmpty()) {
        *why = QStringLiteral("Image missing");
        return QImage();
    }
    ImageFile file(path);
    QImageReader& reader = file.reader();
    // Applies the orientation stored in the file, such as that of a photo taken upright; it has to
    // be set before read().
    reader.setAutoTransform(true);
    // A file that already has an error is not decoded. Its own error text is then preferred below,
    // with the reader's as the fallback for a failed decode.
    const QImage image = file.error() ? QImage() : reader.read();
    if (image.isNull())
        *why = file.isMissing()
                   ? QStringLiteral("Image missing")
                   : QStringLiteral("Image unreadable: %1").arg(file.error().value_or(reader.errorString()));
    return image;
}

void showImage(QLabel* label, const QImage& image, const QString& why)
{
    if (image.isNull()) {
        label->setPixmap(QPixmap());
        label->setText(why);
        return;
    }
    // Images are scaled down to the label's current size but never up: 1200x600 in a 600x600 label
    // becomes 600x300, while 64x64 is shown as it is.
    const QSize room = label->size();
    const QPixmap pixmap = QPixmap::fromImage(image);
    label->setPixmap(image.width() > room.width() || image.height() > room.height()
                         ? pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                         : pixmap);
}

QLabel* imageLabel(const char* name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumSize(64, 64);
    // With its size hint ignored, a label takes the room the layout gives it. Otherwise a large
    // pixmap would push the view wider, and the next image would be scaled to that larger label.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return label;
}

}  // namespace

// Both models are kept by reference and must outlive the view. mLeft and mRight are rows of
// `results`; `shown` supplies the order for stepping and which frames take part in it.
CompareView::CompareView(ResultsModel& results, ResultsFilterModel& shown, QWidget* parent)
    : QWidget(parent)
    , mResults(results)
    , mShown(shown)
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Compare two frames"));
    setAccessibleDescription(
        QStringLiteral("Left and Right step the right-hand frame through the batch; Escape goes back to the grid"));

    mTitle = new QLabel(this);
    mTitle->setObjectName(QStringLiteral("mCompareTitle"));
    mTitle->setWordWrap(true);
    mSplitButton = new QPushButton(QStringLiteral("Split View"), this);
    mSplitButton->setObjectName(QStringLiteral("mCompareSplitButton"));
    mSplitButton->setCheckable(true);
    mSplitButton->setAccessibleName(QStringLiteral("Split view"));
    mSplitButton->setAccessibleDescription(
        QStringLiteral("Shows the two frames as one image split by a line that can be dragged"));
    mSplitButton->setToolTip(QStringLiteral("One image split by a line you can drag, or the two side by side"));
    // Left and Right are the frame keys here, not the button's.
    mSplitButton->setFocusPolicy(Qt::TabFocus);

    mImages = new QStackedWidget(this);
    mImages->setObjectName(QStringLiteral("mCompareImages"));
    auto* sideBySide = new QWidget(mImages);
    auto* sideLayout = new QHBoxLayout(sideBySide);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    mLeftImage = imageLabel("mCompareLeftImage", sideBySide);
    mRightImage = imageLabel("mCompareRightImage", sideBySide);
    sideLayout->addWidget(mLeftImage);
    sideLayout->addWidget(mRightImage);
    mSplit = new SplitImage(mImages);
    mSplit->setObjectName(QStringLiteral("mCompareSplit"));
    mSplit->setAccessibleName(QStringLiteral("Split image"));
    mSplit->setAccessibleDescription(QStringLiteral(
        "The left frame left of the line, the right frame beyond it; drag the line, or Shift+Left and Shift+Right"));
    // The order of these two calls fixes the page numbers, 0 for side by side and 1 for split,
    // that the button's handler below relies on.
    mImages->addWidget(sideBySide);
    mImages->addWidget(mSplit);

    mDifferLine = new QLabel(this);
    mDifferLine->setObjectName(QStringLiteral("mCompareDiffer"));
    mDifferLine->setWordWrap(true);
    mValues = new QTableWidget(0, 3, this);
    mValues->setObjectName(QStringLiteral("mCompareValues"));
    mValues->setAccessibleName(QStringLiteral("Values of the two frames"));
    mValues->setAccessibleDescription(QStringLiteral("Each value of both frames; those that differ are in bold"));
    mValues->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mValues->setSelectionMode(QAbstractItemView::NoSelection);
    // Left and Right stay the frame keys; the table is read, not walked.
    mValues->setFocusPolicy(Qt::NoFocus);
    mValues->verticalHeader()->hide();
    mValues->horizontalHeader()->setStretchLastSection(true);

    auto* bar = new QHBoxLayout;
    bar->addWidget(mTitle, 1);
    bar->addWidget(mSplitButton);
    auto* below = new QWidget(this);
    auto* belowLayout = new QVBoxLayout(below);
    belowLayout->setContentsMargins(0, 0, 0, 0);
    belowLayout->addWidget(mDifferLine);
    belowLayout->addWidget(mValues);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(mImages);
    splitter->addWidget(below);
    // Extra height is shared three to one in favour of the images.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(splitter, 1);

    // The frames are read and scaled again after the page changes. Before the first compare() both
    // rows are -1 and showFrames returns at once.
    connect(mSplitButton, &QPushButton::toggled, this, [this](bool split) {
        mImages->setCurrentIndex(split ? 1 : 0);
        showFrames();
    });
}

void CompareView::keyPressEvent(QKeyEvent* event)
{
    // The keys come here from whichever of the view's widgets has the
    // focus: none of them takes these.
    if (event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down: stepRight(1); return;
        case Qt::Key_Left:
        case Qt::Key_Up: stepRight(-1); return;
        case Qt::Key_Escape: emit leaveRequested(); return;
        default: break;
        }
    }
    QWidget::keyPressEvent(event);
}

void CompareView::compare(int left, int right)
{
    // Both rows are stored first because showFrames and showValues take them from the members.
    // showValues has no check for -1, so the rows given here must exist in the results.
    mLeft = left;
    mRight = right;
    showFrames();
    showValues();
}

void CompareView::stepRight(int by)
{
    // Steps are counted in the grid's order, not the results' order. If the grid shows source rows
    // 4, 0, 2 and the right frame is row 0, it sits at place 1, and a step of 1 leads to place 2,
    // source row 2. A right frame the filter hides has no place in the grid, so the step does
    // nothing.
    const QModelIndex at = mShown.mapFromSource(mResults.index(mRight));
    if (!at.isValid())
        return;
    const int next = at.row() + by;
    if (next < 0 || next >= mShown.rowCount())
        return;
    compare(mLeft, mShown.mapToSource(mShown.index(next, 0)).row());
}

void CompareView::showFrames()
{
    if (mLeft < 0 || mRight < 0)
        return;
    auto name = [this](int row) {
        return QStringLiteral("%1 (frame\u00a0%2)")
            .arg(mResults.data(mResults.index(row)).toString())
            .arg(mResults.frameAt(row).frame);
    };
    // The two-argument arg() fills both places in one pass, so a "%2" inside the first name is not
    // replaced by the second.
    mTitle->setText(QStringLiteral("%1 and %2").arg(name(mLeft), name(mRight)));
    QString leftWhy;
    QString rightWhy;
    const QImage left = readImage(mResults.imagePath(mLeft), &leftWhy);
    const QImage right = readImage(mResults.imagePath(mRight), &rightWhy);
    // Both pages get the images whichever is in front, and the split image receives a null image
    // for a frame that could not be read.
    showImage(mLeftImage, left, leftWhy);
    showImage(mRightImage, right, rightWhy);
    mSplit->setImages(left, right);
    // A new name is announced: stepping through the frames is heard.
    setAccessibleName(QStringLiteral("Compare %1 with %2").arg(name(mLeft), name(mRight)));
}

void CompareView::showValues()
{
    const QStringList& columns = mResults.manifest().columns;
    const QStringList& left = mResults.frameAt(mLeft).values;
    const QStringList& right = mResults.frameAt(mRight).values;
    // Rows have to exist before setItem can fill them, so the count is set ahead of the loop.
    mValues->setRowCount(int(columns.size()));
    mValues->setHorizontalHeaderLabels({QStringLiteral("Value"),
                                        QStringLiteral("Frame %1").arg(mResults.frameAt(mLeft).frame),
                                        QStringLiteral("Frame %1").arg(mResults.frameAt(mRight).frame)});
    mDiffering.clear();
    for (int c = 0; c < int(columns.size()); ++c) {
        // value() gives an empty string past the end of the list, so a frame with fewer values
        // than there are columns shows blanks, and two missing values count as equal.
        const QString leftValue = left.value(c);
        const QString rightValue = right.value(c);
        // The comparison is of text, not of numbers: "1" and "1.0" would be marked as different.
        const bool differs = leftValue != rightValue;
        if (differs)
            mDiffering << columns[c];
        const QStringList texts{columns[c], leftValue, rightValue};
        for (int i = 0; i < int(texts.size()); ++i) {
            auto* item = new QTableWidgetItem(texts[i]);
            if (differs) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
                // Derived from the palette so the highlight follows the colours of the user's
                // theme.
                item->setBackground(palette().color(QPalette::Highlight).lighter(170));
            }
            // The table takes ownership of the item and deletes the one that was in the cell
            // before.
            mValues->setItem(c, i, item);
        }
    }
    mValues->resizeColumnsToContents();
    mDifferLine->setText(mDiffering.isEmpty()
                             ? QStringLiteral("The two frames have the same values")
                             : QStringLiteral("Differ: %1").arg(mDiffering.join(QStringLiteral(", "))));
}
