/*
 * Computes Spearman's correlation as the ordinary linear correlation of two rank lists. The
 * ranking step gives ties a shared mean rank, and the correlation step then needs only the ranks,
 * not the values.
 */
#include "core/explore/rank_correlation.h"

#include <algorithm>
#include <cmath>
#include <numeric>

std::vector<double> ranks(const std::vector<double>& values)
{
    std::vector<size_t> order(values.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Sorts indices instead of values, so that each rank can be written back to its value's
    // original place.
    std::stable_sort(order.begin(), order.end(), [&values](size_t x, size_t y) { return values[x] < values[y]; });
    std::vector<double> result(values.size());
    // Each turn handles one run of equal values. For 10, 20, 20, 30 the run of 20s has start 1 and
    // end 3, so it shares (2 + 3) / 2 = 2.5, and the ranks are 1, 2.5, 2.5, 4.
    for (size_t start = 0; start < order.size();) {
        size_t end = start + 1;
        while (end < order.size() && values[order[end]] == values[order[start]])
            ++end;
        // Ranks start + 1 to end, shared.
        const double shared = (double(start + 1) + double(end)) / 2;
        for (size_t i = start; i < end; ++i)
            result[order[i]] = shared;
        start = end;
    }
    return result;
}

std::optional<double> rankCorrelation(const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.size() != b.size() || a.size() < 2)
        return std::nullopt;
    const std::vector<double> x = ranks(a);
    const std::vector<double> y = ranks(b);
    const double n = double(x.size());
    const double meanX = std::accumulate(x.begin(), x.end(), 0.0) / n;
    const double meanY = std::accumulate(y.begin(), y.end(), 0.0) / n;
    double xy = 0;
    double xx = 0;
    double yy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        xy += (x[i] - meanX) * (y[i] - meanY);
        xx += (x[i] - meanX) * (x[i] - meanX);
        yy += (y[i] - meanY) * (y[i] - meanY);
    }
    // A list of one repeated value has equal ranks and no spread, which would make the division
    // below 0 by 0.
    if (xx <= 0 || yy <= 0)
        return std::nullopt;
    // Rounding can carry a perfect correlation a hair past 1, so the result is held to the
    // promised range.
    return std::clamp(xy / std::sqrt(xx * yy), -1.0, 1.0);
}
