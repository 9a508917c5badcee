/*
 * Draws a batch as a scatter chart of two chosen columns, with bars below for how strongly the
 * stars go with each column. A full refresh fills the pop-ups, then the points, then the bars; a
 * change of marks moves only the points concerned and asks for new bars. While the plot is hidden
 * both just mark it stale, and showing it does the full refresh. The bars' model is fitted on
 * another thread, one fit at a time, and a running number tells whether an answer is still wanted.
 * The points last drawn, with their rows and marks, serve the highlighting, the band selection and
 * the moving of points.
 */
#include "window/gallery/plot_view.h"

#include "window/gallery/results_model.h"

#include "core/batch/batch_writer.h"
#include "core/batch/setup_file.h"
#include "core/explore/marked_batch.h"
#include "core/explore/rank_correlation.h"
#include "core/explore/star_dependence.h"
#include "core/platform/atomic_file.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRubberBand>
#include <QScatterSeries>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// From no stars, grey, to five, deep red: warmer is better.
const QColor kStarColours[] = {QColor(0x9e, 0x9e, 0x9e), QColor(0xfe, 0xd9, 0x76), QColor(0xfe, 0xb2, 0x4c),
                               QColor(0xfd, 0x8d, 0x3c), QColor(0xf0, 0x3b, 0x20), QColor(0xbd, 0x00, 0x26)};
// A ring is wider than a point, so a marked or selected frame still shows its star colour inside
// the ring.
constexpr int kPointSize = 9;
constexpr int kRingSize = 17;
// A press and release closer than this is a click, not a band.
constexpr int kClickDistance = 4;
constexpr int kExportMargin = 24;
constexpr int kMinimumWidth = 520;
// The bars' title, their axis and the rows' names below them: on a laptop's
// screen the scatter above would otherwise take all but a sliver.
constexpr int kBarsMinimumHeight = 180;

QString starsName(int stars)
{
    return stars == 0 ? QStringLiteral("No stars") : QString(stars, QChar(0x2605));
}

// About a fifth of `span`, rounded to 1, 2, 2.5 or 5 times a power of ten.
double roundStep(double span)
{
    // The span must be above zero, as the logarithm needs; the padding in drawScatter sees to
    // that. A span of 110 gives a rough step of 22 and a power of 10: 10 and 20 are too small, so
    // the step is 25.
    const double rough = span / 5;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        if (factor * power >= rough)
            return factor * power;
    }
    // Reached when the rough step lies above 5 times the power: a span of 350 gives 70, more than
    // 50, so the step is 100.
    return 10 * power;
}

// The caller must add the series to a chart, which then owns it. Having no brush, it leaves the
// star-coloured point beneath it in view.
QScatterSeries* ringSeries(const QString& name, const QColor& colour, QScatterSeries::MarkerShape shape)
{
    auto* series = new QScatterSeries;
    series->setName(name);
    series->setMarkerShape(shape);
    series->setMarkerSize(kRingSize);
    series->setBrush(Qt::NoBrush);
    series->setPen(QPen(colour, 2));
    return series;
}

}  // namespace

