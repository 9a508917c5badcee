/*
 * Maps control records and finished batches into the unit coordinates that proposals are made in.
 * exploreSpace picks the dimensions from the base records, and observations then reads each
 * batch's manifest rows into points with one coordinate per dimension, in that same order.
 * manifestColumn bridges the two, because a batch may have had other rows active than the base.
 * scaledValue and controlValue convert between a control's units and coordinates, and the two draw
 * functions supply the randomness.
 */
#include "core/explore/explore_space.h"

#include "core/batch/frame_values.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

bool isDimensionType(int32_t type)
{
    return type == Slider || type == IntSlider || type == Angle || type == Checkbox;
}

}  // namespace

// With limits -100 and 100, the value 50 gives 150 / 200 = 0.75. Limits that coincide give 0
// instead of a division by zero. The result is not clamped here; callers do that.
double scaledValue(const ExploreDimension& dimension, double value)
{
    const double width = dimension.highest - dimension.lowest;
    return width > 0 ? (value - dimension.lowest) / width : 0.0;
}

// The inverse of scaledValue: 0.75 between -100 and 100 gives -100 + 0.75 × 200 = 50. An
// IntSlider's result is not rounded here.
double controlValue(const ExploreDimension& dimension, double coordinate)
{
    return dimension.lowest + coordinate * (dimension.highest - dimension.lowest);
}

ExploreSpace exploreSpace(const std::vector<ControlRecord>& records)
{
    ExploreSpace space;
    for (size_t i = 0; i < records.size(); ++i) {
        const ControlRecord& record = records[i];
        if (!record.isActive())
            continue;
        if (record.controlType == Variation) {
            // Should several such rows be active, the last one is kept.
            space.variationRecord = i;
            continue;
        }
        if (!isDimensionType(record.controlType))
            continue;
        ExploreDimension dimension;
        dimension.record = i;
        dimension.controlType = record.controlType;
        // The limits must be set before the range below, because scaledValue reads them.
        std::tie(dimension.lowest, dimension.highest) = controlLimits(record);
        if (record.controlType != Checkbox) {
            dimension.from = std::clamp(scaledValue(dimension, toDouble(record.minValue)), 0.0, 1.0);
            dimension.to = std::clamp(scaledValue(dimension, toDouble(record.maxValue)), 0.0, 1.0);
            // A row may hold its range reversed; std::clamp, which evolveProposal calls with these
            // bounds, needs from to be no greater than to.
            if (dimension.to < dimension.from)
                std::swap(dimension.from, dimension.to);
        }
        space.dimensions.push_back(dimension);
    }
    return space;
}

// Counts active records only, as inactive ones have no column: with A active, B inactive and C
// active, C is column 1. Gives none if the batch did not vary the control.
std::optional<qsizetype> manifestColumn(const std::vector<ControlRecord>& batchRecords, const ControlRecord& record)
{
    qsizetype column = 0;
    for (const ControlRecord& each : batchRecords) {
        if (!each.isActive())
            continue;
        if (each.controlId == record.controlId && each.controlType == record.controlType)
            return column;
        ++column;
    }
    return std::nullopt;
}

std::vector<Observation> observations(const ExploreSpace& space, const std::vector<ControlRecord>& records,
                                      const std::vector<MarkedBatch>& batches)
{
    std::vector<Observation> seen;
    for (size_t b = 0; b < batches.size(); ++b) {
        const MarkedBatch& batch = batches[b];
        // Looked up once per batch and parallel to space.dimensions. A dimension without a column
        // here leaves the whole batch without observations.
        std::vector<std::optional<qsizetype>> columns;
        for (const ExploreDimension& dimension : space.dimensions)
            columns.push_back(manifestColumn(batch.records, records[dimension.record]));
        const std::optional<qsizetype> variationColumn =
            space.variationRecord ? manifestColumn(batch.records, records[*space.variationRecord]) : std::nullopt;
        for (const ManifestFrame& frame : batch.frames) {
            if (frame.hasImage == false)
                continue;
            const auto valueOf = [&frame](const ControlRecord& record,
                                          std::optional<qsizetype> column) -> std::optional<Number> {
                // Covers a control the batch did not vary, a row cut short and an empty cell
                // alike.
                if (!column || *column >= frame.values.size() || frame.values[*column].isEmpty())
                    return std::nullopt;
                return frameNumber(record, frame.values[*column]);
            };
            Observation observation;
            bool whole = true;
            for (size_t d = 0; d < space.dimensions.size(); ++d) {
                const ExploreDimension& dimension = space.dimensions[d];
                const std::optional<Number> value = valueOf(records[dimension.record], columns[d]);
                // A point must have a coordinate for each dimension, since evolveProposal indexes
                // it by dimension; a frame lacking one is dropped rather than filled in.
                if (!value) {
                    whole = false;
                    break;
                }
                // A value outside the base control's limits counts as lying on the nearer limit.
                observation.point.push_back(std::clamp(scaledValue(dimension, toDouble(*value)), 0.0, 1.0));
            }
            if (!whole)
                continue;
            // Unlike a dimension, a missing variation number does not drop the frame; its field
            // just stays empty.
            if (const std::optional<Number> value =
                    space.variationRecord ? valueOf(records[*space.variationRecord], variationColumn) : std::nullopt)
                observation.variation = toInt(*value);
            const FrameMark mark = batch.marks.value(frame.frame);
            observation.stars = frameStars(mark);
            observation.picked = mark.flag == PickFlag::Picked;
            observation.batch = b;
            observation.frame = frame.frame;
            seen.push_back(std::move(observation));
        }
    }
    return seen;
}

// Both ends can occur: a draw of 2147483647 gives exactly 1, so code that turns the result into an
// index must cap it.
double unitDraw(const RandomGenerator& generator)
{
    return double(generator()) / 2147483647.0;
}

double normalDraw(const RandomGenerator& generator)
{
    // 1 − u keeps the logarithm away from 0.
    const double u = 1.0 - double(generator()) / 2147483648.0;
    const double v = unitDraw(generator);
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
}
