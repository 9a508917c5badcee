#pragma once
// The per-frame value of one control record: a fresh draw inside the range
// (Random), or the next equal step through it (Sweep, Toggle for a
// checkbox), which starts over at the lower end once it passes the upper.

#include "core/filter/control_record.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <variant>

// Slider and Angle give a double, IntSlider and Variation an integer,
// Checkbox a truth value.
using FrameValue = std::variant<double, int32_t, bool>;

// Yields 0 to 2147483647, like random(). Tests hand in their own draws.
using RandomGenerator = std::function<long()>;

// One engine step for `record` in a batch of `frameCount` frames. A Random
// step consumes exactly one draw; a Sweep or Toggle step consumes none and
// stores the new running value under STARTVALUE, keeping the kind (integer
// or double) its type uses. A mode other than Random and Sweep, or an
// unknown control type, draws nothing, stores nothing and yields no value.
std::optional<FrameValue> variationStep(ControlRecord& record, int32_t frameCount,
                                        const RandomGenerator& generator = ::random);

// The value as the run file carries it: "%0.3f", "%d", "true" or "false".
QString frameValueText(const FrameValue& value);