PlotView::PlotView(ResultsModel& results, QWidget* parent)
    : QWidget(parent)
    , mResults(results)
    , mXPopup(new QComboBox(this))
    , mYPopup(new QComboBox(this))
    , mScatterView(new QChartView(new QChart, this))
    , mBarsView(new QChartView(new QChart, this))
    , mExportButton(new QPushButton(QStringLiteral("Export Plot…"), this))
{
    mXPopup->setObjectName(QStringLiteral("mPlotXPopup"));
    mXPopup->setAccessibleName(QStringLiteral("Across"));
    mXPopup->setAccessibleDescription(QStringLiteral("The varied row along the plot's horizontal axis"));
    mYPopup->setObjectName(QStringLiteral("mPlotYPopup"));
    mYPopup->setAccessibleName(QStringLiteral("Up"));
    mYPopup->setAccessibleDescription(QStringLiteral("The varied row along the plot's vertical axis"));
    mScatterView->setObjectName(QStringLiteral("mPlotScatter"));
    mScatterView->setAccessibleName(QStringLiteral("Plot of the batch"));
    mScatterView->setAccessibleDescription(
        QStringLiteral("Each frame a point coloured by its stars; drag over points to show only those frames"));
    mBarsView->setObjectName(QStringLiteral("mPlotBars"));
    mBarsView->setAccessibleName(QStringLiteral("How much the stars follow each row"));
    mBarsView->setFocusPolicy(Qt::NoFocus);
    mExportButton->setObjectName(QStringLiteral("mPlotExportButton"));
    mExportButton->setAccessibleDescription(QStringLiteral("The plot and its bars as a PNG"));
    mExportButton->setFocusPolicy(Qt::TabFocus);
    mExportButton->setAutoDefault(true);
    mScatterView->setRenderHint(QPainter::Antialiasing);
    mBarsView->setRenderHint(QPainter::Antialiasing);
    // Mouse events of a scroll area arrive at its viewport, so the filter that draws the band has
    // to sit there and not on the view.
    mScatterView->viewport()->installEventFilter(this);
    // The views take the focus, not the pictures inside them.
    mScatterView->viewport()->setFocusPolicy(Qt::NoFocus);
    mBarsView->viewport()->setFocusPolicy(Qt::NoFocus);

    // Room for the axes' numbers and the legend beside a grid of thumbnails.
    setMinimumWidth(kMinimumWidth);
    // Beside the scatter, one entry a line: in a row below it the nine
    // entries do not fit and their names are cut short.
    mScatterView->chart()->legend()->setAlignment(Qt::AlignRight);
    // Builds the series and axes once; the drawing methods below rely on them being there and only
    // change their contents.
    buildScatter();

    auto* across = new QLabel(QStringLiteral("Across:"), this);
    across->setBuddy(mXPopup);
    auto* up = new QLabel(QStringLiteral("Up:"), this);
    up->setBuddy(mYPopup);
    auto* axes = new QHBoxLayout;
    axes->addWidget(across);
    axes->addWidget(mXPopup, 1);
    axes->addWidget(up);
    axes->addWidget(mYPopup, 1);
    auto* charts = new QSplitter(Qt::Vertical, this);
    charts->addWidget(mScatterView);
    charts->addWidget(mBarsView);
    charts->setStretchFactor(0, 2);
    charts->setStretchFactor(1, 1);
    mBarsView->setMinimumHeight(kBarsMinimumHeight);
    charts->setCollapsible(1, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(axes);
    layout->addWidget(charts, 1);
    layout->addWidget(mExportButton, 0, Qt::AlignRight);

    // `activated` comes only from the user's choice, so fillPopups can clear and set the pop-ups
    // without a redraw for each step; refresh draws once afterwards.
    connect(mXPopup, &QComboBox::activated, this, &PlotView::drawScatter);
    connect(mYPopup, &QComboBox::activated, this, &PlotView::drawScatter);
    connect(mExportButton, &QPushButton::clicked, this, &PlotView::exportRequested);
    connect(&mFit, &QFutureWatcherBase::finished, this, &PlotView::fitEnded);
}

// Reads a manifest value as a plottable number, or gives none. Text such as "nan" or "inf"
// converts but is not finite, so it falls through and counts as no number; "true" and "false" in
// any case become 1 and 0, which lets a check box's column be plotted.
std::optional<double> PlotView::numberOf(const QString& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (ok && std::isfinite(number))
        return number;
    if (value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return 1.0;
    if (value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return 0.0;
    return std::nullopt;
}

// The column must be kFrameAxis or one of mColumns: the value is taken without a check, which
// holds because fillPopups admits a column only when every row has a number in it.
double PlotView::axisValue(int row, int column) const
{
    const ManifestFrame& frame = mResults.frameAt(row);
    return column == kFrameAxis ? double(frame.frame) : *numberOf(frame.values[column]);
}

void PlotView::refresh()
{
    // A mark given with the plot out of sight costs no fit of the model,
    // and a gallery opening draws no chart of thousands of points unseen.
    mStale = !isVisible();
    if (mStale) {
        forgetFit();
        return;
    }
    // The order matters: drawScatter reads the chosen columns from the pop-ups, and the bars' rank
    // correlations go over mColumns, which fillPopups has just worked out.
    fillPopups();
    drawScatter();
    drawBars();
}

// Needs the same rows and values as at the last drawScatter, since only marks are compared. A plot
// already stale stays so even when visible, because its points may belong to an earlier state;
// only refresh clears that.
void PlotView::marksChanged()
{
    // The pop-ups and the points' places stay as they are.
    mStale = mStale || !isVisible();
    if (mStale) {
        forgetFit();
        return;
    }
    moveMarkedPoints();
    drawBars();
}

void PlotView::showEvent(QShowEvent* event)
{
    // The widget already counts as visible here, so refresh draws and clears the stale state
    // instead of setting it again.
    QWidget::showEvent(event);
    if (mStale)
        refresh();
}

void PlotView::fillPopups()
{
    const QStringList& names = mResults.manifest().columns;
    mColumns.clear();
    for (int c = 0; c < names.size(); ++c) {
        // A column counts as numeric only when every row has a value for it and each is a number;
        // one blank or short row rules it out, and a batch with no rows has no numeric column. The
        // inner loop stops at the first failure.
        bool numeric = mResults.rowCount() > 0;
        for (int row = 0; row < mResults.rowCount() && numeric; ++row) {
            const QStringList& values = mResults.frameAt(row).values;
            numeric = c < values.size() && numberOf(values[c]).has_value();
        }
        if (numeric)
            mColumns << c;
    }
    // The rows chosen stay when the batch is read again and still has them.
    const QString wasX = mXPopup->currentText();
    const QString wasY = mYPopup->currentText();
    mXPopup->clear();
    mYPopup->clear();
    // The frame number too: with one varied row it is the other axis.
    for (QComboBox* popup : {mXPopup, mYPopup}) {
        popup->addItem(QStringLiteral("Frame Number"), kFrameAxis);
        for (int c : mColumns)
            popup->addItem(names[c], c);
    }
    // Without an earlier choice, entry 1, the first numeric column, goes across and entry 2 goes
    // up. With a single numeric column the frame number, entry 0, goes up; with none it is on both
    // axes.
    const int x = mXPopup->findText(wasX);
    mXPopup->setCurrentIndex(x >= 0 ? x : qMin(1, mXPopup->count() - 1));
    const int y = mYPopup->findText(wasY);
    mYPopup->setCurrentIndex(y >= 0 ? y : (mColumns.size() >= 2 ? 2 : 0));
}

// Run once, from the constructor. The chart owns the series and axes added to it, so the members
// are plain pointers for later use. A star series' index in mStarSeries is its number of stars,
// which drawScatter and moveMarkedPoints count on.
void PlotView::buildScatter()
{
    QChart* chart = mScatterView->chart();
    for (int stars = 0; stars <= 5; ++stars) {
        auto* series = new QScatterSeries;
        series->setName(starsName(stars));
        series->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        series->setMarkerSize(kPointSize);
        series->setColor(kStarColours[stars]);
        series->setBorderColor(kStarColours[stars].darker(130));
        mStarSeries.push_back(series);
        chart->addSeries(series);
    }
    // Added after the star series, so that the rings are drawn over the points. A picked or
    // rejected frame is thus in two series, its star series and its ring series, and in a third
    // while selected.
    mPicked = ringSeries(QStringLiteral("Picked"), QColor(0x1a, 0x98, 0x50), QScatterSeries::MarkerShapeCircle);
    mRejected = ringSeries(QStringLiteral("Rejected"), Qt::black, QScatterSeries::MarkerShapeRotatedRectangle);
    mHighlight = ringSeries(QStringLiteral("Selected"), QColor(0x21, 0x66, 0xac), QScatterSeries::MarkerShapeRectangle);
    for (QScatterSeries* series : {mPicked, mRejected, mHighlight})
        chart->addSeries(series);
    mXAxis = new QValueAxis;
    mYAxis = new QValueAxis;
    chart->addAxis(mXAxis, Qt::AlignBottom);
    chart->addAxis(mYAxis, Qt::AlignLeft);
    for (QValueAxis* axis : {mXAxis, mYAxis}) {
        axis->setLabelFormat(QStringLiteral("%.3g"));
        // Ticks at round numbers (0, 10, 20), not at fifths of the padded range.
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(0);
    }
    // A series can be attached only to an axis of its own chart, so this comes after both have
    // been added. Sharing one pair of axes keeps rings and points in line.
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(mXAxis);
        series->attachAxis(mYAxis);
    }
}

// Places every frame by the two chosen columns and records in mPoints what was drawn, with the
// mark it was drawn for; moveMarkedPoints later compares against that record.
void PlotView::drawScatter()
{
    // The series stay and only their points change: a chart takes far
    // longer to add a series of thousands of points than to move them.
    mPoints.clear();
    const int xColumn = mXPopup->currentData().toInt();
    const int yColumn = mYPopup->currentData().toInt();
    std::vector<QList<QPointF>> byStars(mStarSeries.size());
    QList<QPointF> picked;
    QList<QPointF> rejected;
    double left = 0, right = 0, bottom = 0, top = 0;
    for (int row = 0; row < mResults.rowCount(); ++row) {
        const QPointF at(axisValue(row, xColumn), axisValue(row, yColumn));
        // The first point sets all four bounds. Starting from zero would stretch the axes to the
        // origin: values from 900 to 950 would be squeezed against one edge.
        if (mPoints.empty()) {
            left = right = at.x();
            bottom = top = at.y();
        }
        left = qMin(left, at.x());
        right = qMax(right, at.x());
        bottom = qMin(bottom, at.y());
        top = qMax(top, at.y());
        const FrameMark mark = mResults.mark(row);
        mPoints.push_back({row, at, mark});
        // Stars outside 0 to 5 are brought into range, as the number is used as an index into the
        // series.
        byStars[size_t(qBound(0, mark.stars, 5))] << at;
        if (mark.flag == PickFlag::Picked)
            picked << at;
        else if (mark.flag == PickFlag::Rejected)
            rejected << at;
    }
    for (size_t stars = 0; stars < mStarSeries.size(); ++stars)
        mStarSeries[stars]->replace(byStars[stars]);
    mPicked->replace(picked);
    mRejected->replace(rejected);

    // A little room about the points, and some about a row of one value.
    const auto padded = [](double low, double high) {
        // Values from 0 to 100 give an axis from -5 to 105. When all are 40 the pad is 2, giving
        // 38 to 42, and when all are 0 it is 1. The range therefore has a width even for one value
        // or no rows, which roundStep needs.
        const double pad = high > low ? (high - low) * 0.05 : qMax(1.0, std::abs(low) * 0.05);
        return std::pair{low - pad, high + pad};
    };
    mXAxis->setTitleText(mXPopup->currentText());
    mYAxis->setTitleText(mYPopup->currentText());
    const auto [x0, x1] = padded(left, right);
    const auto [y0, y1] = padded(bottom, top);
    mXAxis->setRange(x0, x1);
    mYAxis->setRange(y0, y1);
    // Follows setRange, since the step is worked out from the range just set: -5 to 105 gets ticks
    // every 25, counted from 0.
    for (QValueAxis* axis : {mXAxis, mYAxis})
        axis->setTickInterval(roundStep(axis->max() - axis->min()));
    // The highlight ring is a copy of the points' places, so it has to be placed again whenever
    // the columns change.
    setHighlighted(mHighlighted);
}

// Brings the series up to date with the marks, touching only frames whose mark differs from the
// one drawn. Points are removed by their place; where two frames share a place it does not matter
// which copy goes, as they look alike.
void PlotView::moveMarkedPoints()
{
    const auto ring = [this](PickFlag flag) {
        return flag == PickFlag::Picked ? mPicked : flag == PickFlag::Rejected ? mRejected : nullptr;
    };
    for (Point& point : mPoints) {
        const FrameMark mark = mResults.mark(point.row);
        if (mark == point.mark)
            continue;
        const size_t was = size_t(qBound(0, point.mark.stars, 5));
        const size_t now = size_t(qBound(0, mark.stars, 5));
        // Compared after limiting to 0 to 5, so a change that stays within the same series moves
        // nothing.
        if (was != now) {
            mStarSeries[was]->remove(point.at);
            mStarSeries[now]->append(point.at);
        }
        if (mark.flag != point.mark.flag) {
            if (QScatterSeries* series = ring(point.mark.flag))
                series->remove(point.at);
            if (QScatterSeries* series = ring(mark.flag))
                series->append(point.at);
        }
        // Records the mark now drawn; otherwise the next change would remove the point from a
        // series it has already left.
        point.mark = mark;
    }
}

// Gives the records of the setup kept in the batch's folder, or none when it is absent or does not
// open. The answer is cached by path and modification time, failures too, so each change of a mark
// does not read the file again. The reference is to the cache, which a later call may refill.
const std::optional<std::vector<ControlRecord>>& PlotView::keptRecords()
{
    const QFileInfo kept(QDir(mResults.folder()).filePath(kManifestSetupFileName));
    if (kept.absoluteFilePath() == mKeptPath && kept.lastModified() == mKeptTime)
        return mKeptRecords;
    mKeptPath = kept.absoluteFilePath();
    mKeptTime = kept.lastModified();
    mKeptRecords.reset();
    if (kept.exists()) {
        OpenedSetup opened = openSetupFile(mKeptPath);
        if (!opened.error)
            mKeptRecords = std::move(opened.setup.records);
    }
    return mKeptRecords;
}

void PlotView::drawBars()
{
    // Taking a new number first makes the answer of any fit still under way out of date, also on
    // the path below that needs no fit.
    const quint64 asked = ++mBarsAsked;
    const std::optional<std::vector<ControlRecord>>& records = keptRecords();
    if (!records || mResults.rowCount() == 0) {
        mNextFit.reset();
        showBars(std::nullopt);
        return;
    }
    // The fit gets copies of everything it reads, because the gallery may change its marks or open
    // another batch while the other thread works. Marks are keyed by frame number, not by row.
    BarsFit fit;
    fit.records = *records;
    fit.batch.manifest = mResults.manifestPath();
    fit.batch.records = *records;
    fit.batch.frames = mResults.manifest().frames;
    for (int row = 0; row < mResults.rowCount(); ++row)
        fit.batch.marks.insert(mResults.frameAt(row).frame, mResults.mark(row));
    fit.asked = asked;
    // With a fit under way the new one waits, replacing any that waited before: ten quick marks
    // cost the running fit and one more, not ten. The old bars stay in view until an answer is
    // drawn.
    if (!mFitHandled)
        mNextFit = std::move(fit);
    else
        startFit(std::move(fit));
}

// To be called only when the last fit has been handled, as the watcher follows one future. The
// data moves into the task, which shares nothing with the widget.
void PlotView::startFit(BarsFit fit)
{
    mFitAsked = fit.asked;
    mFitHandled = false;
    mFit.setFuture(QtConcurrent::run([fit = std::move(fit)] { return modelDependence(fit.records, fit.batch); }));
}

// Runs both from the watcher's signal and from settleBars. The test lets each fit be handled once:
// when settleBars came first, the late signal finds the fit handled, or a newer one still running,
// and does nothing.
void PlotView::fitEnded()
{
    // The watcher's own word lags the fit's: settleBars asks before the
    // watcher has heard.
    if (mFitHandled || !mFit.future().isFinished())
        return;
    mFitHandled = true;
    // An answer for marks that have changed since is not drawn.
    if (mNextFit) {
        startFit(std::move(*std::exchange(mNextFit, std::nullopt)));
        return;
    }
    // The numbers differ when the plot was hidden or the kept setup disappeared meanwhile. If fit
    // 4 is running and forgetFit raises the count to 5, its answer is dropped.
    if (mFitAsked == mBarsAsked)
        showBars(mFit.result());
}

void PlotView::forgetFit()
{
    // A fit under way answers for what was shown before.
    ++mBarsAsked;
    mNextFit.reset();
}

// Blocks until no fit is running or waiting, so that the bars match the present marks. It loops
// because handling one fit may start the one that waited.
void PlotView::settleBars()
{
    while (!mFitHandled) {
        mFit.future().waitForFinished();
        fitEnded();
    }
}

// Rebuilds the bar chart from the model's answer, or from rank correlations when there is none.
// Values and names are appended in step, since a bar is matched to its name by position alone.
void PlotView::showBars(const std::optional<std::vector<RowDependence>>& dependence)
{
    QChart* chart = mBarsView->chart();
    chart->removeAllSeries();
    // A removed axis is the caller's again.
    for (QAbstractAxis* axis : chart->axes()) {
        const std::unique_ptr<QAbstractAxis> removed(axis);
        chart->removeAxis(axis);
    }
    const QStringList& columnNames = mResults.manifest().columns;

    QStringList names;
    QString title;
    QString axisTitle;
    QString meaning;
    auto* set = new QBarSet(QString());
    if (dependence) {
        for (const RowDependence& row : *dependence) {
            // The model's rows carry their own column numbers; one beyond the manifest's columns
            // has no name to show and is left out.
            if (row.column >= columnNames.size())
                continue;
            set->append(row.amount);
            names << columnNames[row.column];
        }
        title = QStringLiteral("How much the stars depend on each row, from the Suggest model");
        // Short: a longer title is cut short beside the bars on a laptop.
        axisTitle = QStringLiteral("1 / ℓ");
        meaning = QStringLiteral(
            "Each row's bar: how much the stars depend on it, from the length scale ℓ the "
            "Suggest model fits to the marks (the row they depend on most at 1)");
    } else {
        std::vector<double> stars;
        for (int row = 0; row < mResults.rowCount(); ++row)
            stars.push_back(frameStars(mResults.mark(row)));
        bool any = false;
        for (int c : mColumns) {
            std::vector<double> values;
            // Taken without a check because mColumns holds only columns with a number in every
            // row.
            for (int row = 0; row < mResults.rowCount(); ++row)
                values.push_back(*numberOf(mResults.frameAt(row).values[c]));
            const std::optional<double> correlation = rankCorrelation(values, stars);
            // No correlation gives a bar of height 0, which keeps bars and names in step; the
            // title invites the user to give stars only when no column has a correlation.
            any = any || correlation.has_value();
            // How much, not which way: a row the stars fall with matters as much.
            set->append(std::abs(correlation.value_or(0)));
            names << columnNames[c];
        }
        title = any ? QStringLiteral("How much the stars follow each row")
                    : QStringLiteral("Give frames stars to see which rows they follow");
        axisTitle = QStringLiteral("|ρ|");
        meaning = QStringLiteral("Each row's bar: how closely the stars follow it, the rank correlation ρ");
        // Without its setup kept beside it the batch's rows have no limits
        // for the model to scale them by.
        if (keptRecords())
            meaning +=
                QStringLiteral("; from %1 marked frames, how much the stars depend on it, from the Suggest model")
                    .arg(kDependenceLeastMarks);
    }
    set->setLabel(meaning);
    chart->setTitle(title);
    mBarsView->setToolTip(meaning);
    auto* series = new QBarSeries;
    series->append(set);
    chart->addSeries(series);
    auto* categories = new QBarCategoryAxis;
    categories->append(names);
    auto* amount = new QValueAxis;
    // Fixed, so that bars can be compared from one redraw to the next: |ρ| cannot exceed 1, and a
    // rank correlation of -0.8 is drawn as 0.8.
    amount->setRange(0, 1);
    amount->setTitleText(axisTitle);
    chart->addAxis(categories, Qt::AlignBottom);
    chart->addAxis(amount, Qt::AlignLeft);
    series->attachAxis(categories);
    series->attachAxis(amount);
    chart->legend()->setVisible(false);
}

void PlotView::setHighlighted(const QList<int>& rows)
{
    // Kept even while the plot is stale, because refresh ends its drawing of the points by calling
    // this again. Rows without a drawn point are passed over.
    mHighlighted = rows;
    if (mStale)
        return;
    QList<QPointF> points;
    const QSet<int> chosen(rows.begin(), rows.end());
    for (const Point& point : mPoints) {
        if (chosen.contains(point.row))
            points << point.at;
    }
    mHighlight->replace(points);
}

// Turns a left drag on the scatter into a rubber band. The events it uses are swallowed, so the
// chart view does not act on them as well; other buttons, and moves without a drag, go on as
// usual.
bool PlotView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != mScatterView->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        mBandOrigin = mouse->position().toPoint();
        mDragging = true;
        if (!mBand)
            mBand = new QRubberBand(QRubberBand::Rectangle, mScatterView->viewport());
        mBand->setGeometry(QRect(mBandOrigin, QSize()));
        mBand->show();
        return true;
    }
    case QEvent::MouseMove:
        if (mDragging) {
            // Normalized because a drag up or to the left gives a rectangle of negative size.
            mBand->setGeometry(QRect(mBandOrigin, static_cast<QMouseEvent*>(event)->position().toPoint()).normalized());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (mDragging && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            mDragging = false;
            mBand->hide();
            chooseInBand(mBandOrigin, static_cast<QMouseEvent*>(event)->position().toPoint());
            return true;
        }
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void PlotView::chooseInBand(const QPoint& from, const QPoint& to)
{
    // The distance is across plus down: 2 and 1 make 3, a click, while 2 and 2 make 4, a band. A
    // click asks for every frame again, which is not the same as a band that holds no point: that
    // one sends an empty set with false.
    if ((to - from).manhattanLength() < kClickDistance || mPoints.empty()) {
        emit framesChosen({}, true);
        return;
    }
    QChart* chart = mScatterView->chart();
    const auto valueAt = [this, chart](const QPoint& at) {
        // From viewport pixels to the scene, to the chart, to axis values. The highlight series
        // stands for them all, as they share the axes.
        return chart->mapToValue(chart->mapFromScene(mScatterView->mapToScene(at)), mHighlight);
    };
    // Screen heights grow downwards and values upwards, so the corners come out swapped until
    // normalized.
    const QRectF band = QRectF(valueAt(from), valueAt(to)).normalized();
    QSet<int> rows;
    for (const Point& point : mPoints) {
        // Points on the edge count as inside. This also serves a perfectly level drag, whose band
        // has no height and for which QRectF::contains would find nothing.
        if (point.at.x() >= band.left() && point.at.x() <= band.right() && point.at.y() >= band.top()
            && point.at.y() <= band.bottom())
            rows.insert(point.row);
    }
    emit framesChosen(rows, false);
}

std::optional<Problem> PlotView::exportPng(const QString& path)
{
    auto failed = [&path](const QString& why) {
        return Problem{QStringLiteral("Error:"), QStringLiteral("The plot %1 could not be written: %2").arg(path, why)};
    };
    if (mPoints.empty())
        return failed(QStringLiteral("the batch has no frames to plot."));
    // Before the charts are grabbed, or the picture could show bars for earlier marks.
    settleBars();
    QFont font = this->font();
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const int titleHeight = metrics.height() * 2;
    // The charts as the gallery shows them, one above the other.
    const QPixmap scatter = mScatterView->grab();
    const QPixmap bars = mBarsView->grab();
    const int width = qMax(scatter.width(), bars.width());
    // A margin on every side: charts 520 wide make an image 568 wide.
    QImage image(width + kExportMargin * 2, kExportMargin * 2 + titleHeight + scatter.height() + bars.height(),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // The batch's folder atop, as on the contact sheet.
        painter.drawText(kExportMargin, kExportMargin + metrics.ascent(), QDir::toNativeSeparators(mResults.folder()));
        const int top = kExportMargin + titleHeight;
        painter.drawPixmap(kExportMargin, top, scatter);
        painter.drawPixmap(kExportMargin, top + scatter.height(), bars);
    }
    // Encoded in memory first, so a failure to make the PNG leaves whatever is at the path
    // untouched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return failed(QStringLiteral("the PNG could not be made."));
    QString error;
    if (!writeFileAtomically(path, bytes, &error))
        return failed(error);
    return std::nullopt;
}
