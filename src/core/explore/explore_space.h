#pragma once
// What Evolve and Suggest work in: each varied Slider, IntSlider, Angle and
// check box row is one dimension, its values scaled by the control's limits
// to 0 to 1 (a check box is 0 or 1); the Variations row is no dimension,
// for neighbouring numbers seed unrelated noise, but each frame keeps its
// number. Every marked frame is a point with its stars.

#include "core/batch/variation_engine.h"
#include "core/explore/marked_batch.h"
#include "core/filter/control_record.h"

#include <cstdint>
#include <optional>
#include <vector>

struct ExploreDimension {
    size_t record = 0;  // index into the base setup's records
    int32_t controlType = Slider;
    double lowest = 0;  // the control's limits, which scale the dimension
    double highest = 1;
    // The row's own range, scaled: proposals stay inside it.
    double from = 0;
    double to = 1;
    bool isCheckbox() const { return controlType == Checkbox; }
};

struct ExploreSpace {
    std::vector<ExploreDimension> dimensions;
    // The Variations row, when it is active.
    std::optional<size_t> variationRecord;
};

// The active rows of `records` that take part, in list order.
ExploreSpace exploreSpace(const std::vector<ControlRecord>& records);

struct Observation {
    std::vector<double> point;  // one coordinate per dimension
    int stars = 0;
    bool picked = false;
    std::optional<int32_t> variation;
    size_t batch = 0;  // index into the batches
    int32_t frame = 0;
};

// The column of a batch's manifest that holds `record`'s values: that of the
// first of `batchRecords` (the batch's records, whose active ones give the
// manifest's columns in list order) with the same control id and type.
std::optional<qsizetype> manifestColumn(const std::vector<ControlRecord>& batchRecords, const ControlRecord& record);

// Every frame of `batches` that has a value for each dimension (matched to
// `records`, the base's, by control id and type) and was rendered, in
// batch and frame order.
std::vector<Observation> observations(const ExploreSpace& space, const std::vector<ControlRecord>& records,
                                      const std::vector<MarkedBatch>& batches);

// A dimension's scaled coordinate and the control's value for it.
double scaledValue(const ExploreDimension& dimension, double value);
double controlValue(const ExploreDimension& dimension, double coordinate);

// A fraction from the engine's generator, 0 to 1, and a draw of the
// standard normal distribution made of two of them (Box–Muller), so
// proposals come from the same generator and seed as every batch.
double unitDraw(const RandomGenerator& generator);
double normalDraw(const RandomGenerator& generator);
