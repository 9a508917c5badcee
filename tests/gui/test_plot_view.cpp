// The gallery's plot on a batch with marks: a point per frame in the
// series of its stars, picks and rejects ringed, the axes from the rows
// with numbers; a band dragged over the scatter filters the grid and a
// click shows every frame again; the grid's selection ringed; the bars
// against a known table of stars, and from the Suggest model where the
// batch's kept setup and its marks allow one; the PNG it exports.

#include "core/batch/batch_writer.h"
#include "core/batch/manifest.h"
#include "core/batch/setup_file.h"
#include "core/explore/picks_file.h"
#include "core/explore/star_dependence.h"
#include "core/filter/filter_loader.h"
#include "support/recording_desktop.h"
#include "support/window_children.h"
#include "window/gallery/gallery_window.h"
#include "window/gallery/plot_view.h"
#include "window/gallery/results_filter_model.h"
#include "window/gallery/results_model.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListView>
#include <QPushButton>
#include <QScatterSeries>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

namespace {

// Six frames. The stars rise with Glow and fall with Turn, so both follow
// them fully (rank correlation 1 either way); Flag is as often on at the
// top as at the bottom (0); Phase's ranks are 3 1 2 6 5 4 against the
// stars' 1 to 6, 1 − 6·14 / (6·35) = 0.6. Mode is words: no axis.
const QList<QStringList> kRows = {
    {"frame", "image", "run_file", "Glow", "Turn", "Flag", "Phase", "Mode"},
    {"0", "img-0.png", "r0.kvxml", "0.1", "60", "true", "30", "a"},
    {"1", "img-1.png", "r1.kvxml", "0.2", "50", "false", "10", "b"},
    {"2", "img-2.png", "r2.kvxml", "0.3", "40", "false", "20", "a"},
    {"3", "img-3.png", "r3.kvxml", "0.4", "30", "false", "60", "b"},
    {"4", "img-4.png", "r4.kvxml", "0.5", "20", "false", "50", "a"},
    {"5", "img-5.png", "r5.kvxml", "0.6", "10", "true", "40", "b"},
};

// Frame 0 rejected and frame 5 picked: stars 0 and 5 to the bars; the
// others their own stars, 1 to 4.
FrameMarks oracleMarks()
{
    FrameMarks marks;
    marks.insert(0, FrameMark{PickFlag::Rejected, 0});
    for (int frame = 1; frame <= 4; ++frame)
        marks.insert(frame, FrameMark{PickFlag::None, frame});
    marks.insert(5, FrameMark{PickFlag::Picked, 0});
    return marks;
}

QString writeBatch(const QTemporaryDir& dir, const QString& name, const FrameMarks& marks)
{
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    QByteArray bytes;
    for (const QStringList& row : kRows)
        bytes += csvRow(row);
    QFile file(QDir(folder).filePath(QStringLiteral("kvbatch_manifest.csv")));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    file.close();
    if (!marks.isEmpty() && !writePicksFile(QDir(folder).filePath(kPicksFileName), marks, nullptr))
        return {};
    return folder;
}

// Forty frames of a batch kept with its setup and filter: Glow and Fade
// (Sliders) and Turn (an Angle) vary without pattern, and the stars depend
// on Turn alone, 5 at 180 and one fewer every 30 to either side (a reject
// for none). The first `marked` frames have their marks.
QString writeKeptBatch(const QTemporaryDir& dir, const QString& name, int marked)
{
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    const QString filterPath = QDir(folder).filePath("plot.kvxml");
    QFile filter(filterPath);
    const QByteArray filterBytes = R"(<?xml version="1.0" encoding="UTF-8"?>
<Filter>
  <Information name-en="Plot"/>
  <Components>
    <SliderControl id="glow"><Name value-en="Glow"/></SliderControl>
    <AngleControl id="turn"><Name value-en="Turn"/></AngleControl>
    <SliderControl id="fade"><Name value-en="Fade"/></SliderControl>
  </Components>
  <Presets><Preset name-en="One"><Settings variation="1"/><Controls/></Preset></Presets>
</Filter>
)";
    if (!filter.open(QIODevice::WriteOnly) || filter.write(filterBytes) != filterBytes.size())
        return {};
    filter.close();
    const LoadedFilter loaded = loadFilter(filterPath);
    if (loaded.error || !loaded.controls)
        return {};
    BatchSetup setup;
    setup.filterPath = filterPath;
    setup.records = *loaded.controls;
    for (ControlRecord& record : setup.records)
        record.active = record.controlType == Variation ? 0 : 1;
    QFile kept(QDir(folder).filePath(kManifestSetupFileName));
    const QByteArray setupBytes = setupFileBytes(setup, folder);
    if (!kept.open(QIODevice::WriteOnly) || kept.write(setupBytes) != setupBytes.size())
        return {};
    kept.close();

