// kvbatch-bench explore [--targets T]
//
// A user finding a look, played on the engine alone (no window, no tool):
// 6 Slider rows from 0 to 1; for each of T targets (50 by default, seeds 0
// to T − 1) a hidden target t, 6 draws of the engine's generator seeded with
// the target's number. A frame's "image" is its value vector v, and the
// user gives it max(0, 5 − floor(d / 0.08)) stars, d = |v − t| / 2. The
// first batch is 10 Random frames; each strategy then makes batches of 10
// from the marks of all its batches so far, its draws from the generator
// seeded with 1000 + the target's number. A target is found by the first
// batch holding a 5-star frame and costs the frames of every batch up to
// and including it, 400 at most (then it counts as not found). The
// strategies: Random again, Vary Around This at 10 % of the limits on the
// best frame so far (the most stars, the latest among equals), Evolve
// (floor 5 %) and Suggest. The line gives each one's median frames and
// Suggest's against Vary Around's.

#include "bench.h"

#include "core/batch/batch_setup.h"
#include "core/batch/frame_values.h"
#include "core/batch/random_source.h"
#include "core/batch/variation_engine.h"
#include "core/explore/marked_batch.h"
#include "core/explore/next_batch.h"

#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

constexpr int kRows = 6;
constexpr int kFramesPerBatch = 10;
constexpr int kMostFrames = 400;

enum class Strategy { Random, VaryAround, Evolve, Suggest };

BatchSetup startingSetup()
{
    BatchSetup setup;
    for (int r = 0; r < kRows; ++r) {
        ControlRecord record = makeControlRecord(Slider, QStringLiteral("s%1").arg(r));
        record.controlName = QStringLiteral("S%1").arg(r);
        record.active = 1;
        record.popState = Random;
        setup.records.push_back(record);
    }
    ControlRecord variations = generateVariationsSettings();
    variations.active = 0;
    setup.records.push_back(variations);
    setup.frameCount = kFramesPerBatch;
    return setup;
}

// The frames of `setup` as the engine gives them, with the stars the user
// gives each, as a batch that Evolve and Suggest read.
MarkedBatch renderBatch(BatchSetup setup, const std::vector<double>& target, const RandomGenerator& generator,
                        int32_t firstFrame, bool* found)
{
    MarkedBatch batch;
    batch.manifest = QStringLiteral("/bench/batch-%1/kvbatch_manifest.csv").arg(firstFrame / kFramesPerBatch);
    batch.records = setup.records;
    const BatchVariation variation(setup.records, setup.frameCount, generator);
    for (int32_t k = 0; k < setup.frameCount; ++k) {
        ManifestFrame frame;
        frame.frame = k;
        std::vector<double> values;
        for (size_t i = 0; i < setup.records.size(); ++i) {
            if (!setup.records[i].isActive())
                continue;
            StepInputs inputs = variation.inputs(i, k);
            inputs.sweepRule = setup.sweepRule;
            const std::optional<FrameValue> value = variationStep(setup.records[i], setup.frameCount, generator,
                                                                  inputs);
            const QString text = value ? frameValueText(*value) : QString();
            frame.values << text;
            values.push_back(text.toDouble());
        }
        double squared = 0;
        for (int r = 0; r < kRows; ++r)
            squared += (values[size_t(r)] - target[size_t(r)]) * (values[size_t(r)] - target[size_t(r)]);
        const double d = std::sqrt(squared) / 2.0;
        const int stars = std::max(0, 5 - int(std::floor(d / 0.08)));
        if (stars > 0)
            batch.marks.insert(k, FrameMark{PickFlag::None, stars});
        *found = *found || stars == 5;
        batch.frames.push_back(frame);
    }
    return batch;
}

// The frame with the most stars, the latest among equals.
std::pair<const MarkedBatch*, const ManifestFrame*> bestFrame(const std::vector<MarkedBatch>& batches)
{
    std::pair<const MarkedBatch*, const ManifestFrame*> best{nullptr, nullptr};
    int most = -1;
    for (const MarkedBatch& batch : batches) {
        for (const ManifestFrame& frame : batch.frames) {
            const int stars = frameStars(batch.marks.value(frame.frame));
            if (stars >= most) {
                most = stars;
                best = {&batch, &frame};
            }
        }
    }
    return best;
}

// The frames Strategy needs to find the target of seed `seed`; none when
// kMostFrames do not find it.
std::optional<int> framesToFind(Strategy strategy, uint32_t seed, RandomSource& random)
{
    random.restore({seed, 0});
    std::vector<double> target;
    for (int r = 0; r < kRows; ++r)
        target.push_back(double(random.draw()) / 2147483647.0);
    random.restore({1000 + seed, 0});
    const RandomGenerator generator = random.generator();

    const BatchSetup base = startingSetup();
    std::vector<MarkedBatch> batches;
    BatchSetup next = base;
    for (int frames = kFramesPerBatch; frames <= kMostFrames; frames += kFramesPerBatch) {
        bool found = false;
        batches.push_back(renderBatch(next, target, generator, frames - kFramesPerBatch, &found));
        if (found)
            return frames;
        switch (strategy) {
        case Strategy::Random: next = base; break;
        case Strategy::VaryAround: {
            const auto [batch, frame] = bestFrame(batches);
            next = base;
            varyAroundFrame(next.records, frameRecordTexts(batch->records, *frame), 0.1);
            break;
        }
        case Strategy::Evolve:
        case Strategy::Suggest: {
            NextBatchOptions options;
            options.frames = kFramesPerBatch;
            options.evolve = strategy == Strategy::Evolve;
            NextBatch proposed = proposeNextBatch(base, batches, options, generator);
            // Nothing to breed from yet: another Random batch.
            next = proposed.error ? base : proposed.setup;
            break;
        }
        }
    }
    return std::nullopt;
}

double median(std::vector<int> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace

int benchExplore(const QStringList& args)
{
    const int targets = std::max(1, int(benchOption(args, "--targets", 50)));
    RandomSource random;
    QString parts[4];
    double medians[4] = {};
    const Strategy strategies[] = {Strategy::Random, Strategy::VaryAround, Strategy::Evolve, Strategy::Suggest};
    const char* names[] = {"random", "vary-around", "evolve", "suggest"};
    for (int s = 0; s < 4; ++s) {
        std::vector<int> frames;
        int notFound = 0;
        for (int i = 0; i < targets; ++i) {
            const std::optional<int> found = framesToFind(strategies[s], uint32_t(i), random);
            frames.push_back(found.value_or(kMostFrames));
            notFound += found ? 0 : 1;
        }
        medians[s] = median(frames);
        parts[s] = QStringLiteral("%1 %2 (%3%4)")
                       .arg(QLatin1String(names[s]), QString::number(medians[s]), QString::number(notFound),
                            s == 0 ? QStringLiteral(" not found") : QString());
    }
    QTextStream(stdout) << "explore: " << kRows << " rows, " << targets << " targets, " << kFramesPerBatch
                        << " frames a batch: median frames to 5 stars: " << parts[0] << ", " << parts[1] << ", "
                        << parts[2] << ", " << parts[3] << "; ratio "
                        << QString::number(medians[3] / medians[1], 'f', 2) << "\n";
    return 0;
}
