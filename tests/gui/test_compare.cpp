// The gallery's compare view on a batch of known values: two frames chosen
// in the grid with Ctrl+click and C, the values that differ between them
// highlighted, the arrow keys stepping the right-hand frame in the grid's
// order, the split line dragged, Escape back to the grid with the frames
// and their marks as they were.

#include "core/batch/manifest.h"
#include "support/recording_desktop.h"
#include "support/window_children.h"
#include "window/gallery/compare_view.h"
#include "window/gallery/gallery_window.h"
#include "window/gallery/results_filter_model.h"
#include "window/gallery/results_model.h"
#include "window/gallery/split_image.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 30;

// Frames 0 to 3 of a batch: 1 differs from 0 in Turn, 2 in Glow and Rings,
// 3 has 0's values. Each image is of a colour of its own.
const QList<QStringList> kRows{
    {"frame", "image", "run_file", "Glow", "Turn", "Rings"},   {"0", "img-1.png", "bth-run-0.kvxml", "0.25", "30", "3"},
    {"1", "img-2.png", "bth-run-1.kvxml", "0.25", "200", "3"}, {"2", "img-3.png", "bth-run-2.kvxml", "0.5", "30", "4"},
    {"3", "img-4.png", "bth-run-3.kvxml", "0.25", "30", "3"},
};
const QList<QColor> kColours{Qt::red, Qt::green, Qt::blue, Qt::yellow};

QColor colourOf(const QLabel* label)
{
    const QImage image = label->pixmap().toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

}  // namespace

class TestCompare : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void differingValuesHighlighted_data();
    void differingValuesHighlighted();
    void arrowKeysStepTheRightFrame();
    void splitLineDragged();
    void twoFramesNeeded();

private:
    void selectWithCtrl(int row);
    // The names of the value rows the table shows in bold, and checks that
    // each row's values are the frames'.
    QStringList boldRows(int left, int right);
    CompareView& compareView() { return *child<CompareView>(*mGallery, "mCompare"); }
    QListView& grid() { return *child<QListView>(*mGallery, "mGrid"); }

    QTemporaryDir mDir;
    RecordingDesktop mDesktop;
    std::unique_ptr<GalleryWindow> mGallery;
};

void TestCompare::initTestCase()
{
    QVERIFY(mDir.isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(mDir.filePath("cache")));
    QFile manifest(mDir.filePath(kManifestFileName));
    QVERIFY(manifest.open(QIODevice::WriteOnly));
    for (const QStringList& row : kRows)
        manifest.write(csvRow(row));
    manifest.close();
    for (int i = 0; i < int(kColours.size()); ++i) {
        QImage image(kWidth, kHeight, QImage::Format_RGB32);
        image.fill(kColours[i]);
        QVERIFY(image.save(mDir.filePath(QStringLiteral("img-%1.png").arg(i + 1))));
    }
}

void TestCompare::init()
{
    mDesktop.beeps = 0;
    mGallery = std::make_unique<GalleryWindow>(mDesktop, nullptr, mDir.filePath("cache/thumbnails"));
    QCOMPARE(mGallery->openResults(mDir.path()), std::nullopt);
    mGallery->show();
    QVERIFY(QTest::qWaitForWindowExposed(mGallery.get()));
    grid().setFocus();
}

void TestCompare::cleanup()
{
    mGallery.reset();
}

void TestCompare::selectWithCtrl(int row)
{
    const QModelIndex index = mGallery->shown().mapFromSource(mGallery->results().index(row));
    QTRY_VERIFY(grid().visualRect(index).isValid());
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, Qt::ControlModifier, grid().visualRect(index).center());
}

QStringList TestCompare::boldRows(int left, int right)
{
    const auto* table = child<QTableWidget>(*mGallery, "mCompareValues");
    const Manifest& manifest = mGallery->results().manifest();
    QStringList bold;
    if (table->rowCount() != int(manifest.columns.size()))
        return {QStringLiteral("%1 rows").arg(table->rowCount())};
    for (int r = 0; r < table->rowCount(); ++r) {
        if (table->item(r, 0)->text() != manifest.columns[r]
            || table->item(r, 1)->text() != manifest.frames[size_t(left)].values[r]
            || table->item(r, 2)->text() != manifest.frames[size_t(right)].values[r])
            return {QStringLiteral("row %1 is not the frames' values").arg(r)};
        const bool allBold = table->item(r, 0)->font().bold() && table->item(r, 1)->font().bold()
                             && table->item(r, 2)->font().bold();
        if (allBold)
            bold << table->item(r, 0)->text();
        else if (table->item(r, 0)->font().bold() || table->item(r, 1)->font().bold())
            return {QStringLiteral("row %1 partly bold").arg(r)};
    }
    return bold;
}

void TestCompare::differingValuesHighlighted_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::addColumn<QStringList>("differing");
    QTest::newRow("one value") << 0 << 1 << QStringList{"Turn"};
    QTest::newRow("two values, chosen from the right") << 2 << 0 << QStringList{"Glow", "Rings"};
    QTest::newRow("every value") << 1 << 2 << QStringList{"Glow", "Turn", "Rings"};
    QTest::newRow("none") << 0 << 3 << QStringList{};
}

