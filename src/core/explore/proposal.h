#pragma once
// The frames Evolve or Suggest propose for the next batch, in the scaled
// coordinates of the explore space.

#include <cstdint>
#include <vector>

struct Proposal {
    std::vector<std::vector<double>> points;  // one per new frame
    // The variation number of each new frame; empty when the batch has no
    // active Variations row.
    std::vector<int32_t> variations;
    // The observations (indices) the frames were made from.
    std::vector<size_t> parents;
};
