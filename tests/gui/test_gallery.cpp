// The results gallery on real batches rendered by demo-render: the manifest
// read back, the grid, the keyboard, the values panel, marks kept beside
// the manifest, sorting and the filter box, the full-size view, contact
// sheets, the thumbnail disk cache, batches with a missing or a damaged
// image, and a frame's renders at other sizes.

#include "core/batch/batch_writer.h"
#include "core/batch/extra_renders.h"
#include "core/batch/frame_values.h"
#include "core/batch/manifest.h"
#include "core/batch/manifest_reader.h"
#include "core/batch/setup_file.h"
#include "core/batch/variation_engine.h"
#include "core/explore/picks_file.h"
#include "core/filter/filter_loader.h"
#include "core/filter/record_labels.h"
#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/gallery/contact_sheet.h"
#include "window/gallery/frame_condition.h"
#include "window/gallery/gallery_window.h"
#include "window/gallery/results_filter_model.h"
#include "window/gallery/results_model.h"
#include "window/gallery/thumbnail_cache_writer.h"
#include "window/gallery/thumbnail_loader.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QUrl>

#include <sys/stat.h>

namespace {

// An upper bound on one child process run: a batch, demo-render or kvbatch-cli. The waits end as
// soon as the process does, so a larger number costs nothing on a passing run and only delays a
// failing one.
constexpr int kRunTimeoutMs = 60000;
// The upper bound for thumbnails to be decoded or written to the disk cache. The QTRY macros poll
// against it and go on as soon as the condition holds.
constexpr int kDecodeTimeoutMs = 20000;
// The frame count of the shared batch. Many expectations are written out for six, among them the
// lists 0 to 5, the text "6 frames, 6 shown", img-6.jpg and img-5.jpg as the last but one, so
// changing the number means changing those too.
constexpr int kFrames = 6;

// Every file of `from` copied into the new folder `to`.
bool copyFolder(const QString& from, const QString& to)
{
    // mkpath also succeeds for a folder that is already there, but QFile::copy does not write over
    // an existing file. A second copy into the same folder therefore returns false at the first
    // name both hold, which is why the tests give each copy a folder of its own.
    if (!QDir().mkpath(to))
        return false;
    // Plain files are all that is taken: subfolders are not entered and hidden files are not
    // listed. The manifest, the setup kept beside it, the log and the images lie directly in the
    // batch folder, so a copy is a batch the gallery can open.
    for (const QString& name : QDir(from).entryList(QDir::Files)) {
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name)))
            return false;
    }
    return true;
}

// The varied values of the grid's frames, in the order the grid shows them.
QList<int> shownFrames(GalleryWindow& gallery)
{
    // Rows here are those of shown(), after the filter box, the marks filter and the sort order.
    // The helpers below take rows of results(), which keep the manifest's order, so a row number
    // from one is not valid for the other once something is filtered or sorted.
    QList<int> frames;
    for (int i = 0; i < gallery.shown().rowCount(); ++i)
        frames << gallery.shown().index(i, 0).data(ResultsModel::FrameRole).toInt();
    return frames;
}

// The row counts in the manifest's order. A row outside the model gives an empty variant, which
// toInt turns into 0, so callers check the row count first where it is in doubt.
ThumbnailState stateOf(GalleryWindow& gallery, int row)
{
    return ThumbnailState(gallery.results().index(row).data(ResultsModel::StateRole).toInt());
}

// The picture behind a grid item's icon, at its own size.
QSize iconPixmapSize(GalleryWindow& gallery, int row)
{
    // An icon without pictures has no sizes; value(0) then gives the invalid QSize(-1, -1), which
    // fails a size comparison instead of reading past the list.
    return gallery.results().index(row).data(Qt::DecorationRole).value<QIcon>().availableSizes().value(0);
}
QImage iconImage(GalleryWindow& gallery, int row)
{
    // The icon is asked for its first available size, so the pixels are those the model made and
    // not ones scaled for the occasion.
    const QIcon icon = gallery.results().index(row).data(Qt::DecorationRole).value<QIcon>();
    return icon.pixmap(icon.availableSizes().value(0)).toImage();
}

// Settled means no longer Loading: missing and unreadable images count as well, and a gallery
// without rows is settled at once. Tests that need pictures therefore check for Ready after this
// has become true.
bool allSettled(GalleryWindow& gallery)
{
    for (int row = 0; row < gallery.results().rowCount(); ++row) {
        if (stateOf(gallery, row) == ThumbnailState::Loading)
            return false;
    }
    return true;
}

// The texts in pop-up order, so that a comparison covers the order and the number of the entries
// as well as their wording.
QStringList entries(const QComboBox* popup)
{
    QStringList texts;
    for (int i = 0; i < popup->count(); ++i)
        texts << popup->itemText(i);
    return texts;
}

// QImage's == compares the pixel format too. This and imageFile() both convert to RGB32, so that a
// picture that went through a pixmap can be compared with one read from a file.
QImage fullImage(GalleryWindow& gallery)
{
    return child<QLabel>(gallery, "mFullImage")->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

// A file that cannot be read gives a null image, and two null images are equal. A comparison
// proves something only when the file is known to be readable.
QImage imageFile(const QString& path)
{
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// The mean colour of `area` of `image`.
QColor meanColour(const QImage& image, const QRect& area)
{
    // Rectangle edges are inclusive in Qt, bottom being top + height - 1, hence <= in both loops.
    // An area of 24 by 18 adds up 432 pixels; the means are cut to whole numbers, and an empty
    // area gives an invalid colour rather than a division by zero.
    qint64 red = 0, green = 0, blue = 0, count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
            ++count;
        }
    }
    return count == 0 ? QColor() : QColor(int(red / count), int(green / count), int(blue / count));
}

// The sum of the three channel differences, from 0 for equal colours to 765 between black and
// white. Pure red and white are 0 + 255 + 255 = 510 apart.
int colourDistance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The first row is the header. Quoting and line ends come from csvRow, so a test manifest has the
// batch writer's form; tests of other forms write their bytes out by hand.
QByteArray manifestBytes(const QList<QStringList>& rows)
{
    QByteArray bytes;
    for (const QStringList& row : rows)
        bytes += csvRow(row);
    return bytes;
}

}  // namespace

// Qt Test runs the private slots in the order declared, each once for every row its _data slot
// adds. One small batch is rendered at the start and read by most of the tests; a test that
// changes files works in a copy or in a folder of its own, so that the order does not matter to
// the others.
class TestGallery : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this slot before the others and skips them when it fails, so the later tests
    // may take the rendered batch for granted.
    void initTestCase();

    void imagesInThousandFrameFolders();
    void readsManifests_data();
    void readsManifests();
    void filterBox_data();
    void filterBox();

    void opensFinishedBatch();
    void keyboardSelectionAndValuesPanel();
    void sortsByControl();
    void sortsByFrame_data();
    void sortsByFrame();
    void iconsAtTheViewsSize();
    void fetchedAheadWithinTheMemoryBound();
    void marksPersistAndFilter();
    void fullSizeViewStepsThroughFrames();
    void desktopActions_data();
    void desktopActions();
    void contactSheets_data();
    void contactSheets();
    void gridSheetLayout_data();
    void gridSheetLayout();
    void gridContactSheets_data();
    void gridContactSheets();
    void missingAndCorruptImages();
    void pipeInPlaceOfAnImage();
    void frameSizes_data();
    void frameSizes();
    void chosenSizeShownAndOpened();
    void refusesWhatIsNoBatch();
    void openResultsFromMenuAndDrop();
    void diskCacheSharedWithTheDesktop();
    void diskCacheWrittenBesideTheDecodes_data();
    void diskCacheWrittenBesideTheDecodes();
    void diskCachePastTheWritersBound();
    void askedInOrderAndDecodedOnce();
    void fetchedAheadPastAFewScreensLooksAtTheDiskCache();
    void pictureLargerThanTheDecodingRoom();
    void frameValuesIntoAList_data();
    void frameValuesIntoAList();
    void nextBatchAsTheCommandLineWritesIt_data();
    void nextBatchAsTheCommandLineWritesIt();
    void varyAroundRanges_data();
    void varyAroundRanges();
    void frameValuesBeyondTheLimitsAreNotTaken_data();
    void frameValuesBeyondTheLimitsAreNotTaken();
    void frameValuesIntoTheWindow();
    void takenValuesInTheRowsLabels();
    void keepAsPresetRendersTheFrameAgain();
    void renderAgain();
    void renderAgainAsksAboutTheBatchsTool_data();
    void renderAgainAsksAboutTheBatchsTool();

private:
    // Opens a gallery on the folder, shows it and hands it over to the caller. When the folder is
    // refused the message goes to the test's output and the result is null, which every caller
    // checks before using it.
    std::unique_ptr<GalleryWindow> openGallery(const QString& folder);
    // The folder shared by frameSizes and chosenSizeShownAndOpened, built on the first call and
    // empty as a string when building it failed.
    QString otherSizesFolder();

    // Holds the batch, the copies, the caches and the exported files; QTemporaryDir removes them
    // all when the test object goes.
    std::unique_ptr<QTemporaryDir> mDir;
    // The folder of the batch that initTestCase renders. Later tests compare their images and
    // manifests with these files byte for byte, so nothing may write here after that.
    QString mOut;
    // Records what the galleries ask of the desktop, across tests. A test that counts alerts,
    // panels or opened files clears it first, or it would count those of the tests before.
    RecordingDesktop mDesktop;
};

void TestGallery::initTestCase()
{
    // The call fills mDir with a new temporary folder and returns the output folder in it; an
    // empty string means that no folder could be made.
    mOut = freshBatchFolder(mDir);
    QVERIFY(!mOut.isEmpty());
    // The thumbnail cache goes where the test can see it, not into the home.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(mDir->filePath("cache")));

    // A recorder for this run alone, so that the empty list of alerts checked at the end speaks
    // for this batch. It is declared before the window that refers to it and so outlives it.
    RecordingDesktop desktop;
    auto c = startBatchWindow(desktop, demoRenderPath(), mOut);
    // The five records are Glow, Rings, Turn, a check box and Variations. The loop switches on the
    // first three; the manifest later has those three and Variations as its columns, which the
    // other tests address as values 0 to 3.
    QCOMPARE(c->filterSession().records().size(), size_t(5));
    for (int i = 0; i < 3; ++i)
        c->filterSession().records()[size_t(i)].active = 1;
    child<QLineEdit>(*c, "mFrameCountField")->setText(QString::number(kFrames));
    child<QLineEdit>(*c, "mWidthField")->setText("64");
    child<QLineEdit>(*c, "mHeightField")->setText("48");
    child<QComboBox>(*c, "mFileTypePopup")->setCurrentIndex(0);
    child<QCheckBox>(*c, "mOS_Manifest")->setChecked(true);
    // A fixed seed gives the same values on each run. Setting the index from code does not emit
    // activated(), so the handler is called by hand before the seed is entered.
    child<QComboBox>(*c, "mSeedModePopup")->setCurrentIndex(OptionsPanel::kFixedSeed);
    c->options().seedModeChanged();
    child<QLineEdit>(*c, "mSeedField")->setText("77");
    c->batchRun().startBatch();
    QVERIFY(runUntilBatchEnds(*c, kRunTimeoutMs));
    QVERIFY(!c->batchRun().sheet()->isVisible());
    QCOMPARE(desktop.alerts, QList<RecordedAlert>());
    QVERIFY(QFile::exists(QDir(mOut).filePath(kManifestFileName)));
    QVERIFY(QFile::exists(QDir(mOut).filePath("img-6.jpg")));
}

std::unique_ptr<GalleryWindow> TestGallery::openGallery(const QString& folder)
{
    // The galleries of these tests share one thumbnail cache folder below the temporary one. The
    // batch's 64 by 48 pictures are smaller than a thumbnail, so what one test shows does not hide
    // a decoding failure from another behind a cached picture.
    auto gallery = std::make_unique<GalleryWindow>(mDesktop, nullptr, mDir->filePath("cache/thumbnails/large"));
    const std::optional<Problem> problem = gallery->openResults(folder);
    if (problem)
        qWarning() << problem->message;
    // The window is shown because visibility checks, item rectangles and keyboard walks depend on
    // a view that is laid out.
    gallery->show();
    return problem ? nullptr : std::move(gallery);
}

// A batch of the six-digit suffix names its images inside their
// thousand-frame folders: the gallery opens them there.
void TestGallery::imagesInThousandFrameFolders()
{
    const QString folder = mDir->filePath("thousands");
    QVERIFY(QDir().mkpath(QDir(folder).filePath("000")) && QDir().mkpath(QDir(folder).filePath("001")));
    QVERIFY(QFile::copy(QDir(mOut).filePath("img-1.jpg"), QDir(folder).filePath("000/img-000001.jpg")));
    QVERIFY(QFile::copy(QDir(mOut).filePath("img-2.jpg"), QDir(folder).filePath("001/img-001001.jpg")));
    // The number in an image name is the frame plus one, and the folder is the thousand the frame
    // falls in: frame 0 is 000/img-000001.jpg, frame 1000 is 001/img-001001.jpg. The manifest
    // gives the path with a slash, relative to its own folder.
    writeTestFile(QDir(folder).filePath(kManifestFileName),
                  manifestBytes({{"frame", "image", "run_file"},
                                 {"0", "000/img-000001.jpg", "bth-run-0.kvxml"},
                                 {"1000", "001/img-001001.jpg", "bth-run-1000.kvxml"}}));
    auto gallery = openGallery(folder);
    QVERIFY(gallery);
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(*gallery), kDecodeTimeoutMs);
    QCOMPARE(stateOf(*gallery, 0), ThumbnailState::Ready);
    QCOMPARE(stateOf(*gallery, 1), ThumbnailState::Ready);
    QCOMPARE(iconPixmapSize(*gallery, 1), QSize(64, 48));
}

void TestGallery::readsManifests_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QList<ManifestFrame>>("frames");
    QTest::addColumn<bool>("refused");

    using F = QList<ManifestFrame>;
    // An expected frame lists its number, image, run file, the values in column order and whether
    // it has an image. The last stays unset when the manifest has no has_image column, which
    // differs from a plain no.
    QTest::newRow("as the batch writes it") << manifestBytes({{"frame", "image", "run_file", "Glow", "Turn"},
                                                              {"0", "img-1.jpg", "bth-run-0.kvxml", "0.25", "30"},
                                                              {"1", "img-2.jpg", "bth-run-1.kvxml", "-0.5", "200"}})
                                            << QStringList{"Glow", "Turn"}
                                            << F{{0, "img-1.jpg", "bth-run-0.kvxml", {"0.25", "30"}, {}},
                                                 {1, "img-2.jpg", "bth-run-1.kvxml", {"-0.5", "200"}, {}}}
                                            << false;
    // A text that a spreadsheet would take for a formula is written in a disguised form. Reading
    // must undo that in the header and in the values, or the column would not match the control's
    // name and the value would change on the way.
    QTest::newRow("quoted commas, quotes, line breaks; formulas kept from spreadsheets")
        << manifestBytes({{"frame", "image", "run_file", "Size, \"big\"", spreadsheetSafe("=Mode")},
                          {"0", "a,b.jpg", "r.kvxml", "line\r\nbreak", spreadsheetSafe("=1+2")}})
        << QStringList{"Size, \"big\"", "=Mode"} << F{{0, "a,b.jpg", "r.kvxml", {"line\r\nbreak", "=1+2"}, {}}}
        << false;
    // A program that saves the file again may end lines with LF alone and add a blank line. The
    // blank line is skipped and not refused as a row that is too short.
    QTest::newRow("saved by a spreadsheet: LF line ends, blank last line")
        << QByteArray("frame,image,run_file,Glow\n0,img-1.jpg,r0.kvxml,0.1\n\n") << QStringList{"Glow"}
        << F{{0, "img-1.jpg", "r0.kvxml", {"0.1"}, {}}} << false;
    // has_image is taken out of the columns: Glow stays the one varied control, and yes and no
    // become true and false on the frames.
    QTest::newRow("marked after a failed run")
        << manifestBytes({{"frame", "image", "run_file", "Glow", "has_image"},
                          {"0", "img-1.jpg", "r0.kvxml", "0.1", "yes"},
                          {"1", "img-2.jpg", "r1.kvxml", "0.2", "no"}})
        << QStringList{"Glow"}
        << F{{0, "img-1.jpg", "r0.kvxml", {"0.1"}, true}, {1, "img-2.jpg", "r1.kvxml", {"0.2"}, false}} << false;
    QTest::newRow("no frames varied") << manifestBytes({{"frame", "image", "run_file"}, {"0", "img-1.jpg", "r0.kvxml"}})
                                      << QStringList{} << F{{0, "img-1.jpg", "r0.kvxml", {}, {}}} << false;
    QTest::newRow("empty file") << QByteArray() << QStringList{} << F{} << true;
    QTest::newRow("another CSV") << QByteArray("name,value\r\na,1\r\n") << QStringList{} << F{} << true;
    // Two cells where the header has four: the whole manifest is refused rather than filled up
    // with empty values.
    QTest::newRow("short row") << manifestBytes({{"frame", "image", "run_file", "Glow"}, {"0", "img-1.jpg"}})
                               << QStringList{} << F{} << true;
    QTest::newRow("frame not a number") << manifestBytes({{"frame", "image", "run_file"}, {"x", "img-1.jpg", "r0"}})
                                        << QStringList{} << F{} << true;
    QTest::newRow("unterminated quote") << QByteArray("frame,image,run_file\r\n0,\"img-1.jpg") << QStringList{} << F{}
                                        << true;
    // The length is given because the text begins with a zero byte. Without it QByteArray would
    // stop there and this row would only repeat the empty file.
    QTest::newRow("binary junk") << QByteArray("\x00\xff\"\r\n\"\x01,", 9) << QStringList{} << F{} << true;
}