    QByteArray manifest = csvRow({"frame", "image", "run_file", "Glow", "Turn", "Fade"});
    FrameMarks marks;
    for (int k = 0; k < 40; ++k) {
        const int turn = (k * 97) % 360;
        manifest += csvRow({QString::number(k), QStringLiteral("img-%1.png").arg(k), QStringLiteral("r%1.kvxml").arg(k),
                            QString::number(std::fmod(k * 0.618, 1.0), 'f', 3), QString::number(turn),
                            QString::number(std::fmod(k * 0.377 + 0.5, 1.0), 'f', 3)});
        const int stars = std::max(0, 5 - std::abs(turn - 180) / 30);
        if (k < marked)
            marks.insert(k, stars == 0 ? FrameMark{PickFlag::Rejected, 0} : FrameMark{PickFlag::None, stars});
    }
    QFile file(QDir(folder).filePath(QStringLiteral("kvbatch_manifest.csv")));
    if (!file.open(QIODevice::WriteOnly) || file.write(manifest) != manifest.size())
        return {};
    file.close();
    if (!marks.isEmpty() && !writePicksFile(QDir(folder).filePath(kPicksFileName), marks, nullptr))
        return {};
    return folder;
}

QScatterSeries* series(GalleryWindow& gallery, const QString& name)
{
    for (QAbstractSeries* each : child<QChartView>(gallery, "mPlotScatter")->chart()->series()) {
        if (each->name() == name)
            return qobject_cast<QScatterSeries*>(each);
    }
    return nullptr;
}

QList<QPointF> pointsOf(GalleryWindow& gallery, const QString& name)
{
    QScatterSeries* found = series(gallery, name);
    QList<QPointF> points = found ? found->points() : QList<QPointF>();
    std::sort(points.begin(), points.end(), [](const QPointF& a, const QPointF& b) {
        return std::pair{a.x(), a.y()} < std::pair{b.x(), b.y()};
    });
    return points;
}

QList<int> shownFrames(GalleryWindow& gallery)
{
    QList<int> frames;
    for (int i = 0; i < gallery.shown().rowCount(); ++i)
        frames << gallery.shown().index(i, 0).data(ResultsModel::FrameRole).toInt();
    return frames;
}

// Where the value `at` is drawn in the scatter's viewport.
QPoint pixelOf(GalleryWindow& gallery, const QPointF& at)
{
    auto* view = child<QChartView>(gallery, "mPlotScatter");
    QChart* chart = view->chart();
    const QPointF scene = chart->mapToScene(chart->mapToPosition(at, chart->series().first()));
    return view->mapFromScene(scene);
}

void chooseAxes(GalleryWindow& gallery, const QString& across, const QString& up)
{
    auto* x = child<QComboBox>(gallery, "mPlotXPopup");
    auto* y = child<QComboBox>(gallery, "mPlotYPopup");
    x->setCurrentIndex(x->findText(across));
    emit x->activated(x->currentIndex());
    y->setCurrentIndex(y->findText(up));
    emit y->activated(y->currentIndex());
}

}  // namespace

class TestPlotView : public QObject {
    Q_OBJECT
private slots:
    void init();
    void pointsPerFrameColouredAndMarked();
    void bandFiltersTheGrid_data();
    void bandFiltersTheGrid();
    void gridSelectionRinged();
    void changedWhileHiddenShownWhenShown();
    void barsFollowTheStars_data();
    void barsFollowTheStars();
    void barsFromTheModel_data();
    void barsFromTheModel();
    void exportsPng();

private:
    std::unique_ptr<GalleryWindow> openPlot(const QString& folder);

    std::unique_ptr<QTemporaryDir> mDir;
    std::unique_ptr<RecordingDesktop> mDesktop;
};

void TestPlotView::init()
{
    mDir = std::make_unique<QTemporaryDir>();
    QVERIFY(mDir->isValid());
    mDesktop = std::make_unique<RecordingDesktop>();
}

