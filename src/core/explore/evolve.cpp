/*
 * Turns marked frames into the next batch's points, working in the scaled coordinates that
 * exploreSpace sets up. evolveParents chooses indexes into the observations, and evolveProposal
 * measures how far those parents differ per dimension, then mixes and nudges their values. The
 * draws come from one generator in a fixed order, so the same seed and observations give the same
 * proposal.
 */
#include "core/explore/evolve.h"

#include <algorithm>
#include <cmath>

std::vector<size_t> evolveParents(const std::vector<Observation>& seen)
{
    std::vector<size_t> parents;
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].picked)
            parents.push_back(i);
    }
    if (!parents.empty())
        return parents;
    int most = 0;
    for (const Observation& observation : seen)
        most = std::max(most, observation.stars);
    // With no stars at all, the loop below would match every frame at 0 and make them all parents.
    if (most == 0)
        return parents;
    for (size_t i = 0; i < seen.size(); ++i) {
        if (seen[i].stars == most)
            parents.push_back(i);
    }
    return parents;
}

Proposal evolveProposal(const ExploreSpace& space, const std::vector<Observation>& seen, int32_t frames, double floor,
                        const RandomGenerator& generator)
{
    Proposal proposal;
    proposal.parents = evolveParents(seen);
    // Stops before the divisions by the number of parents; the caller gets a proposal without
    // points.
    if (proposal.parents.empty() || frames < 1)
        return proposal;
    const std::vector<size_t>& parents = proposal.parents;

    // The parents' spread per dimension: the standard deviation of their
    // values, at least the floor.
    std::vector<double> steps;
    for (size_t d = 0; d < space.dimensions.size(); ++d) {
        double mean = 0;
        for (const size_t p : parents)
            mean += seen[p].point[d];
        mean /= double(parents.size());
        double variance = 0;
        for (const size_t p : parents)
            variance += (seen[p].point[d] - mean) * (seen[p].point[d] - mean);
        // Parents at 0.2 and 0.6 have mean 0.4 and variance 0.04, so the step is 0.2. A single
        // parent has deviation 0 and moves by the floor.
        steps.push_back(std::max(std::sqrt(variance / double(parents.size())), floor));
    }

    const auto anyParent = [&]() {
        const auto pick = size_t(unitDraw(generator) * double(parents.size()));
        // unitDraw can return exactly 1, which would index one past the last parent.
        return parents[std::min(pick, parents.size() - 1)];
    };
    // One parent without a number turns variations off for the whole proposal, since the loop
    // below dereferences each parent's number unchecked.
    const bool withVariations = space.variationRecord && std::all_of(parents.begin(), parents.end(), [&](size_t p) {
                                    return seen[p].variation.has_value();
                                });
    for (int32_t k = 0; k < frames; ++k) {
        std::vector<double> point;
        for (size_t d = 0; d < space.dimensions.size(); ++d) {
            const ExploreDimension& dimension = space.dimensions[d];
            double value = seen[anyParent()].point[d];
            if (!dimension.isCheckbox())
                value = std::clamp(value + steps[d] * normalDraw(generator), dimension.from, dimension.to);
            point.push_back(value);
        }
        proposal.points.push_back(std::move(point));
        // Drawn apart from the dimensions' parents; variations[k] belongs to points[k].
        if (withVariations)
            proposal.variations.push_back(*seen[anyParent()].variation);
    }
    return proposal;
}
