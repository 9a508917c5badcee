/*
 * Measures how strongly a batch's stars depend on each varied row. Marked frames are picked out
 * and thinned, a preference model is fitted to their points and stars, and its length scales are
 * inverted into bar amounts. Each check that ends without a result comes before the costly fit.
 */
#include "core/explore/star_dependence.h"

#include "core/explore/preference_model.h"

#include <algorithm>

std::vector<Observation> dependenceFrames(const std::vector<Observation>& seen, const FrameMarks& marks)
{
    std::vector<const Observation*> marked;
    for (const Observation& observation : seen) {
        // A frame absent from the marks yields a default mark, which is empty, so unmarked frames
        // drop out here.
        if (!marks.value(observation.frame).isEmpty())
            marked.push_back(&observation);
    }
    // Evenly over the batch, the first marked frame among them.
    const size_t count = std::min(marked.size(), kDependenceMostFrames);
    std::vector<Observation> frames;
    // Multiplying before dividing spreads the picks: with 1000 marked and 300 wanted, i = 1 takes
    // 1000 / 300 = 3 and i = 299 takes 996. With 300 or fewer the index is simply i, and with none
    // the loop does not run.
    for (size_t i = 0; i < count; ++i)
        frames.push_back(*marked[i * marked.size() / count]);
    return frames;
}

std::optional<std::vector<RowDependence>> modelDependence(const std::vector<ControlRecord>& records,
                                                          const MarkedBatch& batch)
{
    const ExploreSpace space = exploreSpace(records);
    if (space.dimensions.empty())
        return std::nullopt;
    const std::vector<Observation> fitted = dependenceFrames(observations(space, records, {batch}), batch.marks);
    if (fitted.size() < kDependenceLeastMarks)
        return std::nullopt;
    std::vector<std::vector<double>> points;
    std::vector<double> stars;
    for (const Observation& observation : fitted) {
        points.push_back(observation.point);
        stars.push_back(observation.stars);
    }
    // Equal stars leave no variation from which length scales could be learned.
    if (std::all_of(stars.begin(), stars.end(), [&stars](double each) { return each == stars.front(); }))
        return std::nullopt;

    // The bars read the scales themselves, so they are searched finely.
    const PreferenceModel model(points, stars, PreferenceModel::Search::Fine);
    // 1 / ℓ, against the shortest ℓ: the bars compare the rows of this
    // batch with one another.
    const Eigen::VectorXd& scales = model.lengthScales();
    // The shortest scale gives the tallest bar: scales of 0.2 and 0.8 yield amounts of 1 and 0.25.
    const double shortest = scales.minCoeff();
    std::vector<RowDependence> rows;
    for (size_t d = 0; d < space.dimensions.size(); ++d) {
        const size_t record = space.dimensions[d].record;
        // Rows without a manifest column are left out, so the result can be shorter than the
        // space's dimensions; each entry therefore carries its own record index.
        if (const std::optional<qsizetype> column = manifestColumn(batch.records, records[record]))
            rows.push_back({record, *column, shortest / scales(Eigen::Index(d))});
    }
    return rows;
}