void TestGallery::readsManifests()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, columns);
    QFETCH(QList<ManifestFrame>, frames);
    QFETCH(bool, refused);

    // The name is passed in for the message alone; the bytes are parsed without a file.
    const ReadManifest read = parseManifest(bytes, "m.csv");
    QCOMPARE(read.error.has_value(), refused);
    // A refused manifest must name the file and hold no frames, even when rows before the bad one
    // were fine. The expected columns and frames of such rows are therefore not compared.
    if (refused) {
        QVERIFY(read.error->message.contains("m.csv"));
        QVERIFY(read.manifest.frames.empty());
        return;
    }
    QCOMPARE(read.manifest.columns, columns);
    QCOMPARE(QList<ManifestFrame>(read.manifest.frames.begin(), read.manifest.frames.end()), frames);
}

void TestGallery::filterBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("passing");
    QTest::addColumn<bool>("error");

    QTest::newRow("empty") << "" << QList<int>{0, 1, 2, 3} << false;
    // As texts "90" sorts after "180" and frame 0 would pass. Compared as numbers 90 is out, 180
    // is not above itself, and 270.5 and 1000 remain.
    QTest::newRow("numbers, not texts: 90 < 180") << "Angle > 180" << QList<int>{2, 3} << false;
    QTest::newRow("any case, spaces") << "angle>=180" << QList<int>{1, 2, 3} << false;
    // The angle leaves frames 1, 2 and 3; the mode, compared without regard to case, takes both
    // "Sine" and "sine", which drops frame 2.
    QTest::newRow("two terms") << "Angle >= 180 and Mode = sine" << QList<int>{1, 3} << false;
    QTest::newRow("not equal, text") << "Mode != Sine" << QList<int>{0, 2} << false;
    QTest::newRow("less or equal") << "Angle <= 90" << QList<int>{0} << false;
    QTest::newRow("by frame") << "frame < 2" << QList<int>{0, 1} << false;
    // A text without a comparison is looked for in the image name. img-3.jpg belongs to frame 2,
    // since names count from 1 and frames from 0.
    QTest::newRow("name contains") << "img-3" << QList<int>{2} << false;
    // The blank inside the control's name must not end it, or the condition would speak of an
    // unknown control named Wave.
    QTest::newRow("control with a space") << "Wave size = 2" << QList<int>{3} << false;
    // A condition that cannot be understood lets every frame pass and gives an error, so that a
    // half-typed name does not empty the grid.
    QTest::newRow("unknown control: said, nothing hidden") << "Spin > 1" << QList<int>{0, 1, 2, 3} << true;
}

void TestGallery::filterBox()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, passing);
    QFETCH(bool, error);

    const QStringList columns{"Angle", "Mode", "Wave size"};
    const std::vector<ManifestFrame> frames{{0, "img-1.jpg", "r", {"90", "Square", "1"}, {}},
                                            {1, "img-2.jpg", "r", {"180", "Sine", "1"}, {}},
                                            {2, "img-3.jpg", "r", {"270.5", "Square", "1"}, {}},
                                            {3, "img-4.jpg", "r", {"1000", "sine", "2"}, {}}};
    // The columns passed to parse are in the order of each frame's values; a condition parsed for
    // one manifest would read the wrong values in another.
    const FrameCondition condition = FrameCondition::parse(text, columns);
    QCOMPARE(!condition.error.isEmpty(), error);
    QList<int> passed;
    for (const ManifestFrame& frame : frames) {
        if (condition.matches(frame))
            passed << frame.frame;
    }
    QCOMPARE(passed, passing);
}

void TestGallery::opensFinishedBatch()
{
    auto gallery = openGallery(mOut);
    QVERIFY(gallery);
    // The model has one row for each frame of the manifest at once, before the thumbnails are
    // decoded.
    QCOMPARE(gallery->results().rowCount(), kFrames);
    QCOMPARE(child<QListView>(*gallery, "mGrid")->viewMode(), QListView::IconMode);
    QCOMPARE(child<QListView>(*gallery, "mGrid")->model(), &gallery->shown());
    // The columns are the parameter table's names, the Variations record last.
    QCOMPARE(gallery->results().manifest().columns, (QStringList{"Glow", "Rings", "Turn", "Variations"}));
    for (int row = 0; row < kFrames; ++row)
        QCOMPARE(gallery->results().index(row).data().toString(), QStringLiteral("img-%1.jpg").arg(row + 1));
    // Every thumbnail is decoded, at the picture's own size (smaller than a thumbnail).
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(*gallery), kDecodeTimeoutMs);
    // A picture smaller than the icon keeps its size; it is not blown up to fill the place.
    for (int row = 0; row < kFrames; ++row) {
        QCOMPARE(stateOf(*gallery, row), ThumbnailState::Ready);
        QCOMPARE(iconPixmapSize(*gallery, row), QSize(64, 48));
    }
    // The first frame is selected and its values are beside the grid.
    QCOMPARE(gallery->currentRow(), 0);
    // One line for each varied column, the control's name in column 0 and its value in column 1.
    QCOMPARE(child<QTableWidget>(*gallery, "mValues")->rowCount(), 4);
    QCOMPARE(child<QTableWidget>(*gallery, "mValues")->item(0, 0)->text(), QStringLiteral("Glow"));
    // The status line follows the loader a moment later.
    QTRY_COMPARE_WITH_TIMEOUT(child<QLabel>(*gallery, "mStatus")->text(), QStringLiteral("6 frames, 6 shown"),
                              kDecodeTimeoutMs);

    // The size slider, Ctrl+wheel and Ctrl+minus change the icon size, within bounds.
    child<QSlider>(*gallery, "mSizeSlider")->setValue(96);
    // Keyboard and wheel go in steps of 16: 96 becomes 80 after one Ctrl+minus. Twenty more would
    // take off another 320, so the loop is sure to run into the lower bound and show that it
    // holds.
    QCOMPARE(child<QListView>(*gallery, "mGrid")->iconSize(), QSize(96, 96));
    QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(child<QListView>(*gallery, "mGrid")->iconSize(), QSize(80, 80));
    for (int i = 0; i < 20; ++i)
        QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(child<QListView>(*gallery, "mGrid")->iconSize().width(), GalleryWindow::kMinIconSize);
    QWheelEvent wheel(QPointF(10, 10), child<QListView>(*gallery, "mGrid")->viewport()->mapToGlobal(QPointF(10, 10)),
                      QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    // The event is built by hand and sent straight to the viewport, where a real wheel would
    // arrive. An angle of 120 is one notch of a usual wheel, which makes the icons one step
    // larger.
    QApplication::sendEvent(child<QListView>(*gallery, "mGrid")->viewport(), &wheel);
    QCOMPARE(child<QListView>(*gallery, "mGrid")->iconSize().width(), GalleryWindow::kMinIconSize + 16);
}

void TestGallery::keyboardSelectionAndValuesPanel()
{
    auto gallery = openGallery(mOut);
    QVERIFY(gallery);
    // The manifest is read again from the disk, so the panel is compared with the file and not
    // with the model that fills it.
    const ReadManifest manifest = readManifest(QDir(mOut).filePath(kManifestFileName));
    QVERIFY(!manifest.error);
    child<QListView>(*gallery, "mGrid")->setFocus();
    // Six icons of 160 in a window 1200 wide share one line: Right walks along it.
    QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_Right);
    QCOMPARE(gallery->currentRow(), 1);
    QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_End);
    QCOMPARE(gallery->currentRow(), kFrames - 1);
    QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_Left);
    QCOMPARE(gallery->currentRow(), kFrames - 2);

    // Row 4 is frame 4 and its image is img-5.jpg. The title joins "frame" and the number with a
    // no-break space, so that the two are not parted at a line end; a plain space in the expected
    // text would fail.
    const ManifestFrame& frame = manifest.manifest.frames[size_t(kFrames - 2)];
    QCOMPARE(child<QLabel>(*gallery, "mFrameTitle")->text(), QStringLiteral("img-5.jpg (frame\u00a04)"));
    QCOMPARE(child<QTableWidget>(*gallery, "mValues")->rowCount(), 4);
    for (int c = 0; c < 4; ++c) {
        QCOMPARE(child<QTableWidget>(*gallery, "mValues")->item(c, 0)->text(), manifest.manifest.columns[c]);
        QCOMPARE(child<QTableWidget>(*gallery, "mValues")->item(c, 1)->text(), frame.values[c]);
    }
    // The values are the run file's: the frame's run file was deleted, so
    // the manifest is the one record; and the frames differ.
    QVERIFY(manifest.manifest.frames[0].values != manifest.manifest.frames[1].values);
}

void TestGallery::sortsByControl()
{
    auto gallery = openGallery(mOut);
    QVERIFY(gallery);
    const ReadManifest manifest = readManifest(QDir(mOut).filePath(kManifestFileName));
    // Pairs compare by the value first and by the frame second, so two equal turns would come in
    // frame order. Value 2 is Turn, after Glow and Rings.
    QList<std::pair<double, int>> byTurn;
    for (const ManifestFrame& frame : manifest.manifest.frames)
        byTurn << std::pair{frame.values[2].toDouble(), frame.frame};
    std::stable_sort(byTurn.begin(), byTurn.end());
    QList<int> expected;
    for (const auto& [turn, frame] : byTurn)
        expected << frame;

    // The pop-up holds the frame number and then the four columns, which puts Turn at 3.
    // activated() is emitted by hand because setting the index from code does not do so.
    QCOMPARE(child<QComboBox>(*gallery, "mSortPopup")->count(), 5);
    child<QComboBox>(*gallery, "mSortPopup")->setCurrentIndex(3);
    emit child<QComboBox>(*gallery, "mSortPopup")->activated(3);
    QCOMPARE(shownFrames(*gallery), expected);
    child<QToolButton>(*gallery, "mSortOrderButton")->setChecked(true);
    std::reverse(expected.begin(), expected.end());
    QCOMPARE(shownFrames(*gallery), expected);

    // The filter box keeps the frames above the median turn.
    const double median = byTurn[kFrames / 2].first;
    // Element 3 of the six sorted turns is the bound, so with six different turns three frames
    // remain. It is written with 17 significant digits, which read back as the very same double;
    // with fewer, the frame that has this value could fall below its own bound.
    child<QLineEdit>(*gallery, "mFilterField")->setText(QStringLiteral("Turn >= %1").arg(median, 0, 'g', 17));
    QList<int> above;
    // The expected list is already reversed here, so the filtered frames are also checked to stay
    // in descending order.
    for (int frame : expected) {
        if (manifest.manifest.frames[size_t(frame)].values[2].toDouble() >= median)
            above << frame;
    }
    QCOMPARE(shownFrames(*gallery), above);
    QVERIFY(child<QLabel>(*gallery, "mFilterError")->isHidden());
    // The demo filter has no control named Spin. The message names it and all six frames come
    // back, as the filter box test has it for the condition alone.
    child<QLineEdit>(*gallery, "mFilterField")->setText("Spin > 3");
    QCOMPARE(gallery->shown().rowCount(), kFrames);
    QCOMPARE(child<QLabel>(*gallery, "mFilterError")->text(), QStringLiteral("No varied control is named \"Spin\"."));
}

void TestGallery::sortsByFrame_data()
{
    QTest::addColumn<QList<int>>("rowOrder");  // the frames in the manifest's rows
    QTest::addColumn<bool>("descending");

    QTest::newRow("as the batch wrote it") << QList<int>{0, 1, 2, 3, 4, 5} << false;
    QTest::newRow("as written, descending") << QList<int>{0, 1, 2, 3, 4, 5} << true;
    QTest::newRow("rows out of frame order") << QList<int>{3, 0, 5, 1, 4, 2} << false;
    QTest::newRow("out of order, descending") << QList<int>{3, 0, 5, 1, 4, 2} << true;
    QTest::newRow("one row out at the end") << QList<int>{0, 1, 2, 3, 5, 4} << false;
}

// Sorted by frame whatever order the manifest's rows are in, each frame
// with its own image.
void TestGallery::sortsByFrame()
{
    QFETCH(QList<int>, rowOrder);
    QFETCH(bool, descending);

    // The folder's name comes from the data row's tag, so that the five rows do not copy into the
    // same folder; the copy would fail on files already there.
    const QString folder = mDir->filePath(QStringLiteral("order-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
    QVERIFY(copyFolder(mOut, folder));
    // Record 0 is the header, so frame n is record n + 1. The rows are moved whole, each with its
    // own image name and values, and only their order changes.
    const std::vector<QStringList> records = csvRecords(readTestFile(QDir(mOut).filePath(kManifestFileName)));
    QCOMPARE(records.size(), size_t(kFrames + 1));
    QList<QStringList> rows{records[0]};
    for (int frame : rowOrder)
        rows << records[size_t(frame) + 1];
    writeTestFile(QDir(folder).filePath(kManifestFileName), manifestBytes(rows));

    auto gallery = openGallery(folder);
    QVERIFY(gallery);
    child<QToolButton>(*gallery, "mSortOrderButton")->setChecked(descending);
    QList<int> expected{0, 1, 2, 3, 4, 5};
    if (descending)
        std::reverse(expected.begin(), expected.end());
    QCOMPARE(shownFrames(*gallery), expected);
    // Sorting must move whole frames. Frame 3 has to come with img-4.jpg wherever its row stands
    // in the manifest.
    for (int i = 0; i < gallery->shown().rowCount(); ++i) {
        const QModelIndex index = gallery->shown().index(i, 0);
        QCOMPARE(QFileInfo(index.data(ResultsModel::PathRole).toString()).fileName(),
                 QStringLiteral("img-%1.jpg").arg(index.data(ResultsModel::FrameRole).toInt() + 1));
    }
    // Back to ascending, and the frame under the cursor stays current.
    gallery->selectRow(int(rowOrder.indexOf(2)));
    // selectRow takes a row of the manifest, hence the position of frame 2 in rowOrder. Sorting
    // again moves the frame in the grid but not in the manifest, and the current row must still
    // lead to frame 2.
    child<QToolButton>(*gallery, "mSortOrderButton")->setChecked(false);
    QCOMPARE(shownFrames(*gallery), (QList<int>{0, 1, 2, 3, 4, 5}));
    QCOMPARE(gallery->results().frameAt(gallery->currentRow()).frame, 2);
}

// A picture larger than the icons is drawn at the icon size, made again
// when the size changes; the thumbnail kept is the full thumbnail size.
void TestGallery::iconsAtTheViewsSize()
{
    const QString folder = mDir->filePath("wide");
    QVERIFY(QDir().mkpath(folder));
    // Twice as wide as high and far larger than any icon, so scaling shows in both numbers. One
    // plain colour lets the icon's pixels be checked as well.
    QImage picture(1024, 512, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    QVERIFY(picture.save(QDir(folder).filePath("img-1.jpg"), "JPEG"));
    writeTestFile(
        QDir(folder).filePath(kManifestFileName),
        manifestBytes({{"frame", "image", "run_file", "Glow"}, {"0", "img-1.jpg", "bth-run-0.kvxml", "0.5"}}));

    auto gallery = openGallery(folder);
    QVERIFY(gallery);
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(*gallery), kDecodeTimeoutMs);
    // The longer side takes the icon size and the shorter follows the picture's shape, half of it
    // here.
    QCOMPARE(iconPixmapSize(*gallery, 0), QSize(GalleryWindow::kDefaultIconSize, GalleryWindow::kDefaultIconSize / 2));
    QCOMPARE(iconImage(*gallery, 0).pixelColor(40, 20).red(), 200);
    QImage kept;
    // The loader is asked directly for what it keeps. That is 256 by 128, independent of the icon
    // size, so that larger icons can be made from it without decoding the image again.
    QCOMPARE(gallery->results().loader().thumbnail(gallery->results().imagePath(0), &kept), ThumbnailState::Ready);
    QCOMPARE(kept.size(), QSize(ThumbnailLoader::kThumbnailSize, ThumbnailLoader::kThumbnailSize / 2));

    // One size below the default and one above. The icon may be made again in the background, so
    // the check polls: at 96 it has to become 96 by 48.
    for (const int size : {96, GalleryWindow::kMaxIconSize}) {
        child<QSlider>(*gallery, "mSizeSlider")->setValue(size);
        QTRY_COMPARE_WITH_TIMEOUT(iconPixmapSize(*gallery, 0), QSize(size, size / 2), kDecodeTimeoutMs);
    }
}

// Fetched ahead past the memory bound: every thumbnail is still decoded
// once, the first ones stay in memory, and one that was not kept comes
// back when asked for.
void TestGallery::fetchedAheadWithinTheMemoryBound()
{
    const QString folder = mDir->filePath("many");
    QVERIFY(QDir().mkpath(folder));
    // The memory of one full thumbnail at four bytes a pixel: 256 × 256 × 4 / 1024 = 256 KiB. The
    // count is what the memory bound holds plus 40, so some of them cannot be kept whatever the
    // bound is set to.
    const int kib = ThumbnailLoader::kThumbnailSize * ThumbnailLoader::kThumbnailSize * 4 / 1024;
    const int count = ThumbnailLoader::kMemoryCacheKiB / kib + 40;
    // The picture has exactly the thumbnail size, so each one takes the full 256 KiB. It is
    // encoded once and the bytes are written under each name, which is much quicker than encoding
    // every file.
    QImage picture(ThumbnailLoader::kThumbnailSize, ThumbnailLoader::kThumbnailSize, QImage::Format_RGB32);
    picture.fill(QColor(20, 160, 90));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(picture.save(&buffer, "JPEG"));
    }
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << QDir(folder).filePath(QStringLiteral("img-%1.jpg").arg(i + 1));
        writeTestFile(paths.back(), jpeg);
    }

    ThumbnailLoader loader(nullptr, mDir->filePath("cache-many"));
    // The spies are attached before the fetch starts, so that no arrival is missed.
    QSignalSpy ready(&loader, &ThumbnailLoader::thumbnailReady);
    QSignalSpy done(&loader, &ThumbnailLoader::allDecoded);
    loader.prefetch(paths);
    QVERIFY(done.wait(kDecodeTimeoutMs));
    // Each image is counted once, although the later ones are not kept in memory: going past the
    // bound must not lead to decoding in circles.
    QCOMPARE(loader.decodedCount(), count);
    QCOMPARE(loader.pendingCount(), 0);
    QImage image;
    QCOMPARE(loader.thumbnail(paths.front(), &image), ThumbnailState::Ready);
    QCOMPARE(image.size(), picture.size());

    // Whether the last one was kept is left open. Loading means that it was not and that this call
    // has asked for it again; it then has to arrive at its full size.
    const ThumbnailState last = loader.thumbnail(paths.back(), &image);
    QVERIFY(last == ThumbnailState::Loading || last == ThumbnailState::Ready);
    if (last == ThumbnailState::Loading) {
        QTRY_COMPARE_WITH_TIMEOUT(loader.thumbnail(paths.back(), &image), ThumbnailState::Ready, kDecodeTimeoutMs);
        QCOMPARE(image.size(), picture.size());
    }
    // At least one signal for each image. A thumbnail that was dropped and asked for again may be
    // announced a second time, so the number is not fixed.
    QVERIFY(ready.size() >= count);
}

