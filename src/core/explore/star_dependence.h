#pragma once
// How much a batch's stars depend on each of its varied rows, as the
// gallery's plot bars it: the Suggest model fitted over the marked frames,
// its length scale per row turned into a bar, tall where the stars change
// over a short way along the row. Before there are enough marks for a
// model, the plot bars the rank correlation instead.

#include "core/explore/explore_space.h"
#include "core/explore/marked_batch.h"

#include <QtGlobal>
#include <optional>
#include <vector>

// Fewer marked frames than this, and the length scales say more about
// where the few marks happen to lie than about the look.
constexpr size_t kDependenceLeastMarks = 10;
// The model's fit grows with the cube of its frames: a larger batch is
// fitted over this many of them.
constexpr size_t kDependenceMostFrames = 300;

struct RowDependence {
    size_t record = 0;     // index into the records given
    qsizetype column = 0;  // the batch's manifest column
    double amount = 0;     // 0 to 1: 1 for the row the stars depend on most
};

// The frames the model is fitted over, of `seen` (observations of one
// batch): the marked ones (a reject is marked, a frame without a mark is
// not looked at yet), at most kDependenceMostFrames of them spread evenly
// over the batch, in frame order.
std::vector<Observation> dependenceFrames(const std::vector<Observation>& seen, const FrameMarks& marks);

// One entry per row the model works in (exploreSpace of `records`, the
// batch's own) that has a column in `batch`'s manifest. None when the
// batch varies no such row, has fewer than kDependenceLeastMarks marked
// frames with a value for each such row, or they all have the same stars.
std::optional<std::vector<RowDependence>> modelDependence(const std::vector<ControlRecord>& records,
                                                          const MarkedBatch& batch);