std::unique_ptr<GalleryWindow> TestPlotView::openPlot(const QString& folder)
{
    auto gallery = std::make_unique<GalleryWindow>(*mDesktop, nullptr, mDir->filePath("cache"));
    if (std::optional<Problem> problem = gallery->openResults(folder)) {
        qWarning() << problem->message;
        return nullptr;
    }
    gallery->show();
    child<QPushButton>(*gallery, "mPlotButton")->click();
    if (!QTest::qWaitForWindowExposed(gallery.get()) || !gallery->plot().isVisible())
        return nullptr;
    gallery->plot().settleBars();
    return gallery;
}

void TestPlotView::pointsPerFrameColouredAndMarked()
{
    const QString folder = writeBatch(*mDir, "marked", oracleMarks());
    QVERIFY(!folder.isEmpty());
    auto gallery = openPlot(folder);
    QVERIFY(gallery);
    auto* x = child<QComboBox>(*gallery, "mPlotXPopup");
    QStringList axes;
    for (int i = 0; i < x->count(); ++i)
        axes << x->itemText(i);
    QCOMPARE(axes, QStringList({"Frame Number", "Glow", "Turn", "Flag", "Phase"}));
    QCOMPARE(x->currentText(), QStringLiteral("Glow"));
    QCOMPARE(child<QComboBox>(*gallery, "mPlotYPopup")->currentText(), QStringLiteral("Turn"));

    // One point per frame, in the series of its own stars.
    using P = QList<QPointF>;
    QCOMPARE(pointsOf(*gallery, "No stars"), P({{0.1, 60}, {0.6, 10}}));
    QCOMPARE(pointsOf(*gallery, QStringLiteral("★")), P({{0.2, 50}}));
    QCOMPARE(pointsOf(*gallery, QStringLiteral("★★★★")), P({{0.5, 20}}));
    QCOMPARE(pointsOf(*gallery, QStringLiteral("★★★★★")), P());
    QCOMPARE(pointsOf(*gallery, "Picked"), P({{0.6, 10}}));
    QCOMPARE(pointsOf(*gallery, "Rejected"), P({{0.1, 60}}));
    // Each number of stars a colour of its own.
    QSet<QRgb> colours;
    for (const QString& name : {QStringLiteral("No stars"), QStringLiteral("★"), QStringLiteral("★★"),
                                QStringLiteral("★★★"), QStringLiteral("★★★★"), QStringLiteral("★★★★★")})
        colours.insert(series(*gallery, name)->color().rgb());
    QCOMPARE(colours.size(), 6);

    // Other axes; a check box's off and on as 0 and 1.
    chooseAxes(*gallery, "Phase", "Flag");
    QCOMPARE(pointsOf(*gallery, "Rejected"), P({{30, 1}}));
    QCOMPARE(pointsOf(*gallery, QStringLiteral("★★")), P({{20, 0}}));
    chooseAxes(*gallery, "Frame Number", "Phase");
    QCOMPARE(pointsOf(*gallery, "Picked"), P({{5, 40}}));
    chooseAxes(*gallery, "Phase", "Flag");

    // A mark given in the grid moves its point.
    gallery->selectRow(gallery->results().rowOfFrame(2));
    QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_5);
    QCOMPARE(pointsOf(*gallery, QStringLiteral("★★")), P());
    QCOMPARE(pointsOf(*gallery, QStringLiteral("★★★★★")), P({{20, 0}}));
    QCOMPARE(child<QComboBox>(*gallery, "mPlotXPopup")->currentText(), QStringLiteral("Phase"));
    // Picked, then rejected, then neither: its ring follows, the others stay.
    const P picked = pointsOf(*gallery, "Picked");
    QCOMPARE(picked.size(), 1);
    QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_P);
    QCOMPARE(pointsOf(*gallery, "Picked"), P({{20, 0}}) + picked);
    QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_X);
    QCOMPARE(pointsOf(*gallery, "Picked"), picked);
    QCOMPARE(pointsOf(*gallery, "Rejected"), P({{20, 0}, {30, 1}}));
    QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_X);
    QCOMPARE(pointsOf(*gallery, "Rejected"), P({{30, 1}}));
    QCOMPARE(pointsOf(*gallery, QStringLiteral("★★★★★")), P({{20, 0}}));

    // One given while the plot is hidden is there when it is shown again.
    child<QPushButton>(*gallery, "mPlotButton")->click();
    QVERIFY(!gallery->plot().isVisible());
    QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_1);
    child<QPushButton>(*gallery, "mPlotButton")->click();
    QVERIFY(gallery->plot().isVisible());
    QCOMPARE(pointsOf(*gallery, QStringLiteral("★★★★★")), P());
    QCOMPARE(pointsOf(*gallery, QStringLiteral("★")), P({{10, 0}, {20, 0}}));
}