void TestGallery::marksPersistAndFilter()
{
    const QString folder = mDir->filePath("marks");
    QVERIFY(copyFolder(mOut, folder));
    {
        // The gallery lives in this block alone. The one opened below can then know the marks from
        // the file and from nowhere else.
        auto gallery = openGallery(folder);
        QVERIFY(gallery);
        child<QListView>(*gallery, "mGrid")->setFocus();
        // The keys walk over four frames: frame 0 is picked, frame 1 rejected, frame 2 gets four
        // stars and a pick. Frame 3 gets a pick and three stars and loses both again, so it has to
        // end like a frame that was never marked.
        QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_P);
        QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_Right);
        QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_X);
        QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_Right);
        QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_4);
        QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_P);
        QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_Right);
        // P twice takes the pick back; 0 takes the stars.
        QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_P);
        QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_3);
        QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_P);
        QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_0);
        QCOMPARE(gallery->results().mark(0), (FrameMark{PickFlag::Picked, 0}));
        QCOMPARE(gallery->results().mark(3), FrameMark{});
    }
    QVERIFY(QFile::exists(QDir(folder).filePath(kPicksFileName)));
    // No temporary file is left beside it.
    QCOMPARE(QDir(folder).entryList({"*picks*"}, QDir::Files), QStringList{kPicksFileName});

    auto again = openGallery(folder);
    QVERIFY(again);
    QCOMPARE(again->results().mark(0), (FrameMark{PickFlag::Picked, 0}));
    QCOMPARE(again->results().mark(1), (FrameMark{PickFlag::Rejected, 0}));
    QCOMPARE(again->results().mark(2), (FrameMark{PickFlag::Picked, 4}));
    QCOMPARE(again->results().mark(3), FrameMark{});

    struct Case {
        ResultsFilterModel::MarkFilter filter;
        QList<int> frames;
    };
    using M = ResultsFilterModel::MarkFilter;
    // ThreeStars means three or more, as frame 2 has four. A picked frame is not rejected and a
    // frame without marks is neither, so 0, 2, 3, 4 and 5 pass NotRejected.
    for (const Case& c : {Case{M::Picked, {0, 2}}, Case{M::Rejected, {1}}, Case{M::NotRejected, {0, 2, 3, 4, 5}},
                          Case{M::Unmarked, {3, 4, 5}}, Case{M::ThreeStars, {2}}, Case{M::FiveStars, {}},
                          Case{M::All, {0, 1, 2, 3, 4, 5}}}) {
        // The index alone does not reach the filter: activated() comes from a user's choice and
        // not from code, so it is emitted here.
        child<QComboBox>(*again, "mMarksPopup")->setCurrentIndex(int(c.filter));
        emit child<QComboBox>(*again, "mMarksPopup")->activated(int(c.filter));
        QCOMPARE(shownFrames(*again), c.frames);
    }

    // A damaged picks file is said and not written over.
    writeTestFile(QDir(folder).filePath(kPicksFileName), "{ not json");
    // Cleared so that the warning and the alert counted below belong to the damaged file and not
    // to the galleries before.
    mDesktop.clear();
    auto damaged = openGallery(folder);
    QVERIFY(damaged);
    QCOMPARE(mDesktop.warnings.size(), 1);
    QVERIFY(mDesktop.warnings.first().message.contains(kPicksFileName));
    child<QListView>(*damaged, "mGrid")->setFocus();
    // The key would normally write the picks file. With a file that could not be read, its bytes
    // must stay, since they may hold marks that can still be rescued by hand.
    QTest::keyClick(child<QListView>(*damaged, "mGrid"), Qt::Key_P);
    QCOMPARE(readTestFile(QDir(folder).filePath(kPicksFileName)), QByteArray("{ not json"));
    QCOMPARE(mDesktop.alerts.size(), 1);
}

void TestGallery::fullSizeViewStepsThroughFrames()
{
    auto gallery = openGallery(mOut);
    QVERIFY(gallery);
    child<QListView>(*gallery, "mGrid")->setFocus();
    // The first frame is current after opening, so Return shows that one, at the picture's own
    // size.
    QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_Return);
    QVERIFY(gallery->isShowingFullSize());
    QCOMPARE(child<QLabel>(*gallery, "mFullImage")->pixmap().size(), QSize(64, 48));
    const QImage first = child<QLabel>(*gallery, "mFullImage")->pixmap().toImage();
    QTest::keyClick(child<QScrollArea>(*gallery, "mFullScroll"), Qt::Key_Right);
    QCOMPARE(gallery->currentRow(), 1);
    QVERIFY(child<QLabel>(*gallery, "mFullImage")->pixmap().toImage() != first);
    QTest::keyClick(child<QScrollArea>(*gallery, "mFullScroll"), Qt::Key_Left);
    // The second Left is pressed on the first frame: the view stays there and does not wrap round
    // to the last.
    QTest::keyClick(child<QScrollArea>(*gallery, "mFullScroll"), Qt::Key_Left);
    QCOMPARE(gallery->currentRow(), 0);
    QCOMPARE(child<QLabel>(*gallery, "mFullImage")->pixmap().toImage(), first);
    QTest::keyClick(child<QScrollArea>(*gallery, "mFullScroll"), Qt::Key_Escape);
    QVERIFY(!gallery->isShowingFullSize());

    // Double-click opens it too.
    const QModelIndex third = gallery->shown().index(2, 0);
    // A rectangle is valid only once the view has laid the item out, so the mouse waits for it.
    // The index belongs to shown(); with nothing filtered or sorted its row 2 is also row 2 of the
    // manifest.
    QTRY_VERIFY(child<QListView>(*gallery, "mGrid")->visualRect(third).isValid());
    QTest::mouseClick(child<QListView>(*gallery, "mGrid")->viewport(), Qt::LeftButton, {},
                      child<QListView>(*gallery, "mGrid")->visualRect(third).center());
    QTest::mouseDClick(child<QListView>(*gallery, "mGrid")->viewport(), Qt::LeftButton, {},
                       child<QListView>(*gallery, "mGrid")->visualRect(third).center());
    QVERIFY(gallery->isShowingFullSize());
    QCOMPARE(gallery->currentRow(), 2);
}

void TestGallery::desktopActions_data()
{
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("the desktop opens them") << true;
    // "Unable to detect a launcher": said in an alert naming the file.
    QTest::newRow("the desktop has no program for them") << false;
}

void TestGallery::desktopActions()
{
    QFETCH(bool, handedOver);
    auto gallery = openGallery(mOut);
    QVERIFY(gallery);
    gallery->selectRow(3);
    mDesktop.clear();
    // The recorder plays a desktop that takes the address or one that refuses it. The addresses
    // are recorded in both cases, so the list of them is checked before the two part.
    mDesktop.openUrlSucceeds = handedOver;
    child<QPushButton>(*gallery, "mOpenButton")->click();
    child<QPushButton>(*gallery, "mShowInFolderButton")->click();
    // Put back before the first check: a failing QCOMPARE leaves the function at once, and the
    // refusal would stay on for the tests that follow, as the recorder is shared.
    mDesktop.openUrlSucceeds = true;
    const QString image = QDir(mOut).filePath("img-4.jpg");
    const QString folder = QDir(mOut).absolutePath();
    // Open hands over the image of the selected frame, row 3 being img-4.jpg, and Show in Folder
    // hands over the folder, not the image.
    QCOMPARE(mDesktop.urls, (QList<QUrl>{QUrl::fromLocalFile(image), QUrl::fromLocalFile(folder)}));
    if (handedOver) {
        QCOMPARE(mDesktop.alerts, QList<RecordedAlert>());
        return;
    }
    const QString suffix = QStringLiteral(": it has no program for it, or the program could not be started.");
    QCOMPARE(mDesktop.alerts, (QList<RecordedAlert>{{"Error:", "The desktop could not open " + image + suffix},
                                                    {"Error:", "The desktop could not open " + folder + suffix}}));
    // Both alerts hang on the gallery and not on some other window, and each comes with one beep.
    QCOMPARE(mDesktop.alertWindows, (QList<QWidget*>{gallery.get(), gallery.get()}));
    QCOMPARE(mDesktop.beeps, 2);
}

void TestGallery::contactSheets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("start");
    // The first bytes tell the format written, so a PNG under a .pdf name would be found out.
    QTest::newRow("PNG") << "sheet.png" << QByteArray("\x89PNG");
    QTest::newRow("PDF") << "sheet.pdf" << QByteArray("%PDF");
}

void TestGallery::contactSheets()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, start);
    auto gallery = openGallery(mOut);
    QVERIFY(gallery);
    // Frames 0, 1 and 2 remain. The sheet takes the frames shown and not the whole batch, which
    // the count in the status line confirms.
    child<QLineEdit>(*gallery, "mFilterField")->setText("frame < 3");
    mDesktop.clear();
    child<QPushButton>(*gallery, "mExportButton")->click();
    QCOMPARE(mDesktop.savePanels.size(), 1);
    const QString path = mDir->filePath(name);
    // Calling done() with a path stands for the user's choice in the save panel; the sheet is
    // written within that call, as the checks follow directly.
    mDesktop.savePanels.first().done(path);
    QCOMPARE(mDesktop.alerts, QList<RecordedAlert>());
    // Said where it went, after the counts.
    QVERIFY(child<QLabel>(*gallery, "mStatus")
                ->text()
                .endsWith(
                    QStringLiteral(" — Contact sheet of 3 frames written to %1").arg(QDir::toNativeSeparators(path))));
    const QByteArray bytes = readTestFile(path);
    QVERIFY(bytes.startsWith(start));
    if (name.endsWith(".png")) {
        // One line of three cells: the width of five, the height of one.
        const QImage sheet = QImage::fromData(bytes);
        QVERIFY(!sheet.isNull());
        QVERIFY(sheet.width() > sheet.height());
    }
    // Nothing shown: nothing written, and said.
    child<QLineEdit>(*gallery, "mFilterField")->setText("frame > 100");
    // The result holds a problem when nothing was written and is empty on success, the other way
    // round from a bool.
    QVERIFY(gallery->exportContactSheet(mDir->filePath("none.png")).has_value());
    QVERIFY(!QFile::exists(mDir->filePath("none.png")));
}

namespace {

// Steps is the number of values including both ends: 2 to 10 in three steps gives 2, 6 and 10. The
// defaults make a Grid row that is switched on; the last two arguments make the rows that must
// take no part.
ControlRecord gridRecord(int32_t type, const QString& name, Number from, Number to, int32_t steps, int32_t mode = Grid,
                         int32_t active = 1)
{
    ControlRecord record = makeControlRecord(type, name.toLower());
    record.controlName = name;
    record.active = active;
    record.popState = mode;
    record.minValue = from;
    record.maxValue = to;
    record.gridSteps = steps;
    return record;
}

// The first label with this text, or null. The pointer leads into the layout, which has to outlive
// it, and the texts on one sheet have to differ; the test data is chosen so that names and values
// of both axes do.
const SheetLabel* labelWithText(const SheetLayout& layout, const QString& text)
{
    for (const SheetLabel& label : layout.labels)
        if (label.text == text)
            return &label;
    return nullptr;
}

// The gallery's own font at 12 pixels, as the exported sheet is measured. With other metrics the
// layout computed in the test would not have the size of the image.
QFontMetrics sheetMetrics(const QWidget& gallery)
{
    QFont font = gallery.font();
    font.setPixelSize(12);
    return QFontMetrics(font);
}

}  // namespace

// Qt Test keeps column values in variants, and for this vector type that needs a metatype. The
// macro has to stand outside of any namespace, before the first use of the type as a column.
Q_DECLARE_METATYPE(std::vector<ControlRecord>)

void TestGallery::gridSheetLayout_data()
{
    // A place is a column and a row of the grid, both counted from 0, given for each frame in the
    // order of the frames list. An empty across list stands for a sheet without a grid, laid out
    // in rows of five.
    QTest::addColumn<std::vector<ControlRecord>>("records");
    QTest::addColumn<QList<int32_t>>("frames");
    QTest::addColumn<QStringList>("across");  // the name, then the values; empty: no grid
    QTest::addColumn<QStringList>("down");
    QTest::addColumn<QList<QPoint>>("places");

    // Four values from 0 to 1 lie a third apart and are labelled 0, 0.333, 0.667 and 1.
    const ControlRecord glow4 = gridRecord(Slider, "Glow", 0.0, 1.0, 4);
    const ControlRecord rings = gridRecord(IntSlider, "Rings", 2, 10, 3);
    const ControlRecord turn = gridRecord(Angle, "Turn", 0.0, 360.0, 4);
    // Three steps are asked for, but a check box has two values, so the axis has off and on and no
    // third column.
    const ControlRecord invert = gridRecord(Checkbox, "Invert", 0, 1, 3);
    const ControlRecord randomTurn = gridRecord(Angle, "Turn", 0.0, 360.0, 3, Random);
    const ControlRecord offGlow = gridRecord(Slider, "Glow", 0.0, 1.0, 4, Grid, 0);

    QTest::newRow("one Grid row: one line, thirds as the run file has them")
        << std::vector{randomTurn, glow4} << QList<int32_t>{0, 1, 2, 3}
        << QStringList{"Glow", "0", "0.333", "0.667", "1"} << QStringList{}
        << QList<QPoint>{{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    // The first Grid row changes slowest: it goes down, the second across.
    QTest::newRow("two Grid rows: the first down")
        << std::vector{rings, randomTurn, invert} << QList<int32_t>{0, 1, 2, 3, 4, 5}
        << QStringList{"Invert", "off", "on"} << QStringList{"Rings", "2", "6", "10"}
        << QList<QPoint>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}};
    // Rings, the second row, has three values and goes across, so frame n is in column n % 3 and
    // row n / 3. Frame 11 is at (2, 3), frame 4 at (1, 1). The place follows from the frame number
    // and not from its position in the list.
    QTest::newRow("frames filtered and sorted keep their places")
        << std::vector{turn, rings} << QList<int32_t>{11, 4, 0} << QStringList{"Rings", "2", "6", "10"}
        << QStringList{"Turn", "0", "120", "240", "360"} << QList<QPoint>{{2, 3}, {1, 1}, {0, 0}};
    QTest::newRow("a Grid row switched off takes no part")
        << std::vector{offGlow, invert} << QList<int32_t>{0, 1} << QStringList{"Invert", "off", "on"} << QStringList{}
        << QList<QPoint>{{0, 0}, {1, 0}};
    QTest::newRow("three Grid rows: rows of five") << std::vector{glow4, rings, invert} << QList<int32_t>{0, 1}
                                                   << QStringList{} << QStringList{} << QList<QPoint>{};
    QTest::newRow("no Grid row: rows of five")
        << std::vector{randomTurn} << QList<int32_t>{0, 1} << QStringList{} << QStringList{} << QList<QPoint>{};
    // Three values make a grid for frames 0 to 2. Frame 3 has no cell in it, and the whole sheet
    // then goes without a grid rather than leave that frame out.
    QTest::newRow("a frame beyond the grid: rows of five")
        << std::vector{rings} << QList<int32_t>{0, 3} << QStringList{} << QStringList{} << QList<QPoint>{};
}

