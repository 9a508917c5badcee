#pragma once
// What the gallery's grid shows of a ResultsModel: the frames that pass the
// filter box, the marks filter and the band dragged on the plot, sorted by frame or by one varied control.

#include "window/gallery/frame_condition.h"

#include <QSet>
#include <QSortFilterProxyModel>
#include <cstdint>
#include <optional>
#include <vector>

class ResultsModel;

class ResultsFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    // The entries of the marks filter, in its pop-up's order.
    enum class MarkFilter { All, Picked, NotRejected, Rejected, Unmarked, OneStar, ThreeStars, FiveStars };
    static constexpr int kSortByFrame = -1;

    explicit ResultsFilterModel(ResultsModel& source, QObject* parent = nullptr);

    void setCondition(FrameCondition condition);
    void setMarkFilter(MarkFilter filter);
    // Only these frame numbers, as chosen on the plot; none: every frame.
    void setFrameSet(std::optional<QSet<int32_t>> frames);
    bool hasFrameSet() const { return mFrameSet.has_value(); }
    // kSortByFrame or a manifest column, as numbers where both are.
    void setSortKey(int column, Qt::SortOrder order);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    void makeSortKeys() const;

    // A row's value in the sort column, read once per sort: not twice for
    // each of the n log n comparisons.
    struct SortKey {
        double number = 0;
        bool isNumber = false;
    };

    ResultsModel& mSource;
    FrameCondition mCondition;
    MarkFilter mMarkFilter = MarkFilter::All;
    std::optional<QSet<int32_t>> mFrameSet;
    int mSortColumn = kSortByFrame;
    // By source row; made by the first comparison after the sort key or
    // the batch changed.
    mutable std::vector<SortKey> mSortKeys;
};