void TestPlotView::bandFiltersTheGrid_data()
{
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QList<int>>("frames");
    // On Glow across, Turn up.
    QTest::newRow("the middle two") << QPointF(0.25, 45) << QPointF(0.45, 25) << QList<int>{2, 3};
    QTest::newRow("dragged the other way") << QPointF(0.45, 25) << QPointF(0.25, 45) << QList<int>{2, 3};
    QTest::newRow("over the first three") << QPointF(0.05, 65) << QPointF(0.35, 35) << QList<int>{0, 1, 2};
    QTest::newRow("over no frame") << QPointF(0.1, 20) << QPointF(0.2, 10) << QList<int>{};
}

void TestPlotView::bandFiltersTheGrid()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(QList<int>, frames);
    const QString folder = writeBatch(*mDir, "band", oracleMarks());
    QVERIFY(!folder.isEmpty());
    auto gallery = openPlot(folder);
    QVERIFY(gallery);
    QWidget* viewport = child<QChartView>(*gallery, "mPlotScatter")->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, pixelOf(*gallery, from));
    QTest::mouseMove(viewport, pixelOf(*gallery, (from + to) / 2));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, pixelOf(*gallery, to));
    QCOMPARE(shownFrames(*gallery), frames);
    QVERIFY(gallery->shown().hasFrameSet());
    // The grid's other filters still apply on top.
    auto* marks = child<QComboBox>(*gallery, "mMarksPopup");
    marks->setCurrentIndex(int(ResultsFilterModel::MarkFilter::ThreeStars));
    emit marks->activated(marks->currentIndex());
    QList<int> starred;
    for (int frame : frames) {
        if (frame >= 3 && frame <= 4)
            starred << frame;
    }
    QCOMPARE(shownFrames(*gallery), starred);
    marks->setCurrentIndex(int(ResultsFilterModel::MarkFilter::All));
    emit marks->activated(marks->currentIndex());

    // A click shows every frame again.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, pixelOf(*gallery, from));
    QCOMPARE(shownFrames(*gallery), QList<int>({0, 1, 2, 3, 4, 5}));
    QVERIFY(!gallery->shown().hasFrameSet());
}

void TestPlotView::gridSelectionRinged()
{
    const QString folder = writeBatch(*mDir, "selection", oracleMarks());
    QVERIFY(!folder.isEmpty());
    auto gallery = openPlot(folder);
    QVERIFY(gallery);
    auto* grid = child<QListView>(*gallery, "mGrid");
    grid->selectionModel()->select(gallery->shown().index(1, 0), QItemSelectionModel::ClearAndSelect);
    QCOMPARE(pointsOf(*gallery, "Selected"), QList<QPointF>({{0.2, 50}}));
    grid->selectionModel()->select(gallery->shown().index(4, 0), QItemSelectionModel::Select);
    QCOMPARE(pointsOf(*gallery, "Selected"), QList<QPointF>({{0.2, 50}, {0.5, 20}}));
    // The ring follows its frames onto other axes.
    chooseAxes(*gallery, "Turn", "Phase");
    QCOMPARE(pointsOf(*gallery, "Selected"), QList<QPointF>({{20, 50}, {50, 10}}));
    grid->selectionModel()->clearSelection();
    QCOMPARE(pointsOf(*gallery, "Selected"), QList<QPointF>());
}