// Where the grid puts each frame and each axis label: the values over
// their columns, beside their rows, the cells apart and on the sheet.
void TestGallery::gridSheetLayout()
{
    QFETCH(std::vector<ControlRecord>, records);
    QFETCH(QList<int32_t>, frames);
    QFETCH(QStringList, across);
    QFETCH(QStringList, down);
    QFETCH(QList<QPoint>, places);

    const std::optional<SheetGrid> grid = sheetGrid(records, std::vector<int32_t>(frames.begin(), frames.end()));
    QCOMPARE(grid.has_value(), !across.isEmpty());
    if (!grid)
        return;
    QCOMPARE(QStringList{grid->across.name} + grid->across.values, across);
    // With a single Grid row there is no down axis at all, which compares as an empty list.
    QCOMPARE(grid->down ? QStringList{grid->down->name} + grid->down->values : QStringList(), down);
    QCOMPARE(QList<QPoint>(grid->places.begin(), grid->places.end()), places);

    QFont font;
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    // The folder's name whole atop, though wider than two columns.
    const QString title = QStringLiteral("/home/artist/renders/ripple/looks for the autumn poster/amplitude by rings");
    // The layout is computed from font metrics alone, without painting, so the places can be
    // checked without an image.
    const SheetLayout layout = sheetLayout(title, size_t(frames.size()), grid, metrics);
    QCOMPARE(layout.cells.size(), size_t(frames.size()));
    QCOMPARE(layout.labels.front().text, title);
    const QRect sheet(QPoint(0, 0), layout.size);
    for (const SheetLabel& label : layout.labels)
        QVERIFY2(sheet.contains(label.rect), qPrintable(label.text));
    // Each cell is compared with those before it, which covers every pair once.
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const QRect& cell = layout.cells[size_t(i)];
        QVERIFY(sheet.contains(cell));
        for (qsizetype j = 0; j < i; ++j)
            QVERIFY(!cell.intersects(layout.cells[size_t(j)]));
        // The column's value above it, the row's to its left.
        const SheetLabel* column = labelWithText(layout, across[places[i].x() + 1]);
        QVERIFY(column);
        // Entry 0 of the list is the axis name, so the value of column x is entry x + 1. Its
        // centre has to lie within the cell's width, and its lower edge above the cell; since this
        // holds for the top row too, the values stand above the whole grid.
        QVERIFY(column->rect.center().x() > cell.left() && column->rect.center().x() < cell.right());
        QVERIFY(column->rect.bottom() < layout.cells[size_t(i)].top());
        QVERIFY(labelWithText(layout, across[0])->rect.bottom() < column->rect.top());
        if (!down.isEmpty()) {
            const SheetLabel* row = labelWithText(layout, down[places[i].y() + 1]);
            QVERIFY(row);
            QVERIFY(row->rect.right() < cell.left());
            // The row's value is centred on the upper kSheetCell pixels of the cell, where the
            // picture lies, and not on whatever the cell has below that.
            QVERIFY(row->rect.center().y() > cell.top() && row->rect.center().y() < cell.top() + kSheetCell);
            QVERIFY(labelWithText(layout, down[0])->rect.right() < cell.left());
        }
    }
}

void TestGallery::gridContactSheets_data()
{
    QTest::addColumn<QList<int>>("gridRows");  // of the four-kinds filter
    QTest::addColumn<QStringList>("across");   // the name, then the values; empty: rows of five
    QTest::addColumn<QStringList>("down");

    // The numbers are rows of the filter: 0 Glow, 1 Rings, 3 Invert. With rows 0 and 3 Glow is the
    // first Grid row and goes down, Invert goes across.
    QTest::newRow("one Grid row") << QList<int>{1} << QStringList{"Rings", "2", "6", "10"} << QStringList{};
    QTest::newRow("two Grid rows") << QList<int>{0, 3} << QStringList{"Invert", "off", "on"}
                                   << QStringList{"Glow", "0", "0.5", "1"};
    QTest::newRow("three Grid rows") << QList<int>{0, 1, 3} << QStringList{} << QStringList{};
}

// A Grid batch rendered by demo-render and exported through the gallery:
// each frame's image lies under the value its manifest row holds and
// beside it, the labels are drawn, and a frame not shown leaves its cell
// empty.
void TestGallery::gridContactSheets()
{
    QFETCH(QList<int>, gridRows);
    QFETCH(QStringList, across);
    QFETCH(QStringList, down);

    RecordingDesktop desktop;
    std::unique_ptr<QTemporaryDir> dir;
    const QString out = freshBatchFolder(dir);
    auto c = startManifestWindow(desktop, out);
    child<QLineEdit>(*c, "mWidthField")->setText("64");
    child<QLineEdit>(*c, "mHeightField")->setText("48");
    std::vector<ControlRecord>& records = c->filterSession().records();
    // Rings from 2 to 10 in three steps gives the labels 2, 6 and 10. The range is set for every
    // data row but shows on the sheet only where Rings is a Grid row.
    records[1].minValue = 2;
    records[1].maxValue = 10;
    records[1].gridSteps = 3;
    records[2].active = 1;  // Turn at random, one value a frame
    for (int row : gridRows) {
        records[size_t(row)].active = 1;
        records[size_t(row)].popState = Grid;
    }
    c->batchRun().startBatch();
    QVERIFY(runUntilBatchEnds(*c, kRunTimeoutMs));
    QCOMPARE(desktop.alerts, QList<RecordedAlert>());

    auto gallery = openGallery(out);
    QVERIFY(gallery);
    const ResultsModel& results = gallery->results();
    // The way through the button and the save panel. A missing panel, an alert or an unreadable
    // file all give a null image, so the callers need a single check.
    auto exportSheet = [&](const QString& name) {
        mDesktop.clear();
        child<QPushButton>(*gallery, "mExportButton")->click();
        if (mDesktop.savePanels.size() != 1)
            return QImage();
        mDesktop.savePanels.first().done(QDir(out).filePath(name));
        return mDesktop.alerts.isEmpty() ? imageFile(QDir(out).filePath(name)) : QImage();
    };
    // The sheet as the gallery lays it out, for where its labels are.
    const QFontMetrics metrics = sheetMetrics(*gallery);
    const QString title = QDir::toNativeSeparators(results.folder());
    // The setup that the batch kept beside its manifest, and not the window's records: the gallery
    // has just the folder to go by.
    const std::vector<ControlRecord> kept = readSetupFile(QDir(out).filePath(kManifestSetupFileName)).setup.records;
    auto layoutOf = [&](const std::vector<int32_t>& frames) {
        return sheetLayout(title, frames.size(), sheetGrid(kept, frames), metrics);
    };
    // In the manifest's order, which is also the order in which the exported sheet lists its
    // frames here, as nothing is sorted yet.
    std::vector<int32_t> frames;
    for (int row = 0; row < results.rowCount(); ++row)
        frames.push_back(results.frameAt(row).frame);

    const QImage sheet = exportSheet("grid.png");
    QVERIFY(!sheet.isNull());
    // Three Grid rows give 3 × 3 × 2 = 18 frames and no grid. The sheet must have the size of the
    // plain layout, five cells and two margins wide.
    if (across.isEmpty()) {
        QCOMPARE(results.rowCount(), 18);
        QCOMPARE(sheet.size(), sheetLayout(title, 18, std::nullopt, metrics).size);
        QCOMPARE(sheet.width(), kSheetMargin * 2 + kSheetColumns * kSheetCell);
        return;
    }
    const SheetLayout layout = layoutOf(frames);
    QCOMPARE(sheet.size(), layout.size);
    // Names and values of both axes must be there. The test on the darkest pixel shows that they
    // were painted and not merely laid out, without depending on the shapes of the letters.
    for (const QString& text : across + down) {
        const SheetLabel* label = labelWithText(layout, text);
        QVERIFY2(label, qPrintable(text));
        // Drawn: something darker than the paper inside.
        int darkest = 255;
        for (int y = label->rect.top(); y <= label->rect.bottom(); ++y)
            for (int x = label->rect.left(); x <= label->rect.right(); ++x)
                darkest = std::min(darkest, qGray(sheet.pixel(x, y)));
        QVERIFY2(darkest < 128, qPrintable(text));
    }

    // Where the values of each frame's manifest row are labelled: the
    // middle of its picture.
    auto shownAs = [](const QString& text) {
        // The manifest writes a check box as true or false and numbers with fixed decimals, such
        // as 0.500; the labels say on, off and 0.5. This turns the one into the other.
        return text == "true"    ? QStringLiteral("on")
               : text == "false" ? QStringLiteral("off")
                                 : shortestNumberText(text.toDouble());
    };
    const QStringList& columns = results.manifest().columns;
    // The place is derived from the frame's values in the manifest and from where their labels
    // stand, not from the cell the layout assigned. A frame drawn in the wrong cell is therefore
    // noticed. With one line of cells the height comes from the first cell.
    auto pictureOf = [&](const SheetLayout& at, int row) {
        const ManifestFrame& frame = results.frameAt(row);
        const QString column = frame.values.value(columns.indexOf(across[0]));
        const int x = labelWithText(at, shownAs(column))->rect.center().x();
        const int y = down.isEmpty()
                          ? at.cells.front().top() + kSheetCell / 2
                          : labelWithText(at, shownAs(frame.values.value(columns.indexOf(down[0]))))->rect.center().y();
        // A patch of 24 by 18 around the centre stays clear of the picture's edges and of the
        // white paper around it.
        return QRect(x - 12, y - 9, 24, 18);
    };
    std::vector<QColor> own;
    for (int row = 0; row < results.rowCount(); ++row) {
        const QImage image = imageFile(results.imagePath(row));
        // The centre of each frame's own file, in the same 4 to 3 shape as the patch on the sheet,
        // so that the two means describe the same part of the picture.
        own.push_back(meanColour(image, QRect(image.width() / 2 - 4, image.height() / 2 - 3, 8, 6)));
    }
    // The frame's own colours there, nearer than any other frame's.
    auto holds = [&](const QImage& png, const QRect& picture, int row) {
        // Scaling and JPEG shift colours a little, so pixels are not compared. The patch must be
        // nearer to its own frame than to each of the others, a tie counting as wrong, and within
        // 40 of the 765 two colours can differ by.
        const QColor there = meanColour(png, picture);
        for (int other = 0; other < int(own.size()); ++other)
            if (other != row && colourDistance(there, own[size_t(other)]) <= colourDistance(there, own[size_t(row)]))
                return false;
        return colourDistance(there, own[size_t(row)]) < 40;
    };
    // The cells of the grid: two values across and three down make six frames, and a single axis
    // of three makes three. The maximum of 1 keeps the product from becoming 0 without a down
    // axis.
    QCOMPARE(results.rowCount(), (across.size() - 1) * std::max<qsizetype>(down.size() - 1, 1));
    for (int row = 0; row < results.rowCount(); ++row)
        QVERIFY2(holds(sheet, pictureOf(layout, row), row), qPrintable(QString::number(row)));

    // A frame filtered out leaves its cell white; the others stay in theirs.
    child<QLineEdit>(*gallery, "mFilterField")->setText("frame != 1");
    QCOMPARE(gallery->shown().rowCount(), results.rowCount() - 1);
    const QImage filtered = exportSheet("filtered.png");
    QVERIFY(!filtered.isNull());
    // Element 1 is frame 1, as the rows are in frame order, so this is the list the gallery
    // exports after the filter.
    std::vector<int32_t> shown = frames;
    shown.erase(shown.begin() + 1);
    const SheetLayout filteredLayout = layoutOf(shown);
    // The sheet keeps its full size with a frame missing: the axes come from the records and not
    // from the frames shown.
    QCOMPARE(filtered.size(), layout.size);
    QCOMPARE(meanColour(filtered, pictureOf(filteredLayout, 1)), QColor(Qt::white));
    for (int row = 0; row < results.rowCount(); ++row)
        QVERIFY(row == 1 || holds(filtered, pictureOf(filteredLayout, row), row));

    // As a PDF the grid stays whole, on one page.
    QCOMPARE(gallery->exportContactSheet(QDir(out).filePath("grid.pdf")), std::nullopt);
    const QByteArray pdf = readTestFile(QDir(out).filePath("grid.pdf"));
    QVERIFY(pdf.startsWith("%PDF"));
    // A page object is marked /Type /Page, and the tree above it /Type /Pages; the pattern leaves
    // out the latter. Latin-1 maps every byte to one character, so the binary parts of the file do
    // no harm to the search.
    QCOMPARE(QString::fromLatin1(pdf).count(QRegularExpression("/Type\\s*/Page\\b(?!s)")), 1);
}

void TestGallery::missingAndCorruptImages()
{
    const QString folder = mDir->filePath("damaged");
    QVERIFY(copyFolder(mOut, folder));
    // Four kinds of damage in one folder: no file, a file that begins like a JPEG and goes on as
    // text, an empty file, and below a name that leads out of the folder. The first and last
    // frames stay whole to show that the rest goes on.
    QVERIFY(QFile::remove(QDir(folder).filePath("img-2.jpg")));
    writeTestFile(QDir(folder).filePath("img-3.jpg"), QByteArray("\xff\xd8\xff\xe0") + " not really a JPEG");
    writeTestFile(QDir(folder).filePath("img-4.jpg"), QByteArray());
    // A hostile manifest naming a file outside its folder.
    QByteArray manifest = readTestFile(QDir(folder).filePath(kManifestFileName));
    // Just the image name in the row of frame 4 changes. That frame has to count as missing, since
    // images are looked for inside the batch's folder.
    manifest.replace("img-5.jpg", "../out/img-5.jpg");
    writeTestFile(QDir(folder).filePath(kManifestFileName), manifest);

    auto gallery = openGallery(folder);
    QVERIFY(gallery);
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(*gallery), kDecodeTimeoutMs);
    QCOMPARE(stateOf(*gallery, 0), ThumbnailState::Ready);
    QCOMPARE(stateOf(*gallery, 1), ThumbnailState::Missing);
    QCOMPARE(stateOf(*gallery, 2), ThumbnailState::Unreadable);
    QCOMPARE(stateOf(*gallery, 3), ThumbnailState::Unreadable);
    QCOMPARE(stateOf(*gallery, 4), ThumbnailState::Missing);
    QCOMPARE(stateOf(*gallery, 5), ThumbnailState::Ready);
    // The placeholders fill the icon's place like a thumbnail.
    QCOMPARE(iconPixmapSize(*gallery, 1), QSize(160, 160));
    // The two placeholders differ, so a lost image can be told from a damaged one in the grid.
    QVERIFY(iconImage(*gallery, 1) != iconImage(*gallery, 2));

    gallery->selectRow(1);
    gallery->showFullSize();
    QCOMPARE(child<QLabel>(*gallery, "mFullImage")->text(), QStringLiteral("Image missing"));
    // Stepping goes through the damaged frames too: from 1 to the unreadable 2, then over 3 to 4,
    // which is missing, and on to 5, which has a picture again. The text has to give way to the
    // picture there.
    QTest::keyClick(child<QScrollArea>(*gallery, "mFullScroll"), Qt::Key_Right);
    QVERIFY(child<QLabel>(*gallery, "mFullImage")->text().startsWith("Image unreadable"));
    QTest::keyClick(child<QScrollArea>(*gallery, "mFullScroll"), Qt::Key_Right);
    QTest::keyClick(child<QScrollArea>(*gallery, "mFullScroll"), Qt::Key_Right);
    QCOMPARE(child<QLabel>(*gallery, "mFullImage")->text(), QStringLiteral("Image missing"));
    QTest::keyClick(child<QScrollArea>(*gallery, "mFullScroll"), Qt::Key_Right);
    QCOMPARE(child<QLabel>(*gallery, "mFullImage")->pixmap().size(), QSize(64, 48));
    // The contact sheet takes them too.
    QCOMPARE(gallery->exportContactSheet(mDir->filePath("damaged.png")), std::nullopt);
}

// A pipe where an image should be is unreadable like a damaged image, for
// the thumbnail, the full-size view and the contact sheet alike, and holds
// none of them: waited on, a decoding thread would keep the gallery from
// closing and the test from ending.
void TestGallery::pipeInPlaceOfAnImage()
{
    const QString folder = mDir->filePath("pipe");
    QVERIFY(copyFolder(mOut, folder));
    const QString pipe = QDir(folder).filePath("img-2.jpg");
    // mkfifo fails when the name is taken, so the copied image has to go first.
    QVERIFY(QFile::remove(pipe));
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A second frame that is unreadable for an ordinary reason, to compare the placeholder with.
    writeTestFile(QDir(folder).filePath("img-3.jpg"), "not an image");

    auto gallery = openGallery(folder);
    QVERIFY(gallery);
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here. If the loader opened it like a file, the frame would stay Loading and this would
    // time out.
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(*gallery), kDecodeTimeoutMs);
    QCOMPARE(stateOf(*gallery, 1), ThumbnailState::Unreadable);
    // The placeholder of an unreadable image, not that of a missing one.
    QCOMPARE(iconImage(*gallery, 1), iconImage(*gallery, 2));
    gallery->selectRow(1);
    gallery->showFullSize();
    QCOMPARE(child<QLabel>(*gallery, "mFullImage")->text(),
             QStringLiteral("Image unreadable: %1 is not a file").arg(pipe));
    QCOMPARE(gallery->exportContactSheet(mDir->filePath("pipe.png")), std::nullopt);
    // Closing and destroying the gallery inside the test makes a thread that hangs on the pipe
    // show up here, and not in some later test.
    gallery->close();
    gallery.reset();
}

