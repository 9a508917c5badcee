// kvbatch-bench plot-mark [--frames N] [--rows R] [--marked M]
//
// A mark given in the gallery with its plot shown, on a batch of N frames
// (10 000 by default) kept with its setup: R Slider rows (6), values spread
// without pattern, M frames marked (300) with stars that depend on the
// first row, so the bars are the model's. Each of 9 marks is a key press on
// the grid and the events it leaves, the plot redrawn and painted; the line
// gives the median against the same marks with the plot hidden, and how
// long after the key press the bars, fitted away from the window, follow.

#include "bench.h"
#include "silent_desktop.h"

#include "core/batch/batch_writer.h"
#include "core/batch/manifest.h"
#include "core/batch/setup_file.h"
#include "core/explore/picks_file.h"
#include "core/filter/filter_loader.h"
#include "window/gallery/gallery_window.h"
#include "window/gallery/plot_view.h"
#include "window/gallery/results_model.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMarks = 9;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The batch's folder, or an empty text when it could not be written.
QString writeKeptBatch(const QTemporaryDir& dir, int frames, int rows, int marked)
{
    const QString folder = dir.path();
    QByteArray filter =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Filter>\n  <Information name-en=\"Bench\"/>\n"
        "  <Components>\n";
    for (int r = 0; r < rows; ++r)
        filter +=
            QStringLiteral("    <SliderControl id=\"s%1\"><Name value-en=\"S%1\"/></SliderControl>\n").arg(r).toUtf8();
    filter +=
        "  </Components>\n  <Presets><Preset name-en=\"One\"><Settings variation=\"1\"/><Controls/></Preset>"
        "</Presets>\n</Filter>\n";
    const QString filterPath = QDir(folder).filePath(QStringLiteral("bench.kvxml"));
    if (!writeFile(filterPath, filter))
        return {};
    const LoadedFilter loaded = loadFilter(filterPath);
    if (loaded.error || !loaded.controls)
        return {};
    BatchSetup setup;
    setup.filterPath = filterPath;
    setup.records = *loaded.controls;
    QStringList header{QStringLiteral("frame"), QStringLiteral("image"), QStringLiteral("run_file")};
    for (ControlRecord& record : setup.records) {
        record.active = record.controlType == Variation ? 0 : 1;
        if (record.isActive())
            header << record.controlName.value_or(record.controlId);
    }
    if (!writeFile(QDir(folder).filePath(kManifestSetupFileName), setupFileBytes(setup, folder)))
        return {};

    QByteArray manifest = csvRow(header);
    FrameMarks marks;
    for (int k = 0; k < frames; ++k) {
        QStringList row{QString::number(k), QStringLiteral("img-%1.png").arg(k + 1),
                        QStringLiteral("bth-run-%1.kvxml").arg(k)};
        double first = 0;
        for (int r = 0; r < rows; ++r) {
            const double value = std::fmod(k * (0.618034 + 0.1 * r) + 0.37 * r, 1.0);
            first = r == 0 ? value : first;
            row << QString::number(value, 'f', 3);
        }
        manifest += csvRow(row);
        if (int64_t(k) * marked / frames != int64_t(k + 1) * marked / frames)
            marks.insert(k, FrameMark{PickFlag::None, std::max(1, 5 - int(std::abs(first - 0.5) / 0.1))});
    }
    if (!writeFile(QDir(folder).filePath(kManifestFileName), manifest)
        || !writePicksFile(QDir(folder).filePath(kPicksFileName), marks, nullptr))
        return {};
    return folder;
}

struct MarkTimes {
    double markMs = 0;  // the key press and the events it leaves
    double barsMs = 0;  // from the key press until the bars show the mark
};

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The median times of kMarks marks given to frames in the middle of the batch.
MarkTimes markMs(GalleryWindow& gallery, int frames)
{
    auto* grid = gallery.findChild<QListView*>(QStringLiteral("mGrid"));
    std::vector<double> marks;
    std::vector<double> bars;
    for (int i = 0; i < kMarks; ++i) {
        gallery.selectRow(gallery.results().rowOfFrame(frames / 2 + i));
        QCoreApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_1 + i % 4, Qt::NoModifier, QString::number(1 + i % 4));
        QCoreApplication::sendEvent(grid, &press);
        QCoreApplication::processEvents();
        marks.push_back(double(timer.nsecsElapsed()) / 1e6);
        gallery.plot().settleBars();
        QCoreApplication::processEvents();
        bars.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return {median(marks), median(bars)};
}

}  // namespace

int benchPlotMark(const QStringList& args)
{
    const int frames = std::max(1, int(benchOption(args, "--frames", 10000)));
    const int rows = std::max(1, int(benchOption(args, "--rows", 6)));
    const int marked = std::clamp(int(benchOption(args, "--marked", 300)), 0, frames);
    QTemporaryDir dir;
    QTemporaryDir cache;
    const QString folder = dir.isValid() && cache.isValid() ? writeKeptBatch(dir, frames, rows, marked) : QString();
    if (folder.isEmpty()) {
        QTextStream(stderr) << "plot-mark: the batch could not be written\n";
        return 1;
    }
    SilentDesktop desktop;
    GalleryWindow gallery(desktop, nullptr, cache.path());
    gallery.resize(1400, 900);
    gallery.show();
    if (std::optional<Problem> problem = gallery.openResults(folder)) {
        QTextStream(stderr) << "plot-mark: " << problem->message << '\n';
        return 1;
    }
    QCoreApplication::processEvents();
    const double hiddenMs = markMs(gallery, frames).markMs;
    gallery.findChild<QPushButton*>(QStringLiteral("mPlotButton"))->click();
    QCoreApplication::processEvents();
    const MarkTimes shown = markMs(gallery, frames);
    const QString bars = gallery.findChild<QChartView*>(QStringLiteral("mPlotBars"))->chart()->title();
    QTextStream(stdout) << "plot-mark: " << frames << " frames, " << rows << " rows, " << marked
                        << " marked: " << QString::number(shown.markMs, 'f', 1) << " ms a mark with the plot shown ("
                        << (bars.contains(QStringLiteral("Suggest")) ? "model" : "rank correlation")
                        << ", its bars drawn after " << QString::number(shown.barsMs, 'f', 1) << " ms); hidden "
                        << QString::number(hiddenMs, 'f', 1) << " ms; ratio "
                        << QString::number(shown.markMs / std::max(hiddenMs, 1e-3), 'f', 2) << "\n";
    return 0;
}
