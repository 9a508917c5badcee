#include "core/explore/preference_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace {

// Stars are whole numbers given by eye: a little noise keeps two frames at
// the same place with different stars from breaking the model.
constexpr double kNoise = 1e-2;
// The isotropic length scales tried first, then each dimension's halved
// and doubled in turn (and, for a fine search, on by 2 and √2 while that
// helps).
constexpr double kLengthScales[] = {0.08, 0.12, 0.18, 0.27, 0.4, 0.6, 0.9};
constexpr double kShortestScale = 0.03;
constexpr double kLongestScale = 4.0;
// Passes over the dimensions at each step of the fine search, at most.
constexpr int kFinePasses = 8;
// The candidates of each frame: spread over the whole space, and close
// around the best frames so far, where the improvement is most often found.
constexpr int kWideCandidates = 1500;
constexpr int kCloseCandidates = 1500;
// Of the length scales: close enough that the model knows the ground, and
// most stars are gained a step or two from a good frame.
constexpr double kCloseSpread = 0.25;
constexpr size_t kCloseCentres = 5;
// How near, in length scales, a chosen frame keeps the next ones away.
constexpr double kPenaltyReach = 0.3;

double matern52(double distance)
{
    const double s = std::sqrt(5.0) * distance;
    return (1.0 + s + s * s / 3.0) * std::exp(-s);
}

double normalDensity(double z)
{
    return std::exp(-0.5 * z * z) / std::sqrt(2.0 * std::numbers::pi);
}

double normalCumulative(double z)
{
    return 0.5 * std::erfc(-z / std::sqrt(2.0));
}

}  // namespace

PreferenceModel::PreferenceModel(const std::vector<std::vector<double>>& points, const std::vector<double>& stars,
                                 Search search)
{
    const Eigen::Index n = Eigen::Index(points.size());
    const Eigen::Index dimensions = n > 0 ? Eigen::Index(points[0].size()) : 0;
    mPoints.resize(dimensions, n);
    for (Eigen::Index j = 0; j < n; ++j)
        for (Eigen::Index d = 0; d < dimensions; ++d)
            mPoints(d, j) = points[size_t(j)][size_t(d)];
    Eigen::VectorXd y(n);
    for (Eigen::Index j = 0; j < n; ++j)
        y(j) = stars[size_t(j)];
    mOffset = n > 0 ? y.mean() : 0.0;
    const double spread = n > 1 ? std::sqrt((y.array() - mOffset).square().sum() / double(n)) : 0.0;
    mScale = spread > 1e-9 ? spread : 1.0;
    mTargets = (y.array() - mOffset) / mScale;
    mBest = n > 0 ? y.maxCoeff() : 0.0;

    Eigen::VectorXd best = Eigen::VectorXd::Constant(dimensions, kLengthScales[0]);
    double bestLikelihood = -std::numeric_limits<double>::infinity();
    for (const double scale : kLengthScales) {
        const Eigen::VectorXd scales = Eigen::VectorXd::Constant(dimensions, scale);
        const double likelihood = fit(scales);
        if (likelihood > bestLikelihood) {
            bestLikelihood = likelihood;
            best = scales;
        }
    }
    // One pass over the dimensions, each moved by `step` either way when
    // that makes the data likelier; true when one moved.
    const auto pass = [&](double step) {
        bool moved = false;
        for (Eigen::Index d = 0; d < dimensions; ++d) {
            for (const double factor : {1.0 / step, step}) {
                Eigen::VectorXd scales = best;
                scales(d) = std::clamp(scales(d) * factor, kShortestScale, kLongestScale);
                if (scales(d) == best(d))
                    continue;
                const double likelihood = fit(scales);
                if (likelihood > bestLikelihood) {
                    bestLikelihood = likelihood;
                    best = scales;
                    moved = true;
                }
            }
        }
        return moved;
    };
    pass(2.0);
    if (search == Search::Fine) {
        for (const double step : {2.0, std::sqrt(2.0)}) {
            for (int passes = 0; passes < kFinePasses && pass(step); ++passes) {
            }
        }
    }
    mLengthScales = best;
    fit(mLengthScales);
}

Eigen::MatrixXd PreferenceModel::covariance(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b,
                                            const Eigen::VectorXd& lengthScales) const
{
    const Eigen::MatrixXd sa = lengthScales.cwiseInverse().asDiagonal() * a;
    const Eigen::MatrixXd sb = lengthScales.cwiseInverse().asDiagonal() * b;
    // |a − b|² = |a|² + |b|² − 2 a·b, one matrix product for all pairs.
    const Eigen::VectorXd na = sa.colwise().squaredNorm().transpose();
    const Eigen::RowVectorXd nb = sb.colwise().squaredNorm();
    Eigen::MatrixXd squared = (-2.0 * sa.transpose() * sb).colwise() + na;
    squared.rowwise() += nb;
    return squared.unaryExpr([](double s) { return matern52(std::sqrt(std::max(s, 0.0))); });
}