// The batch rendered again at other sizes: frame 1 at 32×24 and 16×12,
// and listed at 200×100 with no image; frame 3 listed with a pipe in its
// image's place, frame 4 with no image.
QString TestGallery::otherSizesFolder()
{
    const QString folder = mDir->filePath("sizes");
    // The two tests that use the folder only read it, so it is built once and found again by the
    // second and by the further data rows.
    if (QFileInfo::exists(folder))
        return folder;
    if (!copyFolder(mOut, folder))
        return QString();
    // Each extra image has a colour and a size of its own, so that a test can tell from the pixels
    // which file is shown.
    QImage red(32, 24, QImage::Format_RGB32);
    red.fill(Qt::red);
    QImage blue(16, 12, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    if (!red.save(QDir(folder).filePath("img-2@32x24.jpg")) || !blue.save(QDir(folder).filePath("img-2@16x12.png"))
        || mkfifo(QFile::encodeName(QDir(folder).filePath("img-4@128x96.jpg")).constData(), 0600) != 0)
        return QString();
    // Each entry gives the frame, the image, its size as text and the log. The order matters: the
    // pop-up offers the sizes in it, 32 × 24 before 16 × 12, and the size without an image lies
    // between them.
    const std::vector<ExtraRender> renders{{1, "img-2@32x24.jpg", "32x24", "kvbr_logfile-rerender-1.txt"},
                                           {1, "img-2@200x100.jpg", "200x100", "kvbr_logfile-rerender-2.txt"},
                                           {3, "img-4@128x96.jpg", "128x96", "kvbr_logfile-rerender-3.txt"},
                                           {4, "img-5@128x96.jpg", "128x96", "kvbr_logfile-rerender-4.txt"},
                                           {1, "img-2@16x12.png", "16x12", "kvbr_logfile-rerender-5.txt"}};
    return addExtraRenders(folder, renders) ? folder : QString();
}

void TestGallery::frameSizes_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("offered");  // empty: the pop-up is hidden
    QTest::newRow("rendered at two other sizes, listed at a third with no image")
        << 1 << QStringList{"64 × 48 (batch)", "32 × 24", "16 × 12"};
    // Being listed is not enough. A size is offered when its image is a readable file, and with
    // none left besides the batch's own the pop-up is hidden.
    QTest::newRow("listed with a pipe in its image's place") << 3 << QStringList();
    QTest::newRow("listed with no image") << 4 << QStringList();
    QTest::newRow("none listed") << 0 << QStringList();
}

void TestGallery::frameSizes()
{
    QFETCH(int, row);
    QFETCH(QStringList, offered);
    const QString folder = otherSizesFolder();
    QVERIFY(!folder.isEmpty());
    auto gallery = openGallery(folder);
    QVERIFY(gallery);
    // From a frame that has other sizes, so that one without hides them again.
    gallery->selectRow(1);
    gallery->selectRow(row);
    QCOMPARE(gallery->currentRow(), row);
    // isVisible needs the window to be shown as well, which openGallery sees to.
    QCOMPARE(child<QComboBox>(*gallery, "mFrameSizePopup")->isVisible(), !offered.isEmpty());
    if (!offered.isEmpty()) {
        QCOMPARE(entries(child<QComboBox>(*gallery, "mFrameSizePopup")), offered);
        // Entry 0 is the batch's own size and is the one selected after changing to a frame.
        QCOMPARE(child<QComboBox>(*gallery, "mFrameSizePopup")->currentIndex(), 0);
    }
    // The thumbnail is the frame's own image, whatever else it has.
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(*gallery), kDecodeTimeoutMs);
    QCOMPARE(iconPixmapSize(*gallery, row), QSize(64, 48));
}

void TestGallery::chosenSizeShownAndOpened()
{
    const QString folder = otherSizesFolder();
    QVERIFY(!folder.isEmpty());
    const QString own = QDir(folder).filePath("img-2.jpg");
    const QString other = QDir(folder).filePath("img-2@32x24.jpg");
    auto gallery = openGallery(folder);
    QVERIFY(gallery);
    gallery->selectRow(1);
    mDesktop.clear();
    child<QPushButton>(*gallery, "mOpenButton")->click();
    QCOMPARE(mDesktop.urls, QList<QUrl>{QUrl::fromLocalFile(own)});

    // Choosing a size shows it full size, and it is what Open opens.
    child<QComboBox>(*gallery, "mFrameSizePopup")->setFocus();
    // A key press in the pop-up emits activated(), like a choice with the mouse; setting the index
    // from code would not start the full-size view.
    QTest::keyClick(child<QComboBox>(*gallery, "mFrameSizePopup"), Qt::Key_Down);
    QCOMPARE(child<QComboBox>(*gallery, "mFrameSizePopup")->currentText(), QStringLiteral("32 × 24"));
    QVERIFY(gallery->isShowingFullSize());
    QCOMPARE(child<QLabel>(*gallery, "mFullImage")->pixmap().size(), QSize(32, 24));
    // The size could come from scaling the batch's image, so the pixels are compared with the
    // extra file, which is plain red.
    QCOMPARE(fullImage(*gallery), imageFile(other));
    mDesktop.clear();
    child<QPushButton>(*gallery, "mOpenButton")->click();
    child<QPushButton>(*gallery, "mShowInFolderButton")->click();
    // The folder is the same for either size, as the extra images lie beside the batch's.
    QCOMPARE(mDesktop.urls, (QList<QUrl>{QUrl::fromLocalFile(other), QUrl::fromLocalFile(folder)}));

    // The next frame is its own image; so is this one again, coming back.
    QTest::keyClick(child<QScrollArea>(*gallery, "mFullScroll"), Qt::Key_Right);
    QCOMPARE(gallery->currentRow(), 2);
    QVERIFY(child<QComboBox>(*gallery, "mFrameSizePopup")->isHidden());
    QCOMPARE(fullImage(*gallery), imageFile(QDir(folder).filePath("img-3.jpg")));
    QTest::keyClick(child<QScrollArea>(*gallery, "mFullScroll"), Qt::Key_Left);
    QCOMPARE(gallery->currentRow(), 1);
    // The choice belongs to the visit and not to the frame: coming back starts at the batch's size
    // again, and Open has to follow.
    QCOMPARE(child<QComboBox>(*gallery, "mFrameSizePopup")->currentIndex(), 0);
    QCOMPARE(fullImage(*gallery), imageFile(own));
    mDesktop.clear();
    child<QPushButton>(*gallery, "mOpenButton")->click();
    QCOMPARE(mDesktop.urls, QList<QUrl>{QUrl::fromLocalFile(own)});

    // Chosen while the grid is shown, a size is shown full size too.
    QTest::keyClick(child<QScrollArea>(*gallery, "mFullScroll"), Qt::Key_Escape);
    QVERIFY(!gallery->isShowingFullSize());
    child<QComboBox>(*gallery, "mFrameSizePopup")->setFocus();
    // End goes to the last entry, the blue 16 × 12 image.
    QTest::keyClick(child<QComboBox>(*gallery, "mFrameSizePopup"), Qt::Key_End);
    QCOMPARE(child<QComboBox>(*gallery, "mFrameSizePopup")->currentText(), QStringLiteral("16 × 12"));
    QVERIFY(gallery->isShowingFullSize());
    QCOMPARE(fullImage(*gallery), imageFile(QDir(folder).filePath("img-2@16x12.png")));
}

void TestGallery::refusesWhatIsNoBatch()
{
    const QString notBatch = mDir->filePath("empty");
    QVERIFY(QDir().mkpath(notBatch));
    // A gallery made by hand, since the test needs one that already shows a batch and then refuses
    // another; openGallery makes a new one each time and returns null on refusal.
    auto gallery = std::make_unique<GalleryWindow>(mDesktop, nullptr, mDir->filePath("cache2"));
    QVERIFY(gallery->openResults(mOut) == std::nullopt);
    const std::optional<Problem> problem = gallery->openResults(notBatch);
    QVERIFY(problem);
    QVERIFY(problem->message.contains(QDir(notBatch).filePath(kManifestFileName)));
    // The batch shown stays.
    QCOMPARE(gallery->results().rowCount(), kFrames);
    QCOMPARE(gallery->results().folder(), QDir(mOut).absolutePath());

    // A pipe in place of the manifest is said at once.
    const QString pipeFolder = mDir->filePath("pipe manifest");
    QVERIFY(QDir().mkpath(pipeFolder));
    const QString pipe = QDir(pipeFolder).filePath(kManifestFileName);
    QCOMPARE(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // The answer has to come without opening the pipe, which would wait for a writer. The batch
    // shown before stays here as well.
    QCOMPARE(gallery->openResults(pipeFolder), (Problem{"Error:", pipe + " is not a file."}));
    QCOMPARE(gallery->results().folder(), QDir(mOut).absolutePath());

    // A manifest refused only at a row past its first frames: its first
    // images were already on their way; the batch shown still has all of
    // its thumbnails, made again where they were dropped.
    const QString badLater = mDir->filePath("bad-later");
    QVERIFY(copyFolder(mOut, badLater));
    const std::vector<QStringList> records = csvRecords(readTestFile(QDir(mOut).filePath(kManifestFileName)));
    QList<QStringList> rows{records[0]};
    const int goodRows = 300;  // more than a screen
    for (int frame = 0; frame < goodRows; ++frame) {
        // The six records are repeated, frame n taking record n % 6 + 1, and then get their
        // running number, so that the 300 rows are 300 different frames with images that exist.
        QStringList row = records[size_t(frame % kFrames) + 1];
        row[0] = QString::number(frame);
        rows << row;
    }
    rows << QStringList{"x", "img-1.jpg", "bth-run-0.kvxml"};
    writeTestFile(QDir(badLater).filePath(kManifestFileName), manifestBytes(rows));
    const std::optional<Problem> later = gallery->openResults(badLater);
    QVERIFY(later);
    // Rows are counted from 1 with the header as the first. The good ones are rows 2 to 301, and
    // the bad one is 302, which is goodRows + 2.
    QVERIFY2(later->message.contains(QStringLiteral("row %1 is not a frame").arg(goodRows + 2)),
             qPrintable(later->message));
    QCOMPARE(gallery->results().folder(), QDir(mOut).absolutePath());
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(*gallery), kDecodeTimeoutMs);
    for (int row = 0; row < kFrames; ++row) {
        QCOMPARE(stateOf(*gallery, row), ThumbnailState::Ready);
        // The paths are checked besides the states: the copies in the refused folder look the
        // same, so a gallery left half-way between the two would still show the right pictures.
        QCOMPARE(QFileInfo(gallery->results().imagePath(row)).absolutePath(), QDir(mOut).absolutePath());
    }
}

void TestGallery::openResultsFromMenuAndDrop()
{
    RecordingDesktop desktop;
    std::unique_ptr<QTemporaryDir> dir;
    const QString out = freshBatchFolder(dir);
    auto c = startBatchWindow(desktop, demoRenderPath(), out);
    // The window makes its gallery with the first batch opened.
    QVERIFY(!c->results().gallery());

    child<QAction>(*c, "actionOpenResults")->trigger();
    QCOMPARE(desktop.panels.size(), 1);
    QVERIFY(desktop.panels.first().request.canChooseDirectories);
    QVERIFY(!desktop.panels.first().request.canChooseFiles);
    // The panel answers with a list of paths, here with the one folder chosen.
    desktop.panels.first().done({mOut});
    QVERIFY(c->results().gallery());
    QVERIFY(c->results().gallery()->isVisible());
    QCOMPARE(c->results().gallery()->results().rowCount(), kFrames);

    // Batch > Show Results: the output folder holds no batch yet.
    child<QAction>(*c, "actionShowResults")->trigger();
    // Show Results looks into the window's own output folder, which is new and empty. The message
    // names the manifest that was looked for.
    QCOMPARE(desktop.alerts.size(), 1);
    QVERIFY(desktop.alerts.first().message.contains(kManifestFileName));

    // Dropping the folder or the manifest; anything else in a folder is refused.
    const QString copy = dir->filePath("copy");
    QVERIFY(copyFolder(mOut, copy));
    struct Drop {
        QString path;
        bool accepted;
    };
    for (const Drop& drop : {Drop{copy, true}, Drop{QDir(mOut).filePath(kManifestFileName), true}, Drop{out, false},
                             Drop{QDir(mOut).filePath("img-1.jpg"), false}}) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(drop.path)});
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier, QEvent::Drop);
        // True means that the window has dealt with the event, which holds for a refused drop as
        // well. Whether it was taken is told by isAccepted alone.
        QVERIFY(c->filterDropEvent(&event));
        QCOMPARE(event.isAccepted(), drop.accepted);
        // The copied folder is opened as it is, while the manifest stands for the folder it lies
        // in, mOut. The two differ, so the second drop has to change the gallery.
        if (drop.accepted)
            QCOMPARE(c->results().gallery()->results().folder(),
                     QFileInfo(drop.path).isDir() ? QDir(copy).absolutePath() : QDir(mOut).absolutePath());
    }
}

void TestGallery::diskCacheSharedWithTheDesktop()
{
    const QString folder = mDir->filePath("large");
    const QString cache = mDir->filePath("cache-large");
    QVERIFY(QDir().mkpath(folder));
    const QString big = QDir(folder).filePath("big.jpg");
    const QString small = QDir(folder).filePath("small.jpg");
    QImage picture(1024, 512, QImage::Format_RGB32);
    picture.fill(QColor(20, 120, 220));
    QVERIFY(picture.save(big, "JPEG"));
    // Larger than a thumbnail, but so small that decoding it again is quick: no cache file is
    // expected for it below.
    QVERIFY(picture.scaled(300, 150).save(small, "JPEG"));

    {
        // The loader is gone before the cache folder is looked into, and the file has to be
        // complete by then.
        ThumbnailLoader loader(nullptr, cache);
        QSignalSpy done(&loader, &ThumbnailLoader::allDecoded);
        loader.prefetch({big, small});
        QVERIFY(done.wait(kDecodeTimeoutMs));
        QImage thumbnail;
        QCOMPARE(loader.thumbnail(big, &thumbnail), ThumbnailState::Ready);
        QCOMPARE(thumbnail.size(), QSize(256, 128));
    }
    // The big one only is cached, named by the MD5 of its URI, with its URI and time.
    const QByteArray uri = QUrl::fromLocalFile(big).toEncoded();
    const QString name = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + ".png";
    // The name is computed by hand from the standard's rule, 32 hexadecimal digits and .png, so
    // that other programs on the desktop find the same file.
    QCOMPARE(ThumbnailLoader::diskCacheName(big), name);
    QCOMPARE(QDir(cache).entryList(QDir::Files), QStringList{name});
    QImage cached(QDir(cache).filePath(name));
    QCOMPARE(cached.text("Thumb::URI"), QString::fromUtf8(uri));
    QCOMPARE(cached.text("Thumb::MTime"), QString::number(QFileInfo(big).lastModified().toSecsSinceEpoch()));

    // A second loader takes the cached one (painted red here to tell it).
    QImage red(256, 128, QImage::Format_RGB32);
    red.fill(Qt::red);
    // Without both texts the red picture would not count as the thumbnail of this image and the
    // loader would decode the image again.
    red.setText("Thumb::URI", cached.text("Thumb::URI"));
    red.setText("Thumb::MTime", cached.text("Thumb::MTime"));
    QVERIFY(red.save(QDir(cache).filePath(name), "PNG"));
    // A new loader on each call, since an old one would answer from its memory and never look at
    // the file on the disk.
    auto load = [&] {
        ThumbnailLoader loader(nullptr, cache);
        QSignalSpy done(&loader, &ThumbnailLoader::allDecoded);
        loader.prefetch({big});
        done.wait(kDecodeTimeoutMs);
        QImage thumbnail;
        loader.thumbnail(big, &thumbnail);
        return thumbnail.pixelColor(10, 10);
    };
    QCOMPARE(load(), QColor(Qt::red));
    // Once the image changes, its cached thumbnail no longer counts.
    QFile touched(big);
    QVERIFY(touched.open(QIODevice::ReadWrite));
    // Only the time changes and the pixels stay. The cache file keeps whole seconds, so the time
    // is moved by a full minute; a change within the same second could go unseen.
    QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    touched.close();
    // The picture is blue, so anything but red shows that the painted file was passed over.
    QVERIFY(load() != QColor(Qt::red));
}

// Suggest and Evolve from the gallery: the next batch's setup saved where
// the chooser says, byte for byte as kvbatch-cli suggest writes it from the
// same marks (the batch's fixed seed draws both), and then open in the
// window.
void TestGallery::nextBatchAsTheCommandLineWritesIt_data()
{
    QTest::addColumn<bool>("evolve");
    QTest::newRow("suggest") << false;
    QTest::newRow("evolve") << true;
}

