/*
 * Decides which rows of the results are shown and in what order. A row passes only when the
 * condition, the chosen frame set and the marks filter all accept it, and each of their setters
 * filters again at once. Sorting compares numeric keys read ahead from the manifest; they are
 * dropped when the sort changes or the source is about to reset, and the first comparison that
 * finds their count unlike the row count makes them again.
 */
#include "window/gallery/results_filter_model.h"

#include "window/gallery/results_model.h"

ResultsFilterModel::ResultsFilterModel(ResultsModel& source, QObject* parent)
    : QSortFilterProxyModel(parent)
    , mSource(source)
{
    setSourceModel(&source);
    // A new mark re-filters; a new thumbnail does not.
    setDynamicSortFilter(false);
    // The count alone would not tell a new batch with as many rows from the old one, whose numbers
    // would then sort it.
    connect(&source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { mSortKeys.clear(); });
    setSortKey(kSortByFrame, Qt::AscendingOrder);
}

void ResultsFilterModel::setCondition(FrameCondition condition)
{
    mCondition = std::move(condition);
    invalidateFilter();
}

void ResultsFilterModel::setMarkFilter(MarkFilter filter)
{
    mMarkFilter = filter;
    invalidateFilter();
}

void ResultsFilterModel::setFrameSet(std::optional<QSet<int32_t>> frames)
{
    mFrameSet = std::move(frames);
    invalidateFilter();
}

void ResultsFilterModel::setSortKey(int column, Qt::SortOrder order)
{
    mSortColumn = column;
    mSortKeys.clear();
    invalidate();
    // Frame order is the manifest's own as a batch writes it: the rows are
    // shown as they come, with no sort of them on the way to the first
    // screen. (Without a sort column the proxy keeps the source's order
    // either way, so descending is a sort.)
    if (column == kSortByFrame && order == Qt::AscendingOrder && mSource.inFrameOrder()) {
        sort(-1);
        return;
    }
    // Column 0 is the list's only column; lessThan takes the manifest column from mSortColumn.
    sort(0, order);
}

void ResultsFilterModel::makeSortKeys() const
{
    const int rows = mSource.rowCount();
    mSortKeys.assign(size_t(rows), SortKey{});
    for (int row = 0; row < rows; ++row) {
        const QStringList& values = mSource.frameAt(row).values;
        // "0.5" gives 0.5 and true, "on" gives 0 and false; a row too short for the column keeps
        // false.
        if (mSortColumn >= 0 && mSortColumn < values.size())
            mSortKeys[size_t(row)].number = values[mSortColumn].toDouble(&mSortKeys[size_t(row)].isNumber);
    }
}

bool ResultsFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (!mCondition.matches(mSource.frameAt(sourceRow)))
        return false;
    if (mFrameSet && !mFrameSet->contains(mSource.frameAt(sourceRow).frame))
        return false;
    const FrameMark mark = mSource.mark(sourceRow);
    switch (mMarkFilter) {
    case MarkFilter::All: return true;
    case MarkFilter::Picked: return mark.flag == PickFlag::Picked;
    case MarkFilter::NotRejected: return mark.flag != PickFlag::Rejected;
    case MarkFilter::Rejected: return mark.flag == PickFlag::Rejected;
    case MarkFilter::Unmarked: return mark.isEmpty();
    // The star entries are minimums: 4 stars pass OneStar and ThreeStars, not FiveStars.
    case MarkFilter::OneStar: return mark.stars >= 1;
    case MarkFilter::ThreeStars: return mark.stars >= 3;
    case MarkFilter::FiveStars: return mark.stars >= 5;
    }
    return true;
}

bool ResultsFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const ManifestFrame& a = mSource.frameAt(left.row());
    const ManifestFrame& b = mSource.frameAt(right.row());
    if (mSortColumn >= 0 && mSortColumn < a.values.size() && mSortColumn < b.values.size()) {
        if (mSortKeys.size() != size_t(mSource.rowCount()))
            makeSortKeys();
        const SortKey& x = mSortKeys[size_t(left.row())];
        const SortKey& y = mSortKeys[size_t(right.row())];
        // As numbers 9 comes before 10; as text "10" would come first.
        if (x.isNumber && y.isNumber && x.number != y.number)
            return x.number < y.number;
        // Two equal numbers skip the text, so "1" and "1.0" are left to the frame order.
        if (!(x.isNumber && y.isNumber)) {
            if (const int order = a.values[mSortColumn].compare(b.values[mSortColumn], Qt::CaseInsensitive); order != 0)
                return order < 0;
        }
    }
    // Equal values keep frame order.
    return a.frame < b.frame;
}