double PreferenceModel::fit(const Eigen::VectorXd& lengthScales)
{
    const Eigen::Index n = mPoints.cols();
    Eigen::MatrixXd k = covariance(mPoints, mPoints, lengthScales);
    k.diagonal().array() += kNoise;
    mFactor.compute(k);
    if (mFactor.info() != Eigen::Success)
        return -std::numeric_limits<double>::infinity();
    mWeights = mFactor.solve(mTargets);
    const Eigen::MatrixXd factor = mFactor.matrixL();
    const double logDeterminant = 2.0 * factor.diagonal().array().log().sum();
    return -0.5 * mTargets.dot(mWeights) - 0.5 * logDeterminant - 0.5 * double(n) * std::log(2.0 * std::numbers::pi);
}

void PreferenceModel::predict(const Eigen::MatrixXd& candidates, Eigen::VectorXd& mean,
                              Eigen::VectorXd& deviation) const
{
    const Eigen::MatrixXd cross = covariance(mPoints, candidates, mLengthScales);
    const Eigen::VectorXd standardMean = cross.transpose() * mWeights;
    const Eigen::MatrixXd solved = mFactor.matrixL().solve(cross);
    const Eigen::ArrayXd variance = (1.0 - solved.colwise().squaredNorm().array()).max(1e-12);
    mean = (standardMean.array() * mScale + mOffset).matrix();
    deviation = (variance.sqrt() * mScale).matrix();
}

double expectedImprovement(double mean, double deviation, double best)
{
    if (deviation <= 0)
        return std::max(mean - best, 0.0);
    const double gain = mean - best;
    const double z = gain / deviation;
    return gain * normalCumulative(z) + deviation * normalDensity(z);
}

Proposal suggestProposal(const ExploreSpace& space, const std::vector<Observation>& seen, int32_t frames,
                         const RandomGenerator& generator)
{
    Proposal proposal;
    if (seen.empty() || frames < 1)
        return proposal;
    const size_t dimensions = space.dimensions.size();

    // The best frames: the most stars, the latest first among equals.
    std::vector<size_t> ranked(seen.size());
    std::iota(ranked.begin(), ranked.end(), size_t(0));
    std::stable_sort(ranked.begin(), ranked.end(), [&seen](size_t a, size_t b) {
        if (seen[a].stars != seen[b].stars)
            return seen[a].stars > seen[b].stars;
        return a > b;
    });

    std::vector<std::vector<double>> points;
    std::vector<double> stars;
    for (const Observation& observation : seen) {
        points.push_back(observation.point);
        stars.push_back(observation.stars);
    }
    const PreferenceModel model(points, stars);
    const Eigen::VectorXd& scales = model.lengthScales();

    const auto within = [&space](size_t d, double value) {
        const ExploreDimension& dimension = space.dimensions[d];
        if (dimension.isCheckbox())
            return value < 0.5 ? 0.0 : 1.0;
        return std::clamp(value, dimension.from, dimension.to);
    };
    const size_t centres = std::min(kCloseCentres, ranked.size());
    const int count = kWideCandidates + kCloseCandidates;
    Eigen::MatrixXd candidates(Eigen::Index(dimensions), count);
    for (int c = 0; c < count; ++c) {
        const bool close = c >= kWideCandidates;
        const Observation& centre = seen[ranked[size_t(c) % centres]];
        for (size_t d = 0; d < dimensions; ++d) {
            const ExploreDimension& dimension = space.dimensions[d];
            const double wide = dimension.from + unitDraw(generator) * (dimension.to - dimension.from);
            const double value =
                close ? centre.point[d] + scales(Eigen::Index(d)) * kCloseSpread * normalDraw(generator) : wide;
            candidates(Eigen::Index(d), c) = within(d, value);
        }
    }

    Eigen::VectorXd mean;
    Eigen::VectorXd deviation;
    model.predict(candidates, mean, deviation);
    Eigen::VectorXd gain(count);
    for (int c = 0; c < count; ++c)
        gain(c) = expectedImprovement(mean(c), deviation(c), model.best());

    const Eigen::VectorXd inverseScales = scales.cwiseInverse();
    for (int32_t k = 0; k < frames; ++k) {
        Eigen::Index chosen = 0;
        gain.maxCoeff(&chosen);
        const Eigen::VectorXd point = candidates.col(chosen);
        proposal.points.emplace_back(point.data(), point.data() + point.size());
        // Near the chosen frame the next ones gain less: its picture will
        // tell what they would.
        for (int c = 0; c < count; ++c) {
            const double distance = (candidates.col(c) - point).cwiseProduct(inverseScales).norm() / kPenaltyReach;
            gain(c) *= 1.0 - std::exp(-0.5 * distance * distance);
        }
    }

    if (space.variationRecord) {
        std::vector<int32_t> best;
        for (const size_t i : ranked) {
            if (seen[i].stars == seen[ranked[0]].stars && seen[i].variation)
                best.push_back(*seen[i].variation);
        }
        for (int32_t k = 0; k < frames && !best.empty(); ++k)
            proposal.variations.push_back(best[size_t(k) % best.size()]);
    }
    for (const size_t i : ranked) {
        if (seen[i].stars == seen[ranked[0]].stars)
            proposal.parents.push_back(i);
    }
    return proposal;
}