void TestGallery::nextBatchAsTheCommandLineWritesIt()
{
    QFETCH(bool, evolve);
    RecordingDesktop desktop;
    std::unique_ptr<QTemporaryDir> dir;
    const QString out = freshBatchFolder(dir);
    const QString batch = dir->filePath("marked");
    QVERIFY(copyFolder(mOut, batch));
    FrameMarks marks;
    // One frame picked, one liked by its four stars without a pick, and one rejected, so that the
    // proposal draws on each kind of mark. The keys are frame numbers.
    marks.insert(1, FrameMark{PickFlag::Picked, 0});
    marks.insert(3, FrameMark{PickFlag::None, 4});
    marks.insert(0, FrameMark{PickFlag::Rejected, 0});
    // Written before the window shows the batch, since the gallery reads the marks when it opens
    // the folder.
    QVERIFY(writePicksFile(QDir(batch).filePath(kPicksFileName), marks, nullptr));

    auto c = startBatchWindow(desktop, demoRenderPath(), out);
    c->results().showResults(batch);
    GalleryWindow* gallery = c->results().gallery();
    child<QPushButton>(*gallery, evolve ? "mEvolveButton" : "mSuggestButton")->click();
    QCOMPARE(desktop.savePanels.size(), 1);
    const QString name = evolve ? QStringLiteral("evolved.kvbatch") : QStringLiteral("suggested.kvbatch");
    QCOMPARE(desktop.savePanels.first().request.file, QDir(batch).filePath(name));
    const QString path = QDir(batch).filePath(name);
    // A copy and not a reference: taking the proposal changes the session's records, and the copy
    // is what Undo has to lead back to.
    const std::vector<ControlRecord> before = c->filterSession().records();
    desktop.savePanels.first().done(path);
    QCOMPARE(desktop.alerts, QList<RecordedAlert>());
    QVERIFY2(child<QLabel>(*gallery, "mStatus")->text().contains(QStringLiteral("frames from 1 batches, seed ")),
             qPrintable(child<QLabel>(*gallery, "mStatus")->text()));
    // The proposal is taken into the window as one step, which Undo takes
    // back.
    bool proposedRows = false;
    // The proposal shows in rows that are switched on and run through a list of values; one such
    // row is enough.
    for (const ControlRecord& record : c->filterSession().records())
        proposedRows |= record.isActive() && record.popState == List;
    QVERIFY(proposedRows);
    QCOMPARE(child<QAction>(*c, "actionUndo")->text(),
             evolve ? QStringLiteral("&Undo Evolve") : QStringLiteral("&Undo Suggest"));
    child<QAction>(*c, "actionUndo")->trigger();
    QCOMPARE(c->filterSession().records(), before);

    QProcess cli;
    // The same number of frames as the batch has, as the gallery asks for. A different number
    // would give another file and fail the comparison below.
    QStringList arguments{"suggest", QDir(batch).filePath(kManifestFileName), "--frames", QString::number(kFrames),
                          "-o",      QDir(batch).filePath("cli.kvbatch")};
    if (evolve)
        arguments << "--evolve";
    cli.start(QStringLiteral(KVBATCH_CLI), arguments);
    QVERIFY(cli.waitForFinished(kRunTimeoutMs));
    // The exit code is checked before the files, so that a failed run is not reported as a
    // difference in bytes.
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(readTestFile(QDir(batch).filePath("cli.kvbatch")), readTestFile(path));
}

namespace {

// `count` pictures of `size`, each of its own colours, saved in `format`.
QStringList writePictures(const QString& folder, int count, QSize size, const char* format)
{
    QStringList paths;
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QImage picture(size, QImage::Format_RGB32);
        // The picture's number shifts all three channels, so neighbouring pictures differ clearly
        // and a thumbnail stored under another image's name is noticed.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                picture.setPixel(x, y, qRgb((x + i * 40) & 255, (y / 2 + i * 15) & 255, (i * 70) & 255));
        // The format's name serves as the suffix in small letters, as in pic-0.jpeg. The folder's
        // name is not touched by toLower, which applies to the file name alone.
        const QString path = QDir(folder).filePath(QStringLiteral("pic-%1.%2").arg(i).arg(format).toLower());
        // An empty list tells the caller that something failed; the callers compare the number of
        // paths and need no other sign.
        if (!picture.save(path, format))
            return {};
        paths << path;
    }
    return paths;
}

// The cache file of `path` holds the thumbnail the loader showed, and
// names the image as freedesktop.org has it: its URI and modification time.
void verifyCached(ThumbnailLoader& loader, const QString& path)
{
    QImage shown;
    // A failing check in a helper returns from the helper alone. The test is marked as failed, but
    // the caller's loop goes on to the next image.
    QCOMPARE(loader.thumbnail(path, &shown), ThumbnailState::Ready);
    const QString file = QDir(loader.diskCacheFolder()).filePath(ThumbnailLoader::diskCacheName(path));
    QImageReader reader(file);
    // The format is asked for by content before reading, so a file that merely has the .png suffix
    // does not pass.
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage cached = reader.read();
    QCOMPARE(cached.text("Thumb::URI"), QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded()));
    QCOMPARE(cached.text("Thumb::MTime"), QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
    QCOMPARE(cached.size(), shown.size());
    // The formats may differ between the decoded and the stored picture, and == would take that
    // for a difference, so both are brought to RGB32. PNG loses nothing, so the pixels have to be
    // equal.
    QVERIFY(cached.convertToFormat(QImage::Format_RGB32) == shown.convertToFormat(QImage::Format_RGB32));
    // The user's alone: the thumbnails show what the images show.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFileInfo(file).permissions() & others, QFile::Permissions());
    // The folder is checked like the file: no rights for the group or for others.
    QCOMPARE(QFileInfo(QFileInfo(file).path()).permissions() & others, QFile::Permissions());
}

}  // namespace

// The thumbnails of big images reach the disk cache from a writer of their
// own, once the decodes are done: each file is whole, names its image and
// holds the very thumbnail shown.
void TestGallery::diskCacheWrittenBesideTheDecodes_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    // One picture limited by its width and one by its height: 1024 × 320 becomes 256 × 80, and 320
    // × 1024 becomes 80 × 256.
    QTest::newRow("JPEG, wide") << QByteArray("JPEG") << QSize(1024, 320);
    QTest::newRow("PNG, tall") << QByteArray("PNG") << QSize(320, 1024);
}

void TestGallery::diskCacheWrittenBesideTheDecodes()
{
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    const QString folder = mDir->filePath("beside-" + QString::fromLatin1(format));
    const QStringList paths = writePictures(folder, 12, size, format.constData());
    QCOMPARE(paths.size(), 12);
    const QString cache = folder + "-cache";

    ThumbnailLoader loader(nullptr, cache);
    QSignalSpy done(&loader, &ThumbnailLoader::allDecoded);
    loader.prefetch(paths);
    QVERIFY(done.wait(kDecodeTimeoutMs));
    QCOMPARE(loader.decodedCount(), paths.size());
    // The decodes being done says nothing about the writes, which go on behind them. The folder
    // may be counted only when none is pending.
    QTRY_COMPARE_WITH_TIMEOUT(loader.cacheWritesPending(), 0, kDecodeTimeoutMs);
    // One file for each image and nothing else: no temporary file is left.
    QCOMPARE(QDir(cache).entryList(QDir::Files | QDir::Hidden).size(), paths.size());
    for (const QString& path : paths)
        verifyCached(loader, path);
}

// More thumbnails than the writer keeps waiting in memory: every one still
// reaches the disk; those past its bound are made again once nothing waits
// to be decoded. A decode the view asks for meanwhile does not wait for
// the writes still to come.
void TestGallery::diskCachePastTheWritersBound()
{
    const int kib = ThumbnailLoader::kThumbnailSize * ThumbnailLoader::kThumbnailSize * 4 / 1024;
    // The number the writer can keep waiting, at 256 KiB each, plus 24 that find no room. It
    // follows the limit, so the test still goes past it when the limit changes.
    const int count = int(ThumbnailCacheWriter::kPendingLimitKiB / kib) + 24;
    const QString folder = mDir->filePath("past-bound");
    const QStringList paths = writePictures(folder, count, QSize(512, 512), "JPEG");
    QCOMPARE(paths.size(), count);
    // A second set in a folder of its own, unknown to the loader until the view asks for it.
    const QStringList asked = writePictures(folder + "/asked", 4, QSize(512, 512), "JPEG");
    QCOMPARE(asked.size(), 4);
    const QString cache = folder + "-cache";

    ThumbnailLoader loader(nullptr, cache);
    QSignalSpy done(&loader, &ThumbnailLoader::allDecoded);
    loader.prefetch(paths);
    QVERIFY(done.wait(kDecodeTimeoutMs));
    QCOMPARE(loader.decodedCount(), count);
    // Writes have to be outstanding at this point, or the question whether a decode waits for them
    // would not be tested at all.
    QVERIFY(loader.cacheWritesPending() > 0);

    QStringList arrived;
    // -1 stands for not yet arrived and would fail the check below just as 0 does.
    int writesWhenArrived = -1;
    // Connected after the first set is done, so that the list holds what comes from here on. The
    // number of pending writes is taken at the moment the fourth picture arrives, not when the
    // test looks.
    connect(&loader, &ThumbnailLoader::thumbnailReady, &loader, [&](const QString& path) {
        arrived << path;
        if (arrived.size() == asked.size())
            writesWhenArrived = loader.cacheWritesPending();
    });
    loader.ask(asked);
    QTRY_COMPARE_WITH_TIMEOUT(arrived.size(), asked.size(), kDecodeTimeoutMs);
    QVERIFY(writesWhenArrived > 0);

    QTRY_COMPARE_WITH_TIMEOUT(loader.cacheWritesPending(), 0, kDecodeTimeoutMs);
    // All images of both sets have their file, including those the writer had no room for at
    // first, and no temporary file is among them.
    QCOMPARE(QDir(cache).entryList(QDir::Files | QDir::Hidden).size(), count + asked.size());
    for (const QString& path : paths + asked)
        verifyCached(loader, path);
}

namespace {

// `count` files in `folder` holding one JPEG of `size`.
QStringList writeJpegCopies(const QString& folder, int count, QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb(x & 255, (y * 3) & 255, 90));
    // Encoded once and written under each name. The loader and its cache go by the path, so equal
    // bytes still count as different images.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    // QBuffer writes into the byte array directly, so the bytes are there once save returns.
    if (!QDir().mkpath(folder) || !buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "JPEG"))
        return {};
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        paths << QDir(folder).filePath(QStringLiteral("img-%1.jpg").arg(i + 1));
        writeTestFile(paths.back(), jpeg);
    }
    return paths;
}

}  // namespace

// The frames the view asks for together are decoded in the order given,
// the first before the last, as the first screen needs them; and a
// thumbnail asked for again by a slot while the others of its delivery are
// announced is found, not decoded once more.
void TestGallery::askedInOrderAndDecodedOnce()
{
    const QStringList paths = writeJpegCopies(mDir->filePath("in-order"), 200, QSize(256, 256));
    QCOMPARE(paths.size(), 200);
    {
        ThumbnailLoader loader(nullptr, mDir->filePath("cache-in-order"));
        // Its threads are up and waiting, as once a batch is shown.
        QSignalSpy done(&loader, &ThumbnailLoader::allDecoded);
        loader.prefetch(writeJpegCopies(mDir->filePath("in-order-before"), 32, QSize(256, 256)));
        QVERIFY(done.wait(kDecodeTimeoutMs));
        // The signal of the warming-up is removed, or the wait below would take it for the end of
        // the 200.
        done.clear();
        QStringList arrived;
        connect(&loader, &ThumbnailLoader::thumbnailReady, &loader, [&](const QString& path) { arrived << path; });
        loader.ask(paths);
        // Both are asked for: the signal must have come, and nothing may wait any more.
        QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty() && loader.pendingCount() == 0, kDecodeTimeoutMs);
        QCOMPARE(arrived.size(), paths.size());
        // Taken in order, the last can start only once all but a thread's
        // worth of the others are done.
        const qsizetype last = arrived.indexOf(paths.last());
        // Several threads finish in no fixed order, so the last asked may overtake those still in
        // work. With 8 threads it must be at place 191 or later, counted from 0; a loader that
        // takes the newest first would deliver it near the start.
        QVERIFY2(last >= paths.size() - 1 - QThread::idealThreadCount(),
                 qPrintable(QStringLiteral("the last asked arrived %1th").arg(last + 1)));
    }

    // As the view does when it paints: each arrival asks for every frame.
    ThumbnailLoader loader(nullptr, mDir->filePath("cache-in-order"));
    // Counted by path, so that an image announced twice and another left out do not add up to the
    // right total.
    QHash<QString, int> arrivals;
    connect(&loader, &ThumbnailLoader::thumbnailReady, &loader, [&](const QString& path) {
        ++arrivals[path];
        QImage image;
        for (const QString& each : paths)
            loader.thumbnail(each, &image);
    });
    QSignalSpy done(&loader, &ThumbnailLoader::allDecoded);
    loader.prefetch(paths);
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty() && loader.pendingCount() == 0, kDecodeTimeoutMs);
    QCOMPARE(loader.decodedCount(), paths.size());
    QCOMPARE(arrivals.size(), paths.size());
    // Every arrival above asks for all 200, thus also for those of the same delivery not yet
    // announced. If such a one were not found, it would be decoded and announced again and its
    // count would be 2.
    for (const QString& path : paths)
        QCOMPARE(arrivals.value(path), 1);
}

// Past the few screens of them kept in memory, a thumbnail fetched ahead
// whose file in the disk cache names its image is taken by that file's
// texts alone: the file is not read further, even when its pixels are
// damaged. Asked for, it is read; damaged, the image is decoded instead and
// the file made anew.
void TestGallery::fetchedAheadPastAFewScreensLooksAtTheDiskCache()
{
    const int kib = ThumbnailLoader::kThumbnailSize * ThumbnailLoader::kThumbnailSize * 4 / 1024;
    // What the room for reading back holds, at 256 KiB each, plus 40, so the last image comes when
    // the room is full.
    const int count = ThumbnailLoader::kReadBackKiB / kib + 40;
    const QStringList paths = writeJpegCopies(mDir->filePath("past-memory"), count, QSize(512, 512));
    QCOMPARE(paths.size(), count);
    const QString cache = mDir->filePath("cache-past-memory");
    {
        // The first loader is there to fill the disk cache. It is destroyed before the files are
        // changed, so that the second starts with an empty memory.
        ThumbnailLoader loader(nullptr, cache);
        QSignalSpy done(&loader, &ThumbnailLoader::allDecoded);
        loader.prefetch(paths);
        QVERIFY(done.wait(kDecodeTimeoutMs));
        QTRY_COMPARE_WITH_TIMEOUT(loader.cacheWritesPending(), 0, kDecodeTimeoutMs * 3);
    }
    // The last one's pixels cut short behind intact texts.
    const QString damaged = QDir(cache).filePath(ThumbnailLoader::diskCacheName(paths.last()));
    QByteArray bytes = readTestFile(damaged);
    // IDAT names the PNG chunk with the pixels, and the texts lie before it. Cutting 64 bytes
    // after the name leaves the URI and the time readable and the picture incomplete.
    const qsizetype pixels = bytes.indexOf("IDAT");
    QVERIFY(pixels > 0);
    bytes.truncate(pixels + 64);
    writeTestFile(damaged, bytes);

    // The last one fetched once the others have filled the room.
    ThumbnailLoader loader(nullptr, cache);
    QSignalSpy done(&loader, &ThumbnailLoader::allDecoded);
    // All but the last come first and fill the room. The damaged one is fetched by itself
    // afterwards, so that it is certain to be past it.
    loader.prefetch(paths.mid(0, count - 1));
    QVERIFY(done.wait(kDecodeTimeoutMs));
    loader.prefetch({paths.last()});
    QVERIFY(done.wait(kDecodeTimeoutMs));
    // A thumbnail found in the disk cache counts as done too, so the count is full although the
    // images themselves had no need to be decoded.
    QCOMPARE(loader.decodedCount(), count);
    QCOMPARE(loader.pendingCount(), 0);
    QCOMPARE(loader.cacheWritesPending(), 0);
    // The damage is still there and no write was queued: the file was taken for valid by its
    // texts, and its pixels were not looked at.
    QCOMPARE(readTestFile(damaged), bytes);
    QImage image;
    QCOMPARE(loader.thumbnail(paths.first(), &image), ThumbnailState::Ready);

    // Fetched ahead but not kept, so asking starts a read. This is where the damage comes to light
    // and the image is decoded instead.
    QCOMPARE(loader.thumbnail(paths.last(), &image), ThumbnailState::Loading);
    QTRY_COMPARE_WITH_TIMEOUT(loader.thumbnail(paths.last(), &image), ThumbnailState::Ready, kDecodeTimeoutMs);
    QCOMPARE(image.size(), QSize(ThumbnailLoader::kThumbnailSize, ThumbnailLoader::kThumbnailSize));
    // The source has 90 for blue in every pixel; JPEG and scaling may shift it slightly. A picture
    // from the cut file would not have this colour at (200, 10) for certain.
    QVERIFY(qAbs(image.pixelColor(200, 10).blue() - 90) <= 4);
    QTRY_COMPARE_WITH_TIMEOUT(loader.cacheWritesPending(), 0, kDecodeTimeoutMs);
    verifyCached(loader, paths.last());
}