// The plot is drawn when it is shown: a batch opened, a mark given and
// frames selected while it was hidden are all on it then.
void TestPlotView::changedWhileHiddenShownWhenShown()
{
    const QString folder = writeBatch(*mDir, "hidden", oracleMarks());
    QVERIFY(!folder.isEmpty());
    auto gallery = std::make_unique<GalleryWindow>(*mDesktop, nullptr, mDir->filePath("cache"));
    QCOMPARE(gallery->openResults(folder), std::nullopt);
    gallery->show();
    QVERIFY(QTest::qWaitForWindowExposed(gallery.get()));
    QVERIFY(!gallery->plot().isVisible());
    gallery->selectRow(gallery->results().rowOfFrame(2));
    QTest::keyClick(child<QListView>(*gallery, "mGrid"), Qt::Key_5);
    auto* grid = child<QListView>(*gallery, "mGrid");
    grid->selectionModel()->select(gallery->shown().index(4, 0), QItemSelectionModel::ClearAndSelect);

    child<QPushButton>(*gallery, "mPlotButton")->click();
    QVERIFY(gallery->plot().isVisible());
    using P = QList<QPointF>;
    QCOMPARE(child<QComboBox>(*gallery, "mPlotXPopup")->currentText(), QStringLiteral("Glow"));
    QCOMPARE(pointsOf(*gallery, QStringLiteral("★★★★★")), P({{0.3, 40}}));
    QCOMPARE(pointsOf(*gallery, QStringLiteral("★★")), P());
    QCOMPARE(pointsOf(*gallery, "Rejected"), P({{0.1, 60}}));
    QCOMPARE(pointsOf(*gallery, "Selected"), P({{0.5, 20}}));

    // Hidden again, another batch: the plot shows it once shown again.
    child<QPushButton>(*gallery, "mPlotButton")->click();
    QVERIFY(!gallery->plot().isVisible());
    QCOMPARE(gallery->openResults(writeBatch(*mDir, "unmarked", {})), std::nullopt);
    child<QPushButton>(*gallery, "mPlotButton")->click();
    QCOMPARE(pointsOf(*gallery, "No stars").size(), 6);
    QCOMPARE(pointsOf(*gallery, "Rejected"), P());
}

void TestPlotView::barsFollowTheStars_data()
{
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QList<qreal>>("bars");
    QTest::addColumn<QString>("title");
    QTest::newRow("the oracle's stars") << true << QList<qreal>{1, 1, 0, 0.6}
                                        << QStringLiteral("How much the stars follow each row");
    QTest::newRow("no marks yet") << false << QList<qreal>{0, 0, 0, 0}
                                  << QStringLiteral("Give frames stars to see which rows they follow");
}

void TestPlotView::barsFollowTheStars()
{
    QFETCH(bool, marked);
    QFETCH(QList<qreal>, bars);
    QFETCH(QString, title);
    const QString folder = writeBatch(*mDir, "bars", marked ? oracleMarks() : FrameMarks());
    QVERIFY(!folder.isEmpty());
    auto gallery = openPlot(folder);
    QVERIFY(gallery);
    QChart* chart = child<QChartView>(*gallery, "mPlotBars")->chart();
    QCOMPARE(chart->title(), title);
    QCOMPARE(chart->series().size(), 1);
    auto* series = qobject_cast<QBarSeries*>(chart->series().first());
    QVERIFY(series && series->count() == 1);
    auto* categories = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
    QVERIFY(categories);
    QCOMPARE(categories->categories(), QStringList({"Glow", "Turn", "Flag", "Phase"}));
    QBarSet* set = series->barSets().first();
    QCOMPARE(set->count(), bars.size());
    for (int i = 0; i < bars.size(); ++i)
        QVERIFY2(qAbs(set->at(i) - bars[i]) < 1e-9, qPrintable(QStringLiteral("bar %1: %2").arg(i).arg(set->at(i))));
}

// A batch kept with its setup: from enough marks on, the bars are the
// model's, and the row the stars depend on is the tallest; with fewer,
// the rank correlation. Marks given in the grid change which.
void TestPlotView::barsFromTheModel_data()
{
    QTest::addColumn<int>("marked");
    QTest::addColumn<bool>("model");
    QTest::newRow("every frame marked") << 40 << true;
    QTest::newRow("just enough marks") << int(kDependenceLeastMarks) << true;
    QTest::newRow("too few marks") << int(kDependenceLeastMarks) - 1 << false;
}