void TestCompare::differingValuesHighlighted()
{
    QFETCH(int, first);
    QFETCH(int, second);
    QFETCH(QStringList, differing);

    mGallery->selectRow(first);
    selectWithCtrl(second);
    // The second click makes its frame current; the first stays selected.
    QCOMPARE(mGallery->currentRow(), second);
    QCOMPARE(grid().selectionModel()->selectedIndexes().size(), 2);
    QTest::keyClick(&grid(), Qt::Key_C);
    QVERIFY(mGallery->isShowingCompare());
    // The frame first in the grid is on the left.
    const int left = std::min(first, second);
    const int right = std::max(first, second);
    QCOMPARE(compareView().leftRow(), left);
    QCOMPARE(compareView().rightRow(), right);
    QCOMPARE(compareView().differing(), differing);
    QCOMPARE(boldRows(left, right), differing);
    const QString line = child<QLabel>(*mGallery, "mCompareDiffer")->text();
    for (const QString& name : differing)
        QVERIFY2(line.contains(name), qPrintable(line));
    if (differing.isEmpty())
        QCOMPARE(line, QStringLiteral("The two frames have the same values"));
    QCOMPARE(colourOf(child<QLabel>(*mGallery, "mCompareLeftImage")), kColours[left]);
    QCOMPARE(colourOf(child<QLabel>(*mGallery, "mCompareRightImage")), kColours[right]);
}

void TestCompare::arrowKeysStepTheRightFrame()
{
    // Sorted from the last frame to the first, the keys follow the grid.
    child<QToolButton>(*mGallery, "mSortOrderButton")->setChecked(true);
    mGallery->selectRow(3);
    selectWithCtrl(2);
    // A mark key still marks the current frame alone.
    QTest::keyClick(&grid(), Qt::Key_P);
    QCOMPARE(mGallery->results().mark(2).flag, PickFlag::Picked);
    QCOMPARE(mGallery->results().mark(3).flag, PickFlag::None);
    QTest::keyClick(&grid(), Qt::Key_C);
    QVERIFY(mGallery->isShowingCompare());
    QCOMPARE(compareView().leftRow(), 3);
    QCOMPARE(compareView().rightRow(), 2);

    struct Step {
        Qt::Key key;
        int right;
        QStringList differing;
    };
    const QList<Step> steps{
        {Qt::Key_Right, 1, {"Turn"}}, {Qt::Key_Right, 0, {}},
        {Qt::Key_Right, 0, {}},  // the last frame of the grid: it stays
        {Qt::Key_Left, 1, {"Turn"}},  {Qt::Key_Up, 2, {"Glow", "Rings"}},
        {Qt::Key_Down, 1, {"Turn"}},
    };
    for (const Step& step : steps) {
        QTest::keyClick(&compareView(), step.key);
        QCOMPARE(compareView().leftRow(), 3);
        QCOMPARE(compareView().rightRow(), step.right);
        QCOMPARE(boldRows(3, step.right), step.differing);
        QCOMPARE(colourOf(child<QLabel>(*mGallery, "mCompareLeftImage")), kColours[3]);
        QCOMPARE(colourOf(child<QLabel>(*mGallery, "mCompareRightImage")), kColours[step.right]);
    }

    // Escape leaves the compare view, not the gallery, and the grid keeps
    // its current frame and selection.
    QTest::keyClick(&compareView(), Qt::Key_Escape);
    QVERIFY(!mGallery->isShowingCompare());
    QVERIFY(mGallery->isVisible());
    QCOMPARE(mGallery->currentRow(), 2);
    QCOMPARE(grid().selectionModel()->selectedIndexes().size(), 2);
    QVERIFY(grid().hasFocus());
}

void TestCompare::splitLineDragged()
{
    mGallery->selectRow(0);
    selectWithCtrl(2);
    QTest::keyClick(&grid(), Qt::Key_C);
    auto* split = child<SplitImage>(*mGallery, "mCompareSplit");
    QVERIFY(!split->isVisible());
    child<QPushButton>(*mGallery, "mCompareSplitButton")->click();
    QVERIFY(split->isVisible());
    QVERIFY(!child<QLabel>(*mGallery, "mCompareLeftImage")->isVisible());

    // The images are smaller than the view: shown at their size, centred.
    const QPoint centre = split->rect().center();
    QRect picture(QPoint(), QSize(kWidth, kHeight));
    picture.moveCenter(centre);
    const QPoint origin = picture.topLeft();
    auto colourAt = [split](QPoint at) { return split->grab().toImage().pixelColor(at); };
    QCOMPARE(colourAt(origin + QPoint(5, 10)), kColours[0]);
    QCOMPARE(colourAt(origin + QPoint(kWidth - 5, 10)), kColours[2]);

    // Dragged to a quarter of the picture: the right frame from there on.
    QTest::mousePress(split, Qt::LeftButton, {}, centre);
    QTest::mouseMove(split, origin + QPoint(kWidth / 4, 10));
    QTest::mouseRelease(split, Qt::LeftButton, {}, origin + QPoint(kWidth / 4, 10));
    QCOMPARE(split->split(), 0.25);
    QCOMPARE(colourAt(origin + QPoint(kWidth / 4 + 5, 10)), kColours[2]);
    QCOMPARE(colourAt(origin + QPoint(3, 10)), kColours[0]);

    // The arrow keys step the frame on the split view as well.
    QTest::keyClick(split, Qt::Key_Right);
    QCOMPARE(compareView().rightRow(), 3);
    QCOMPARE(colourAt(origin + QPoint(kWidth - 5, 10)), kColours[3]);
}

void TestCompare::twoFramesNeeded()
{
    // One frame, or three: nothing to compare, and the status line says how.
    mGallery->selectRow(1);
    QTest::keyClick(&grid(), Qt::Key_C);
    QVERIFY(!mGallery->isShowingCompare());
    QCOMPARE(mDesktop.beeps, 1);
    QVERIFY(child<QLabel>(*mGallery, "mStatus")->text().contains("Select two frames to compare"));
    selectWithCtrl(2);
    selectWithCtrl(3);
    QTest::keyClick(&grid(), Qt::Key_C);
    QVERIFY(!mGallery->isShowingCompare());
    QCOMPARE(mDesktop.beeps, 2);
}

QTEST_MAIN(TestCompare)
#include "test_compare.moc"
