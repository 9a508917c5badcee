#pragma once
// The gallery's plot of a batch: a scatter of two varied rows chosen in
// pop-ups, each frame a point coloured by its stars with picks and rejects
// ringed, and a bar per varied row for how much the stars depend on it:
// from the Suggest model once the batch has marks enough, else the rank
// correlation.
// Dragging a band over the scatter chooses those frames; the frames
// selected in the grid are ringed in the scatter.

#include "core/explore/marked_batch.h"
#include "core/explore/star_dependence.h"
#include "core/filter/control_record.h"
#include "core/problem.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

class QChart;
class QChartView;
class QComboBox;
class QPushButton;
class QRubberBand;
class QScatterSeries;
class QValueAxis;
class ResultsModel;

class PlotView : public QWidget {
    Q_OBJECT
public:
    explicit PlotView(ResultsModel& results, QWidget* parent = nullptr);

    // Reads the batch and its marks again; while the plot is hidden, once
    // it is shown: a chart of thousands of points costs the gallery's
    // opening tens of milliseconds even unseen.
    void refresh();
    // The marks changed, nothing else: the points take their new colours
    // and rings, and the bars are worked out again.
    void marksChanged();
    // The model behind the bars is fitted away from the window, which
    // would otherwise stop for tens of milliseconds at each mark of a large
    // batch: the bars follow once it is done, the latest marks winning.
    // This waits for it and draws them.
    void settleBars();
    // Rings the frames in these rows of the results.
    void setHighlighted(const QList<int>& rows);
    // The scatter and the bars as one PNG.
    std::optional<Problem> exportPng(const QString& path);

signals:
    // The frames a band was dragged over, as rows of the results; empty
    // after a click on the scatter, which shows every frame again.
    void framesChosen(const QSet<int>& rows, bool all);
    void exportRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fillPopups();
    // The scatter's series, one for each number of stars, the rings, and
    // its axes, made once.
    void buildScatter();
    void drawScatter();
    // Only the points whose marks changed move to their new series: a
    // series given all its points again is painted anew, point by point.
    void moveMarkedPoints();
    void drawBars();
    // The bars of the model's answer, or of the rank correlation when
    // there is none.
    void showBars(const std::optional<std::vector<RowDependence>>& dependence);
    struct BarsFit {
        std::vector<ControlRecord> records;
        MarkedBatch batch;
        quint64 asked = 0;
    };
    void startFit(BarsFit fit);
    void fitEnded();
    void forgetFit();
    // The kept setup's records of the batch shown, read again when the
    // batch or its setup file changed; none when it cannot be opened.
    const std::optional<std::vector<ControlRecord>>& keptRecords();
    void chooseInBand(const QPoint& from, const QPoint& to);
    // The frame in `row` of the results on the axis of `column`.
    static constexpr int kFrameAxis = -1;
    double axisValue(int row, int column) const;
    // A manifest value as a number: a check box's off and on as 0 and 1.
    static std::optional<double> numberOf(const QString& value);

    struct Point {
        int row = 0;
        QPointF at;
        FrameMark mark;  // as drawn
    };

    ResultsModel& mResults;
    QComboBox* mXPopup;
    QComboBox* mYPopup;
    QChartView* mScatterView;
    QChartView* mBarsView;
    QPushButton* mExportButton;
    QRubberBand* mBand = nullptr;
    std::vector<QScatterSeries*> mStarSeries;
    QScatterSeries* mPicked = nullptr;
    QScatterSeries* mRejected = nullptr;
    QScatterSeries* mHighlight = nullptr;
    QValueAxis* mXAxis = nullptr;
    QValueAxis* mYAxis = nullptr;
    QPoint mBandOrigin;
    bool mDragging = false;
    // The rows that can be an axis and have a bar: manifest columns whose
    // every value is a number or a check box's.
    QList<int> mColumns;
    std::vector<Point> mPoints;
    QList<int> mHighlighted;
    // Refreshed while hidden: drawn anew when shown.
    bool mStale = false;
    QString mKeptPath;
    QDateTime mKeptTime;
    std::optional<std::vector<ControlRecord>> mKeptRecords;
    // Each drawing of the bars asks anew; a fit's answer is drawn only when
    // no later asking came since.
    quint64 mBarsAsked = 0;
    quint64 mFitAsked = 0;
    QFutureWatcher<std::optional<std::vector<RowDependence>>> mFit;
    bool mFitHandled = true;
    // Asked while a fit runs: started when it ends.
    std::optional<BarsFit> mNextFit;
};
