#pragma once
// Evolve: interactive evolution from the frames the user liked. The parents
// are the picked frames, or, with none picked, those with the most stars.
// Each new frame takes each dimension's value from one parent chosen at
// random (crossover) and moves it by a normal step whose size is the
// parents' spread in that dimension, at least `floor` of the control's
// limits, so the steps shrink as the parents agree; a check box takes its
// parent's value as it is, and so does the variation number.

#include "core/batch/variation_engine.h"
#include "core/explore/explore_space.h"
#include "core/explore/proposal.h"

#include <vector>

inline constexpr double kEvolveFloor = 0.05;

// The parents among `seen`, by index; none when nothing is picked or starred.
std::vector<size_t> evolveParents(const std::vector<Observation>& seen);

// `frames` new frames from `seen`, drawing from `generator`; no points when
// there are no parents.
Proposal evolveProposal(const ExploreSpace& space, const std::vector<Observation>& seen, int32_t frames, double floor,
                        const RandomGenerator& generator);