void TestPlotView::barsFromTheModel()
{
    QFETCH(int, marked);
    QFETCH(bool, model);
    const QString folder = writeKeptBatch(*mDir, "kept", marked);
    QVERIFY(!folder.isEmpty());
    auto gallery = openPlot(folder);
    QVERIFY(gallery);
    auto* view = child<QChartView>(*gallery, "mPlotBars");
    const auto bars = [view] {
        QMap<QString, qreal> byRow;
        auto* series = qobject_cast<QBarSeries*>(view->chart()->series().value(0));
        auto* categories = qobject_cast<QBarCategoryAxis*>(view->chart()->axes(Qt::Horizontal).value(0));
        if (!series || series->count() != 1 || !categories)
            return byRow;
        for (int i = 0; i < categories->count(); ++i)
            byRow.insert(categories->at(i), series->barSets().first()->at(i));
        return byRow;
    };
    const auto fromModel = [view] {
        return view->chart()->title().contains(QStringLiteral("Suggest model"))
               && view->toolTip().contains(QStringLiteral("how much the stars depend on it"));
    };
    QCOMPARE(bars().keys(), QStringList({"Fade", "Glow", "Turn"}));
    QCOMPARE(fromModel(), model);
    QStringList amounts;
    for (const qreal amount : bars())
        amounts << QString::number(amount);
    const QString shown = view->chart()->title() + QStringLiteral(": ") + amounts.join(' ');
    if (model) {
        QVERIFY2(bars()["Turn"] == 1 && bars()["Glow"] < 1 && bars()["Fade"] < 1, qPrintable(shown));
        QCOMPARE(view->chart()->axes(Qt::Vertical).value(0)->titleText(), QStringLiteral("1 / ℓ"));
    } else {
        QCOMPARE(view->chart()->axes(Qt::Vertical).value(0)->titleText(), QStringLiteral("|ρ|"));
    }

    // One mark more in the grid, and the model takes over; then every
    // mark the same, and the rank correlation is back.
    auto* grid = child<QListView>(*gallery, "mGrid");
    const auto markFrame = [&](int frame, Qt::Key key) {
        gallery->selectRow(gallery->results().rowOfFrame(frame));
        if (gallery->results().mark(gallery->results().rowOfFrame(frame)).flag == PickFlag::Rejected)
            QTest::keyClick(grid, Qt::Key_X);
        QTest::keyClick(grid, key);
    };
    const int last = std::min(marked, 39);
    markFrame(last, Qt::Key_5);
    gallery->plot().settleBars();
    QVERIFY2(fromModel(), qPrintable(view->chart()->title()));
    // Marks given faster than the model is fitted: the bars end on the last.
    for (int frame = 0; frame <= last; ++frame)
        markFrame(frame, Qt::Key_3);
    gallery->plot().settleBars();
    QVERIFY2(!fromModel(), qPrintable(view->chart()->title()));
    markFrame(last, Qt::Key_5);
    QTRY_VERIFY2(fromModel(), qPrintable(view->chart()->title()));
}

void TestPlotView::exportsPng()
{
    const QString folder = writeBatch(*mDir, "export", oracleMarks());
    QVERIFY(!folder.isEmpty());
    auto gallery = openPlot(folder);
    QVERIFY(gallery);
    child<QPushButton>(*gallery, "mPlotExportButton")->click();
    QCOMPARE(mDesktop->savePanels.size(), 1);
    QCOMPARE(QFileInfo(mDesktop->savePanels.first().request.file).fileName(), QStringLiteral("plot.png"));
    QCOMPARE(mDesktop->savePanels.first().request.title, QStringLiteral("Export Plot"));
    const QString path = mDir->filePath("plot.png");
    mDesktop->savePanels.first().done(path);
    QCOMPARE(mDesktop->alerts, QList<RecordedAlert>());
    QImage image(path);
    QVERIFY(!image.isNull());
    // The scatter's points are in it: the colour of the four-star point.
    const QRgb fourStars = series(*gallery, QStringLiteral("★★★★"))->color().rgb();
    bool found = false;
    for (int y = 0; y < image.height() && !found; ++y) {
        for (int x = 0; x < image.width() && !found; ++x)
            found = image.pixel(x, y) == fourStars;
    }
    QVERIFY(found);

    // A folder that cannot take the file: an alert, no crash.
    child<QPushButton>(*gallery, "mPlotExportButton")->click();
    QCOMPARE(mDesktop->savePanels.size(), 2);
    mDesktop->savePanels.last().done(mDir->filePath("no/such/folder/plot.png"));
    QCOMPARE(mDesktop->alerts.size(), 1);
    QVERIFY(mDesktop->alerts.first().message.contains(QStringLiteral("could not be written")));
}

QTEST_MAIN(TestPlotView)
#include "test_plot_view.moc"
