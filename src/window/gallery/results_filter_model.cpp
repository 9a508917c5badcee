#include "window/gallery/results_filter_model.h"

#include "window/gallery/results_model.h"

ResultsFilterModel::ResultsFilterModel(ResultsModel& source, QObject* parent)
    : QSortFilterProxyModel(parent)
    , mSource(source)
{
    setSourceModel(&source);
    // A new mark re-filters; a new thumbnail does not.
    setDynamicSortFilter(false);
    sort(0);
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

void ResultsFilterModel::setSortKey(int column, Qt::SortOrder order)
{
    mSortColumn = column;
    invalidate();
    sort(0, order);
}

bool ResultsFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    if (!mCondition.matches(mSource.frameAt(sourceRow)))
        return false;
    const FrameMark mark = mSource.mark(sourceRow);
    switch (mMarkFilter) {
    case MarkFilter::All:
        return true;
    case MarkFilter::Picked:
        return mark.flag == PickFlag::Picked;
    case MarkFilter::NotRejected:
        return mark.flag != PickFlag::Rejected;
    case MarkFilter::Rejected:
        return mark.flag == PickFlag::Rejected;
    case MarkFilter::Unmarked:
        return mark.isEmpty();
    case MarkFilter::OneStar:
        return mark.stars >= 1;
    case MarkFilter::ThreeStars:
        return mark.stars >= 3;
    case MarkFilter::FiveStars:
        return mark.stars >= 5;
    }
    return true;
}

bool ResultsFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const ManifestFrame& a = mSource.frameAt(left.row());
    const ManifestFrame& b = mSource.frameAt(right.row());
    if (mSortColumn >= 0 && mSortColumn < a.values.size() && mSortColumn < b.values.size()) {
        const QString& x = a.values[mSortColumn];
        const QString& y = b.values[mSortColumn];
        bool xNumber = false;
        bool yNumber = false;
        const double xv = x.toDouble(&xNumber);
        const double yv = y.toDouble(&yNumber);
        if (xNumber && yNumber && xv != yv)
            return xv < yv;
        if (!(xNumber && yNumber)) {
            if (const int order = x.compare(y, Qt::CaseInsensitive); order != 0)
                return order < 0;
        }
    }
    // Equal values keep frame order.
    return a.frame < b.frame;
}
