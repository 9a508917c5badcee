// kvbatch-bench plot-model [--frames N] [--rows R] [--marked M]
//
// The gallery plot's bars on a large batch, on the core alone: N frames (10
// 000 by default) over R Slider rows (6), their values spread without
// pattern, M of them marked (all by default) with stars that depend on the
// first row. The line gives the time of the model's bars (the frames read,
// at most kDependenceMostFrames of the marked ones fitted) and of the fit
// alone, against the rank correlation of every row over every frame, what
// the bars are before there is a model; the best of 3 runs each.

#include "bench.h"

#include "core/explore/preference_model.h"
#include "core/explore/rank_correlation.h"
#include "core/explore/star_dependence.h"

#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kRuns = 3;

template <typename Work>
double bestMs(Work work)
{
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

}  // namespace

int benchPlotModel(const QStringList& args)
{
    const int frames = std::max(1, int(benchOption(args, "--frames", 10000)));
    const int rows = std::max(1, int(benchOption(args, "--rows", 6)));
    const int markedFrames = std::clamp(int(benchOption(args, "--marked", frames)), 0, frames);

    std::vector<ControlRecord> records;
    for (int r = 0; r < rows; ++r) {
        ControlRecord record = makeControlRecord(Slider, QStringLiteral("s%1").arg(r));
        record.active = 1;
        record.popState = Random;
        records.push_back(record);
    }
    MarkedBatch batch;
    batch.manifest = QStringLiteral("/bench/plot/kvbatch_manifest.csv");
    batch.records = records;
    std::vector<std::vector<double>> columns(static_cast<size_t>(rows));
    std::vector<double> stars;
    for (int k = 0; k < frames; ++k) {
        ManifestFrame frame;
        frame.frame = k;
        for (int r = 0; r < rows; ++r) {
            const double value = std::fmod(k * (0.618034 + 0.1 * r) + 0.37 * r, 1.0);
            frame.values << QString::number(value, 'f', 3);
            columns[size_t(r)].push_back(value);
        }
        const int given = std::max(0, 5 - int(std::abs(columns[0].back() - 0.5) / 0.1));
        // The marked frames spread over the batch, as a user skimming it.
        if (int64_t(k) * markedFrames / frames != int64_t(k + 1) * markedFrames / frames)
            batch.marks.insert(k, FrameMark{PickFlag::None, given});
        stars.push_back(frameStars(batch.marks.value(k)));
        batch.frames.push_back(frame);
    }

    std::optional<std::vector<RowDependence>> bars;
    const double modelMs = bestMs([&] { bars = modelDependence(records, batch); });
    const std::vector<Observation> fitted = dependenceFrames(observations(exploreSpace(records), records, {batch}),
                                                             batch.marks);
    std::vector<std::vector<double>> points;
    std::vector<double> fittedStars;
    for (const Observation& observation : fitted) {
        points.push_back(observation.point);
        fittedStars.push_back(observation.stars);
    }
    const double fitMs = bestMs([&] {
        if (!points.empty())
            PreferenceModel(points, fittedStars, PreferenceModel::Search::Fine);
    });
    const double rankMs = bestMs([&] {
        for (const std::vector<double>& values : columns)
            rankCorrelation(values, stars);
    });
    QTextStream(stdout) << "plot-model: " << frames << " frames, " << rows << " rows, " << batch.marks.size()
                        << " marked, fitted over " << fitted.size() << ": " << QString::number(modelMs, 'f', 1)
                        << " ms (" << (bars ? "model" : "no model") << "); fit alone " << QString::number(fitMs, 'f', 1)
                        << " ms; rank correlation " << QString::number(rankMs, 'f', 1) << " ms; ratio "
                        << QString::number(modelMs / std::max(rankMs, 1e-3), 'f', 2) << "\n";
    return 0;
}