// A picture whose pixels alone take more than the room for decodes at once
// is still decoded, on its own, beside small ones.
void TestGallery::pictureLargerThanTheDecodingRoom()
{
    const QString folder = mDir->filePath("huge");
    QVERIFY(QDir().mkpath(folder));
    const int edge = 7700;
    // 7700 × 7700 × 4 / 1024 is 231601 KiB. The check keeps the test honest: if the room is ever
    // made larger than that, it fails here instead of passing without testing anything.
    QVERIFY(qint64(edge) * edge * 4 / 1024 > ThumbnailLoader::kDecodingKiB);
    const QString huge = QDir(folder).filePath("huge.png");
    {
        // The block frees the picture before the loader starts, so that it does not take memory
        // twice over.
        QImage picture(edge, edge, QImage::Format_RGB32);
        picture.fill(QColor(30, 200, 60));
        QVERIFY(picture.save(huge, "PNG"));
    }
    QStringList paths = writeJpegCopies(folder, 20, QSize(600, 400));
    // In the fourth place, with small ones before and behind: those behind have to be decoded too
    // and may not be held up for good.
    paths.insert(3, huge);

    ThumbnailLoader loader(nullptr, mDir->filePath("cache-huge"));
    QSignalSpy done(&loader, &ThumbnailLoader::allDecoded);
    loader.ask(paths);
    QTRY_VERIFY_WITH_TIMEOUT(!done.isEmpty() && loader.pendingCount() == 0, kDecodeTimeoutMs);
    QCOMPARE(loader.decodedCount(), paths.size());
    QImage image;
    QCOMPARE(loader.thumbnail(huge, &image), ThumbnailState::Ready);
    QCOMPARE(image.size(), QSize(ThumbnailLoader::kThumbnailSize, ThumbnailLoader::kThumbnailSize));
    // PNG keeps the colour exactly and scaling one plain colour does not change it, so no
    // tolerance is needed here.
    QCOMPARE(image.pixelColor(100, 100).green(), 200);
    QCOMPARE(loader.thumbnail(paths.last(), &image), ThumbnailState::Ready);
}

void TestGallery::varyAroundRanges_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("controlMax");  // 0: none
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("share");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");

    // The ranges are kept with the precision of a float. 0.4 as a float is a slightly different
    // double, so the expected bounds take the same way; values such as 46 or 1 are exact and need
    // none of it.
    const auto f = [](double value) { return double(float(value)); };
    // A share of 0.1 of the slider's limits, 0 to 1, is 0.1 to each side: 0.5 gives 0.4 to 0.6.
    QTest::newRow("slider, in the middle") << int(Slider) << 0.0 << 1.0 << 0 << "0.500" << 0.1 << f(0.4) << f(0.6);
    QTest::newRow("slider, a share of its limits, not of its range")
        << int(Slider) << 0.2 << 0.6 << 0 << "0.300" << 0.25 << f(0.05) << f(0.55);
    // 0.98 - 0.1 is 0.88, and 1.08 is cut back to 1. The lower end stays where it is and is not
    // moved down to keep the width.
    QTest::newRow("slider, clamped at 1") << int(Slider) << 0.2 << 0.6 << 0 << "0.980" << 0.1 << f(0.88) << 1.0;
    // A tenth of 360 is 36: 10 - 36 is below 0 and becomes 0, and 10 + 36 is 46.
    QTest::newRow("angle, clamped at 0") << int(Angle) << 0.0 << 360.0 << 0 << "10.000" << 0.1 << 0.0 << 46.0;
    QTest::newRow("int, clamped at its RangeMax") << int(IntSlider) << 1.0 << 40.0 << 40 << "39" << 0.1 << 35.0 << 40.0;
    QTest::newRow("int, rounded") << int(IntSlider) << 1.0 << 1000.0 << 0 << "500" << 0.001 << 499.0 << 501.0;
    // 2 give or take a tenth of so small a range rounds to 2 at both ends. A range of one value
    // would not vary, so it is widened to 3; at the top, where 5 is not allowed, the next row
    // widens down instead.
    QTest::newRow("int, one value widens up") << int(IntSlider) << 1.0 << 4.0 << 4 << "2" << 0.1 << 2.0 << 3.0;
    QTest::newRow("int, one value at the top widens down")
        << int(IntSlider) << 1.0 << 4.0 << 4 << "4" << 0.1 << 3.0 << 4.0;
    // The Variations row and check boxes keep the frame's value: test_frame_values.
}

void TestGallery::varyAroundRanges()
{
    QFETCH(int, type);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, controlMax);
    QFETCH(QString, text);
    QFETCH(double, share);
    QFETCH(double, lower);
    QFETCH(double, upper);

    ControlRecord record = makeControlRecord(type, "c");
    if (type == Variation)
        record = generateVariationsSettings();
    const bool integral = type == IntSlider || type == Variation || type == Checkbox;
    // A Number holds either a whole number or a fraction, and the kind has to fit the control, as
    // the test checks that it is kept.
    record.minValue = integral ? Number(int32_t(from)) : Number(from);
    record.maxValue = integral ? Number(int32_t(to)) : Number(to);
    if (controlMax > 0)
        record.controlMax = controlMax;
    // Started as a Sweep row that is switched off, so that the change to Random and to on can be
    // seen below.
    record.popState = Sweep;
    record.active = 0;
    ControlRecord other = makeControlRecord(Slider, "other");
    // The record under test comes second, behind one that the frame says nothing about. The right
    // row has to be found by its control, and the other has to stay as it is.
    std::vector<ControlRecord> records{other, record};
    const std::vector<RecordText> frame{{record, text}};
    QCOMPARE(varyAroundFrame(records, frame, share), 1);
    QCOMPARE(records[0], other);
    QCOMPARE(toDouble(records[1].minValue), lower);
    QCOMPARE(toDouble(records[1].maxValue), upper);
    // Whole numbers stay whole numbers.
    QCOMPARE(std::holds_alternative<int32_t>(records[1].minValue), integral);
    QCOMPARE(records[1].popState, int32_t(Random));
    QVERIFY(records[1].isActive());
}

// A manifest edited by hand can give a value the range editors would not
// take; the row stays as it was rather than take it, and a setup saved
// afterwards still opens.
void TestGallery::frameValuesBeyondTheLimitsAreNotTaken_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("controlMax");  // 0: none
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("taken");
    // The limits themselves are allowed: 1 is taken and 1.5 is not, 40 is taken and 41 is not.
    QTest::newRow("slider at 1") << int(Slider) << 0 << "1.000" << true;
    QTest::newRow("slider beyond 1") << int(Slider) << 0 << "1.500" << false;
    QTest::newRow("angle below 0") << int(Angle) << 0 << "-10.000" << false;
    QTest::newRow("int slider at its RangeMax") << int(IntSlider) << 40 << "40" << true;
    QTest::newRow("int slider beyond its RangeMax") << int(IntSlider) << 40 << "41" << false;
    QTest::newRow("variations beyond 30000") << int(Variation) << 0 << "30001" << false;
}

void TestGallery::frameValuesBeyondTheLimitsAreNotTaken()
{
    QFETCH(int, type);
    QFETCH(int, controlMax);
    QFETCH(QString, text);
    QFETCH(bool, taken);

    ControlRecord record = type == Variation ? generateVariationsSettings() : makeControlRecord(type, "c");
    if (controlMax > 0)
        record.controlMax = controlMax;
    record.active = 1;
    record.popState = Sweep;
    const std::vector<RecordText> frame{{record, text}};
    // Both ways of using a frame start from the same record and have to agree on what they refuse.
    // The return value is the number of rows that took a value.
    std::vector<ControlRecord> used{record};
    QCOMPARE(useFrameValues(used, frame), taken ? 1 : 0);
    // Works in both directions: a refused value leaves the record equal to what it was, and a
    // taken one has to change it.
    QCOMPARE(used[0] == record, !taken);
    std::vector<ControlRecord> varied{record};
    QCOMPARE(varyAroundFrame(varied, frame, 0.1), taken ? 1 : 0);
    QCOMPARE(varied[0] == record, !taken);
}

// A List row goes on from its value nearest the frame's: the next batch
// starts with the picture the user liked.
void TestGallery::frameValuesIntoAList_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("place");
    // Places count from 0: 0.250 is the second entry, 1. The list's text and the manifest's differ
    // in their decimals, so the comparison goes by the number.
    QTest::newRow("a value of the list") << int(Slider) << "0.1, 0.25, 0.5"
                                         << "0.250" << 1;
    // The manifest has three decimals, so 0.1234 comes back as 0.123. No entry is equal to it, and
    // the nearest one, at place 0, is meant.
    QTest::newRow("the manifest's rounding") << int(Slider) << "0.1234, 0.5"
                                             << "0.123" << 0;
    QTest::newRow("the same value twice: the first") << int(IntSlider) << "3 7 3"
                                                     << "3" << 0;
    // A check box is listed as 1 and 0 but stands as false in the manifest; the first 0 is at
    // place 2.
    QTest::newRow("a check box") << int(Checkbox) << "1, 1, 0"
                                 << "false" << 2;
}
void TestGallery::frameValuesIntoAList()
{
    QFETCH(int, type);
    QFETCH(QString, list);
    QFETCH(QString, text);
    QFETCH(int, place);

    ControlRecord record = makeControlRecord(type, "c");
    record.popState = List;
    record.listText = list;
    // 5 is beyond the end of every list in the data, so a place that was not set cannot pass by
    // chance.
    record.startValue = Number(int32_t(5));
    std::vector<ControlRecord> records{record};
    QCOMPARE(useFrameValues(records, {{record, text}}), 1);
    QCOMPARE(records[0].startValue, Number(int32_t(place)));
    QCOMPARE(records[0].listText, list);
}

// The gallery's frame taken back into the window that made the batch.
void TestGallery::frameValuesIntoTheWindow()
{
    RecordingDesktop desktop;
    std::unique_ptr<QTemporaryDir> dir;
    const QString out = freshBatchFolder(dir);
    auto c = startBatchWindow(desktop, demoRenderPath(), out);
    c->results().showResults(mOut);
    QVERIFY(c->results().gallery());
    // A copy, as the gallery's frames are replaced when another folder is opened further down.
    const ManifestFrame frame = c->results().gallery()->results().frameAt(2);
    QCOMPARE(frame.frame, 2);
    const std::vector<ControlRecord> before = c->filterSession().records();

    // The signal stands for the gallery's button and carries the row, so no click is needed.
    emit c->results().gallery()->useValuesRequested(2);
    QCOMPARE(desktop.alerts, QList<RecordedAlert>());
    QVERIFY2(child<QLabel>(*c->results().gallery(), "mStatus")
                 ->text()
                 .endsWith(" — Glow, Rings, Turn, Variations: took frame 2's values"),
             qPrintable(child<QLabel>(*c->results().gallery(), "mStatus")->text()));
    // Glow, Rings and Turn, and the Variations record last: running values
    // are the frame's, ranges and modes as they were.
    const size_t columns[] = {0, 1, 2, 4};
    for (int c2 = 0; c2 < 4; ++c2) {
        const ControlRecord& record = c->filterSession().records()[columns[c2]];
        // Sliders and angles hold fractions, the other two whole numbers. The text is made as the
        // manifest writes it, since a manifest rounds and the plain numbers could differ in late
        // decimals.
        QCOMPARE(frameValueText(record.controlType == Slider || record.controlType == Angle
                                    ? FrameValue(toDouble(record.startValue))
                                    : FrameValue(toInt(record.startValue))),
                 frame.values[c2]);
        QCOMPARE(record.minValue, before[columns[c2]].minValue);
        QCOMPARE(record.maxValue, before[columns[c2]].maxValue);
        QCOMPARE(record.popState, before[columns[c2]].popState);
    }
    // The check box did not vary: untouched.
    QCOMPARE(c->filterSession().records()[3], before[3]);

    emit c->results().gallery()->varyAroundRequested(2, 0.1, false);
    const ControlRecord& turn = c->filterSession().records()[2];
    const double value = frame.values[2].toDouble();
    // A tenth of the angle's 360 degrees to each side, cut at 0 and 360 and rounded to a float as
    // the ranges are kept.
    QCOMPARE(toDouble(turn.minValue), double(float(std::max(0.0, value - 36))));
    QCOMPARE(toDouble(turn.maxValue), double(float(std::min(360.0, value + 36))));
    QCOMPARE(c->setupFromWindow().records[2], turn);
    // The Variations row keeps the frame's number, and its page shows List.
    const ControlRecord& variations = c->filterSession().records()[4];
    QCOMPARE(variations.popState, int32_t(List));
    QCOMPARE(variations.listText, frame.values[3]);
    QCOMPARE(c->setupFromWindow().records[4], variations);
    // The page of a record is filled when its row is selected in the table, so the row is chosen
    // before the pop-up is read.
    child<QTableView>(*c, "mList")->selectRow(4);
    QCOMPARE(child<QComboBox>(*c, "mVAR_SliderMode")->currentText(), QStringLiteral("List"));

    // The dialog lists what each row will do, and "Vary these too" lets
    // the Variations row vary as the sliders do.
    GalleryWindow* gallery = c->results().gallery();
    gallery->selectRow(2);
    child<QPushButton>(*gallery, "mVaryButton")->click();
    // Looked up by its name among the gallery's children: the button opens it and returns, so the
    // test can go on with the dialog standing open.
    auto* dialog = gallery->findChild<QDialog*>(QStringLiteral("VaryAroundDialog"));
    QVERIFY(dialog);
    QLabel* rows = child<QLabel>(*dialog, "mRowsField");
    QVERIFY2(rows->text().contains(QStringLiteral("Variations: stays ") + frame.values[3]), qPrintable(rows->text()));
    child<QCheckBox>(*dialog, "mVaryTheseTooBox")->click();
    // The text in the dialog follows the box at once, before anything is applied.
    QVERIFY2(!rows->text().contains(QStringLiteral("Variations: stays")), qPrintable(rows->text()));
    child<QSlider>(*dialog, "mShareSlider")->setValue(20);
    child<QDialogButtonBox>(*dialog, "mButtons")->button(QDialogButtonBox::Ok)->click();
    QCOMPARE(c->filterSession().records()[4].popState, int32_t(Random));
    // 20 percent of 360 is 72. The range is laid around the frame's value once more and not
    // derived from the 36 to each side that the step before left.
    QCOMPARE(toDouble(c->filterSession().records()[2].maxValue), double(float(std::min(360.0, value + 72))));

    // A batch without its setup beside the manifest: said, nothing changed.
    const QString bare = dir->filePath("bare");
    QVERIFY(copyFolder(mOut, bare));
    QVERIFY(QFile::remove(QDir(bare).filePath(kManifestSetupFileName)));
    c->results().showResults(bare);
    const std::vector<ControlRecord> kept = c->filterSession().records();
    emit c->results().gallery()->useValuesRequested(0);
    // The setup tells which record a column belongs to. Without it the values cannot be assigned,
    // so one alert comes and the records stay as the dialog left them.
    QCOMPARE(desktop.alerts.size(), 1);
    QCOMPARE(c->filterSession().records(), kept);
}

