/*
 * Turns the marks of earlier batches into the setup of the next one. The file-level function reads
 * the manifests, settles the seed and hands the base setup on; the proposal step then builds the
 * explore space, gathers observations in it, asks Evolve or Suggest for points and writes those
 * back as list text. Points follow the order of the space's dimensions, and parents are indices
 * into the observations, so all three must come from the same run. A failure travels in the error
 * of the result, and setup bytes are made only without one.
 */
#include "core/explore/next_batch.h"

#include "core/batch/setup_file.h"
#include "core/explore/evolve.h"
#include "core/explore/explore_space.h"
#include "core/explore/preference_model.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

// A proposed coordinate as the List's text: what the run file will carry
// ("%0.3f" for a Slider or Angle, a whole number for an IntSlider, 1 or 0
// for a check box), so the manifest shows the very values proposed.
QString listItem(const ExploreDimension& dimension, double coordinate)
{
    const double value = controlValue(dimension, coordinate);
    switch (dimension.controlType) {
    // The scaled coordinate itself decides here, split at one half: 0.49 gives 0 and 0.5 gives 1.
    case Checkbox: return coordinate < 0.5 ? QStringLiteral("0") : QStringLiteral("1");
    // Rounds to the nearest whole number, halves away from zero, so 2.5 becomes 3 where a plain
    // cast would give 2.
    case IntSlider: return QString::number(std::lround(value));
    default: return QString::number(value, 'f', 3);
    }
}

// Each batch that served, with the frames that did, in the order the
// batches were given.
std::vector<ParentBatch> parentsOf(const std::vector<MarkedBatch>& batches, const std::vector<Observation>& seen,
                                   const std::vector<size_t>& parents)
{
    // Keyed by the index into the batches, so walking the map yields them in the order given,
    // however the parents are ranked.
    std::map<size_t, std::vector<int32_t>> frames;
    for (const size_t p : parents)
        frames[seen[p].batch].push_back(seen[p].frame);
    std::vector<ParentBatch> named;
    for (auto& [batch, list] : frames) {
        // Sorting comes first because unique drops only neighbouring repeats: 7, 3, 7 becomes 3,
        // 7, 7 and then 3, 7.
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        named.push_back({batches[batch].manifest, list});
    }
    return named;
}

}  // namespace

NextBatch proposeNextBatch(const BatchSetup& base, const std::vector<MarkedBatch>& batches,
                           const NextBatchOptions& options, const RandomGenerator& generator)
{
    NextBatch next;
    const ExploreSpace space = exploreSpace(base.records);
    if (space.dimensions.empty()) {
        next.error = errorAlert(QStringLiteral(
            "The batch varies no Slider, IntSlider, Angle or Checkbox row: there is nothing to propose."));
        return next;
    }
    // Errors return before the base is copied into the result, so a refused proposal carries a
    // default setup.
    const std::vector<Observation> seen = observations(space, base.records, batches);
    if (seen.empty()) {
        next.error = errorAlert(QStringLiteral("No frame of the batch has a value for each of its varied rows."));
        return next;
    }
    const Proposal proposal = options.evolve ? evolveProposal(space, seen, options.frames, options.floor, generator)
                                             : suggestProposal(space, seen, options.frames, generator);
    if (proposal.points.empty()) {
        next.error = errorAlert(QStringLiteral("Evolve needs parents: pick frames, or give them stars, first."));
        return next;
    }

    BatchSetup& setup = next.setup;
    // Everything starts as a copy of the base; below, only the frame count, the proposed rows, the
    // Variations row and the parents are replaced.
    setup = base;
    // Taken from the points rather than from the options, so that the frame count equals the
    // number of items in each list written below.
    setup.frameCount = int32_t(proposal.points.size());
    for (size_t d = 0; d < space.dimensions.size(); ++d) {
        const ExploreDimension& dimension = space.dimensions[d];
        QStringList items;
        // One list per dimension, read across the points: points (0.1, 0.7) and (0.2, 0.9) give
        // the first row the items of 0.1 and 0.2, the second those of 0.7 and 0.9. Frame k thus
        // finds its values at place k of each list.
        for (const std::vector<double>& point : proposal.points)
            items << listItem(dimension, point[d]);
        ControlRecord& record = setup.records[dimension.record];
        record.popState = List;
        record.listText = items.join(QStringLiteral(", "));
        // Number holds either a double or an int32_t, so the literal sets the type kept: 0.0 for
        // the fractional controls, 0 for the whole-number ones.
        record.startValue = record.controlType == Slider || record.controlType == Angle ? Number(0.0) : Number(0);
    }
    // A variation number set in the options wins over the proposal's and is repeated for each
    // point; 5 with three frames gives 5, 5, 5.
    const std::vector<int32_t> variations =
        options.variation ? std::vector<int32_t>(proposal.points.size(), *options.variation) : proposal.variations;
    // Both tests are needed: a number from the options may come with no Variations row to take it,
    // and a row may have no numbers proposed, in which case it keeps the base's settings.
    if (space.variationRecord && !variations.empty()) {
        QStringList items;
        for (const int32_t variation : variations)
            items << QString::number(variation);
        ControlRecord& record = setup.records[*space.variationRecord];
        record.popState = List;
        record.listText = items.join(QStringLiteral(", "));
        record.startValue = 0;
    }
    setup.parents = parentsOf(batches, seen, proposal.parents);
    return next;
}

ProposedSetupFile proposedSetupFile(const QStringList& manifests, const NextBatchOptions& options,
                                    std::optional<uint32_t> seed, const QString& setupFolder, RandomSource& random)
{
    ProposedSetupFile file;
    const MarkedBatches read = readMarkedBatches(manifests);
    if (read.error) {
        file.next.error = read.error;
        return file;
    }
    // A seed passed in comes first, then the batch's fixed seed, then the clock. It is stored in
    // the result so that the same proposal can be drawn again.
    file.seed = seed ? *seed : read.base.fixedSeed.value_or(RandomSource::clockSeed());
    // The caller's generator is borrowed: its state is saved, replaced by the seed at position 0,
    // and put back right after the proposal, before anything can return.
    const RandomState before = random.state();
    random.restore({file.seed, 0});
    file.next = proposeNextBatch(read.base, read.batches, options, random.generator());
    random.restore(before);
    if (!file.next.error)
        file.bytes = setupFileBytes(file.next.setup, setupFolder);
    return file;
}