// Use These Values: each row that took a value says which in its label,
// as long as it stays as it took it.
void TestGallery::takenValuesInTheRowsLabels()
{
    RecordingDesktop desktop;
    std::unique_ptr<QTemporaryDir> dir;
    const QString out = freshBatchFolder(dir);
    auto c = startBatchWindow(desktop, demoRenderPath(), out);
    // A reference to the session's own records. Changes made through it bypass the window, so the
    // table is reloaded and the setup change noted by hand, which also gives Undo a state to
    // return to.
    std::vector<ControlRecord>& records = c->filterSession().records();
    for (size_t row = 0; row < 3; ++row)
        records[row].active = 1;
    records[2].popState = Sweep;
    c->controls().reloadTable();
    c->setupDocument().noteSetupChange();
    QAbstractItemModel* table = child<QTableView>(*c, "mList")->model();
    auto label = [&](int row, int role = Qt::DisplayRole) {
        return table->data(table->index(row, ControlsPanel::kParamColumn), role).toString();
    };
    // The labels without a taken value, kept to compare with once a value has gone.
    const QStringList plain{label(0), label(1), label(2), label(3), label(4)};
    QCOMPARE(plain.first(), QStringLiteral("[Slider] Glow"));

    c->results().showResults(mOut);
    QVERIFY(c->results().gallery());
    const ManifestFrame frame = c->results().gallery()->results().frameAt(2);
    QCOMPARE(frame.frame, 2);
    emit c->results().gallery()->useValuesRequested(2);
    QCOMPARE(desktop.alerts, QList<RecordedAlert>());
    // The manifest's Glow, Rings, Turn and Variations, numbers as the table
    // writes them; the check box did not vary.
    const QStringList taken{
        QStringLiteral("[Slider] Glow = %1 (frame 2)").arg(shortestNumberText(frame.values[0].toDouble())),
        QStringLiteral("[IntSlider] Rings = %1 (frame 2)").arg(frame.values[1]),
        QStringLiteral("[Angle] Turn = %1 (frame 2)").arg(shortestNumberText(frame.values[2].toDouble())),
        plain[3],
        QStringLiteral("[Variation] Variations = %1 (frame 2)").arg(frame.values[3]),
    };
    for (int row = 0; row < 5; ++row)
        QCOMPARE(label(row), taken[row]);
    QCOMPARE(label(1, Qt::ToolTipRole), taken[1]);
    // The text for screen readers leaves out the kind in brackets: what follows "] " comes first,
    // then whether the row is on.
    QVERIFY2(label(1, Qt::AccessibleTextRole).startsWith(taken[1].section("] ", 1) + ", on, "),
             qPrintable(label(1, Qt::AccessibleTextRole)));

    // Switched off and on, the row still holds the value.
    table->setData(table->index(1, ControlsPanel::kCheckColumn), Qt::Unchecked, Qt::CheckStateRole);
    QCOMPARE(label(1), taken[1]);
    table->setData(table->index(1, ControlsPanel::kCheckColumn), Qt::Checked, Qt::CheckStateRole);
    QCOMPARE(label(1), taken[1]);

    // Its range saved, the row starts over at From: the words go, from that
    // row alone. Undone, the row holds the value again; Use These Values
    // undone, none does.
    child<QTableView>(*c, "mList")->selectRow(0);
    // The click saves the range of the selected row, here Glow.
    QTest::mouseClick(child<QPushButton>(*c, "saveSLButton"), Qt::LeftButton);
    QCOMPARE(label(0), plain[0]);
    QCOMPARE(label(1), taken[1]);
    QAction* undo = child<QAction>(*c, "actionUndo");
    // The steps come back one at a time: first the saved range, then Rings on and Rings off, and
    // then the taken values as a whole, which is why the action's text is checked before the last
    // one.
    undo->trigger();
    QCOMPARE(label(0), taken[0]);
    undo->trigger();  // Rings on
    undo->trigger();  // Rings off
    QCOMPARE(undo->text(), QStringLiteral("&Undo Use These Values"));
    undo->trigger();
    for (int row = 0; row < 5; ++row)
        QCOMPARE(label(row), plain[row]);

    // A batch moves the Sweep row on from the value it took; the Random
    // rows go on holding theirs.
    emit c->results().gallery()->useValuesRequested(2);
    // Taken once more, as Undo has just removed the values; the batch below needs them to start
    // from.
    QCOMPARE(label(2), taken[2]);
    c->batchRun().startBatch();
    QVERIFY(runUntilBatchEnds(*c, kRunTimeoutMs));
    QCOMPARE(desktop.alerts, QList<RecordedAlert>());
    QCOMPARE(label(2), plain[2]);
    QCOMPARE(label(1), taken[1]);

    // A List row goes on from its value nearest the frame's: that one it shows.
    records[0].popState = List;
    records[0].listText = "0.9, 0.1, 0.5";
    // The list was written into the record directly, so the change is noted by hand before the
    // values are taken.
    c->setupDocument().noteSetupChange();
    emit c->results().gallery()->useValuesRequested(2);
    const double glow = frame.values[0].toDouble();
    // The entries stand out of order, so the place differs from the rank. The middle between 0.9
    // and 0.5 is 0.7 and that between 0.5 and 0.1 is 0.3: a Glow of 0.62 would show 0.5, and one
    // of 0.2 would show 0.1.
    const double nearest = std::abs(glow - 0.9) < std::abs(glow - 0.5)   ? 0.9
                           : std::abs(glow - 0.5) < std::abs(glow - 0.1) ? 0.5
                                                                         : 0.1;
    QCOMPARE(label(0), QStringLiteral("[Slider] Glow = %1 (frame 2)").arg(nearest));
}

void TestGallery::keepAsPresetRendersTheFrameAgain()
{
    RecordingDesktop desktop;
    std::unique_ptr<QTemporaryDir> dir;
    const QString out = freshBatchFolder(dir);
    auto c = startBatchWindow(desktop, demoRenderPath(), out);
    c->results().showResults(mOut);
    QVERIFY(c->results().gallery());
    constexpr int kRow = 2;

    // The name has quotation marks in it, which mean something in an XML attribute, so that a name
    // written without care would not come back as it was.
    emit c->results().gallery()->keepAsPresetRequested(kRow, "Kept \"one\"");
    QCOMPARE(desktop.savePanels.size(), 1);
    QCOMPARE(desktop.savePanels.first().request.file, QStringLiteral("four_kinds-kept.kvxml"));
    QCOMPARE(desktop.savePanels.first().request.directory,
             QFileInfo(fixturePath("run/four_kinds.kvxml")).absolutePath());
    // Saved in the temporary folder and not where the panel suggests, which is among the test's
    // fixtures.
    const QString kept = dir->filePath("four_kinds-kept.kvxml");
    desktop.savePanels.first().done(kept);
    QCOMPARE(desktop.alerts, QList<RecordedAlert>());
    const QLabel* status = child<QLabel>(*c->results().gallery(), "mStatus");
    QVERIFY2(status->text().endsWith(
                 QStringLiteral(" — Preset \"Kept \"one\"\" kept in %1").arg(QDir::toNativeSeparators(kept))),
             qPrintable(status->text()));

    // It loads with the preset last, under its name, in the window's pop-up too.
    const LoadedFilter loaded = loadFilter(kept);
    QVERIFY(!loaded.error);
    // The kept preset is the third and last, at index 2, after the two the filter has.
    QCOMPARE(loaded.presetCount, std::optional<int32_t>(3));
    QCOMPARE(loaded.presetNames.value(2), QStringLiteral("Kept \"one\""));
    c->paths().filterChosen(kept);
    QCOMPARE(child<QComboBox>(*c, "mPresetsPopup")->count(), 3);
    QVERIFY(child<QComboBox>(*c, "mPresetsPopup")->itemText(2).contains("Kept"));

    // Rendered with nothing varied, that preset makes the frame's image again.
    BatchSetup setup;
    setup.filterPath = kept;
    setup.filter = loaded.document;
    setup.presetIndex = 2;
    setup.records = *loaded.controls;
    // Every row is switched off, so no value comes from a range and what is rendered is the preset
    // alone.
    for (ControlRecord& record : setup.records)
        record.active = 0;
    setup.frameCount = 1;
    // The size and the file type are those of the shared batch; with others the bytes could not be
    // equal.
    setup.width = "64";
    setup.height = "48";
    setup.prefix = "again";
    setup.format.formatIndex = 0;
    setup.toolPath = demoRenderPath();
    const QString again = dir->filePath("again");
    QVERIFY(QDir().mkpath(again));
    setup.outputFolder = again;
    setup.manifest = false;
    // The second argument supplies the random numbers. Nothing varies, so a constant 0 is enough.
    const BatchFiles files = writeBatch(setup, [] { return 0L; });
    QVERIFY(!files.error);
    QProcess render;
    render.start(demoRenderPath(), {files.controlFile});
    QVERIFY(render.waitForFinished(kRunTimeoutMs));
    QCOMPARE(render.exitCode(), 0);
    const QByteArray image = readTestFile(QDir(again).filePath("again-1.jpg"));
    QVERIFY(!image.isEmpty());
    // Compared byte for byte, which holds because demo-render gives the same file for the same
    // values. Row 2 is img-3.jpg.
    QCOMPARE(image, readTestFile(QDir(mOut).filePath(QStringLiteral("img-%1.jpg").arg(kRow + 1))));
    // And not by chance: another frame's image differs.
    QVERIFY(image != readTestFile(QDir(mOut).filePath("img-1.jpg")));

    // Over an existing file, the old one is kept beside it.
    const QByteArray first = readTestFile(kept);
    // Called directly with the path, which leaves out the save panel; that part was tested above.
    QVERIFY(c->results().keepFrameAsPreset(0, "Second", kept));
    QVERIFY2(status->text().endsWith(QStringLiteral(" — Preset \"Second\" kept in %1, the file it replaced in "
                                                    "four_kinds-kept.kvxml.bak")
                                         .arg(QDir::toNativeSeparators(kept))),
             qPrintable(status->text()));
    QCOMPARE(readTestFile(kept + ".bak"), first);
    QVERIFY(readTestFile(kept) != first);
    // The new preset is at index 2 again and not at 3: the file is replaced, and the preset kept
    // before is not carried on.
    QCOMPARE(loadFilter(kept).presetNames.value(2), QStringLiteral("Second"));
}

void TestGallery::renderAgain()
{
    RecordingDesktop desktop;
    std::unique_ptr<QTemporaryDir> dir;
    const QString out = freshBatchFolder(dir);
    auto c = startBatchWindow(desktop, demoRenderPath(), out);
    const QString folder = dir->filePath("again");
    QVERIFY(copyFolder(mOut, folder));
    const QString image = QDir(folder).filePath("img-3.jpg");
    QVERIFY(QFile::remove(image));
    // The bytes before anything is rendered. Rendering a single frame writes no manifest of its
    // own, and this is compared after each run below.
    const QByteArray manifest = readTestFile(QDir(folder).filePath(kManifestFileName));
    c->results().showResults(folder);
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(*c->results().gallery()), kDecodeTimeoutMs);
    QCOMPARE(stateOf(*c->results().gallery(), 2), ThumbnailState::Missing);

    // Two empty texts stand for the batch's own size. No question is asked this time, because the
    // image is not there and nothing would be replaced.
    emit c->results().gallery()->renderAgainRequested(2, "", "");
    QVERIFY(c->batchRun().sheet()->isVisible());
    QVERIFY(runUntilBatchEnds(*c, kRunTimeoutMs));
    QVERIFY(!c->batchRun().sheet()->isVisible());
    QCOMPARE(desktop.alerts, QList<RecordedAlert>());
    // The rendered image has to equal that of the first batch, which shows that the frame's own
    // values were used and not new ones.
    QCOMPARE(readTestFile(image), readTestFile(QDir(mOut).filePath("img-3.jpg")));
    // The gallery shows it; the manifest is the batch's; no other image was written.
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(*c->results().gallery(), 2), ThumbnailState::Ready, kDecodeTimeoutMs);
    QCOMPARE(readTestFile(QDir(folder).filePath(kManifestFileName)), manifest);
    // Six images as before: the frame's was put back and none was added. The run files written for
    // the render are gone again too.
    QCOMPARE(QDir(folder).entryList({"*.jpg"}).size(), kFrames);
    QVERIFY(runFiles(folder).isEmpty());

    // Again at the batch's size, over the image it has now: asked first.
    const QByteArray rendered = readTestFile(image);
    desktop.confirmAnswer = false;
    emit c->results().gallery()->renderAgainRequested(2, "", "");
    // With the answer No nothing starts. The image read above is still the one compared after the
    // next render.
    QVERIFY(!c->batchRun().sheet()->isVisible());
    QCOMPARE(desktop.confirmations.size(), 1);
    QCOMPARE(desktop.confirmations.first().title, QStringLiteral("Replace img-3.jpg?"));
    // Back to Yes, or a question in the renders that follow would be answered with No and stop
    // them.
    desktop.confirmAnswer = true;

    // At another size it goes beside the frame's image, which stays, and
    // the list beside the manifest names it; the batch's log stays too.
    const QByteArray log = readTestFile(QDir(folder).filePath(kLogFileName));
    c->results().gallery()->selectRow(2);
    QVERIFY(child<QComboBox>(*c->results().gallery(), "mFrameSizePopup")->isHidden());
    // Width and height arrive as texts, as from the fields. The size goes into the image's name,
    // so the file cannot collide with the batch's img-3.jpg.
    emit c->results().gallery()->renderAgainRequested(2, "32", "24");
    QVERIFY(c->batchRun().sheet()->isVisible());
    QVERIFY(runUntilBatchEnds(*c, kRunTimeoutMs));
    QVERIFY(!c->batchRun().sheet()->isVisible());
    QCOMPARE(desktop.alerts, QList<RecordedAlert>());
    QCOMPARE(QImageReader(QDir(folder).filePath("img-3@32x24.jpg")).size(), QSize(32, 24));
    QCOMPARE(readTestFile(image), rendered);
    QCOMPARE(readExtraRenders(folder),
             (std::vector<ExtraRender>{{2, "img-3@32x24.jpg", "32x24", "kvbr_logfile-rerender-2.txt"}}));
    // Each render has a log of its own, numbered upwards, so the first one took 1 and this one 2,
    // and the batch's log is not written over.
    QCOMPARE(readTestFile(QDir(folder).filePath(kLogFileName)), log);
    QVERIFY(QFile::exists(QDir(folder).filePath("kvbr_logfile-rerender-1.txt")));
    QVERIFY(QFile::exists(QDir(folder).filePath("kvbr_logfile-rerender-2.txt")));
    QCOMPARE(readTestFile(QDir(folder).filePath(kManifestFileName)), manifest);
    // The gallery, opened again on the folder, stays on the frame and offers its new size.
    QCOMPARE(c->results().gallery()->currentRow(), 2);
    QVERIFY(child<QComboBox>(*c->results().gallery(), "mFrameSizePopup")->isVisible());
    QCOMPARE(entries(child<QComboBox>(*c->results().gallery(), "mFrameSizePopup")),
             (QStringList{"64 × 48 (batch)", "32 × 24"}));

    // A manifest naming a frame the batch does not have is refused.
    QByteArray hostile = manifest;
    // The line end before the number and the comma behind it make sure that the row of frame 2 is
    // hit and no value that has a 2 in it. The image's name in that row stays.
    hostile.replace("\r\n2,", "\r\n99,");
    writeTestFile(QDir(folder).filePath(kManifestFileName), hostile);
    c->results().showResults(folder);
    // Row 2 of the gallery is now frame 99, while the batch's setup has six frames. The refusal
    // has to come before anything is started.
    emit c->results().gallery()->renderAgainRequested(2, "", "");
    QVERIFY(!c->batchRun().sheet()->isVisible());
    QCOMPARE(desktop.alerts.size(), 1);
    QVERIFY(desktop.alerts.first().message.contains("no frame 99"));
}

void TestGallery::renderAgainAsksAboutTheBatchsTool_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("byTheBatchsTool");  // else by the user's own; neither when Cancel
    // The answer is passed as an int, since the enumeration would need a metatype for a data
    // column.
    QTest::newRow("Run It") << int(SetupToolAnswer::RunIt) << true;
    QTest::newRow("Keep My Tool") << int(SetupToolAnswer::KeepMyTool) << false;
    QTest::newRow("Cancel") << int(SetupToolAnswer::Cancel) << false;
}

// A batch folder from elsewhere keeps the tool it was rendered with, which
// Render Again would run: one this user has not run is asked about first,
// whatever tool the window has.
void TestGallery::renderAgainAsksAboutTheBatchsTool()
{
    QFETCH(int, answer);
    QFETCH(bool, byTheBatchsTool);
    RecordingDesktop desktop;
    desktop.setupToolAnswer = SetupToolAnswer(answer);
    std::unique_ptr<QTemporaryDir> dir;
    const QString out = freshBatchFolder(dir);
    auto c = startBatchWindow(desktop, demoRenderPath(), out);
    const QString folder = dir->filePath("elsewhere");
    QVERIFY(copyFolder(mOut, folder));
    // The same program under another path. Its images are the same bytes, so which of the two ran
    // can be told by the path alone.
    const QString theirs = copyOfDemoRender(dir->filePath("bin/their-render"));
    const QString keptSetup = QDir(folder).filePath(kManifestSetupFileName);
    QJsonObject setup = QJsonDocument::fromJson(readTestFile(keptSetup)).object();
    // Qt's JSON objects are values: paths is a copy, and the change reaches the file only because
    // the copy is put back into setup before writing.
    QJsonObject paths = setup.value("paths").toObject();
    paths.insert("tool", theirs);
    setup.insert("paths", paths);
    writeTestFile(keptSetup, QJsonDocument(setup).toJson());
    const QString image = QDir(folder).filePath("img-3.jpg");
    // Without the image there is no question about replacing it, which leaves the one about the
    // tool.
    QVERIFY(QFile::remove(image));
    c->results().showResults(folder);
    QTRY_VERIFY_WITH_TIMEOUT(allSettled(*c->results().gallery()), kDecodeTimeoutMs);

    const bool cancelled = answer == int(SetupToolAnswer::Cancel);
    // Two rounds, except after Cancel, where nothing is remembered that a second round could
    // check.
    for (int time = 0; time < (cancelled ? 1 : 2); ++time) {
        emit c->results().gallery()->renderAgainRequested(2, "", "");
        // Asked once; the answer holds for the second time.
        QCOMPARE(desktop.setupToolQuestions, QStringList{theirs});
        QCOMPARE(desktop.alerts, QList<RecordedAlert>());
        QCOMPARE(c->batchRun().sheet()->isVisible(), !cancelled);
        if (cancelled)
            break;
        // The process is looked at while it runs, since both programs leave the same image behind.
        // The answer decides which of them it is.
        QCOMPARE(c->batchRun().runner().process()->program(), byTheBatchsTool ? theirs : demoRenderPath());
        QVERIFY(runUntilBatchEnds(*c, kRunTimeoutMs));
        QVERIFY(!c->batchRun().sheet()->isVisible());
        QCOMPARE(readTestFile(image), readTestFile(QDir(mOut).filePath("img-3.jpg")));
        // Removed so that the second round has something to render and does not ask about
        // replacing. After the loop the image is therefore absent in every case, after Cancel
        // because none was made.
        QVERIFY(QFile::remove(image));
    }
    QVERIFY(!QFileInfo::exists(image));
    QVERIFY(runFiles(folder).isEmpty());
    // The window's own tool is left as it was.
    QCOMPARE(child<QLineEdit>(*c, "mToolPathField")->text(), demoRenderPath());
    // The batch's tool is used for this render alone: the window's field keeps its own and shows
    // no warning about it.
    QVERIFY(!child<QAction>(*c, "toolWarning")->isVisible());
}

QTEST_MAIN(TestGallery)
#include "test_gallery.moc"
