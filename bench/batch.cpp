// kvbatch-bench batch      [--frames N] [--kb K] [--runs R]
// kvbatch-bench batch      --controls C [--frames N] [--runs R]
// kvbatch-bench batch-core [--frames N] [--kb K] [--runs R]
// kvbatch-bench cli        [--frames N] [--kb K] [--runs R]
//
// Writes a batch of N frames from a synthetic filter of about K KB (50
// active records of every type, in Random and Sweep), then writes the same
// number of files of the same sizes with the same atomic write: the floor no
// batch writer can beat. `batch` goes the way Start goes, the window read
// into a setup and the files written from it; `batch-core` hands a setup
// straight to the core with no window; `cli` runs `kvbatch-cli write` as a
// process against a process that starts the same way and writes the floor.
// Batch and floor take turns R times (3 by default); each figure is the best.
// Peak is the growth of the resident set during the write above what the
// process held with the filter loaded: the kernel's high-water mark (VmHWM)
// is reset to the current size through /proc/self/clear_refs just before
// the write and read right after it.
//
// With --controls C, `batch` writes the same batch (10 frames by default, no
// graph) once from a filter of C active controls and once from one of C/4,
// each the best of R, and compares the cost per control: 1 when writing a
// batch takes time in proportion to its controls.

#include "bench.h"
#include "bench_batch.h"
#include "core/platform/resident_memory.h"
#include "silent_desktop.h"
#include "window/controls/controls_panel.h"
#include "window/filter/filter_session.h"
#include "window/options/options_panel.h"
#include "window/paths/paths_panel.h"
#include "window/run/batch_run_presenter.h"
#include "window/run/progress_sheet.h"

#include "core/batch/batch_writer.h"
#include "core/batch/setup_file.h"
#include "core/platform/atomic_file.h"
#include "core/platform/xml_document.h"
#include "window/main_window/main_window.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace {

constexpr int kTypes[] = {Slider, IntSlider, Angle, Checkbox};
const char* const kElements[] = {"SliderControl", "IntSliderControl", "AngleControl", "CheckboxControl"};

}  // namespace

QByteArray syntheticFilter(qsizetype bytes, int controls)
{
    QByteArray filter =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Filter>\n"
        "  <Information name-en=\"Bench\" author=\"kvbatch-bench\"/>\n  <Components>\n";
    for (int i = 0; i < controls; ++i) {
        const char* element = kElements[i % 4];
        filter += QByteArray("    <") + element + " id=\"c" + QByteArray::number(i) + "\"><Name value-en=\"Control "
                  + QByteArray::number(i) + "\"/></" + element + ">\n";
    }
    filter += "  </Components>\n  <Presets>\n    <Preset>\n      <Settings variation=\"1\"/>\n      <Controls>\n";
    for (int i = 0; i < controls; ++i) {
        const bool checkbox = kTypes[i % 4] == Checkbox;
        filter += "        <Control id=\"c" + QByteArray::number(i) + "\">"
                  + (checkbox ? QByteArray("<Checked value=\"false\"/>") : QByteArray("<Value value=\"0\"/>"))
                  + "</Control>\n";
    }
    filter += "      </Controls>\n    </Preset>\n  </Presets>\n  <Graph>\n";
    // The bulk of a large filter: its component graph, which the run files
    // carry unchanged.
    const QByteArray end = "  </Graph>\n</Filter>\n";
    for (int n = 0; filter.size() + end.size() < bytes; ++n) {
        filter += "    <Node id=\"n" + QByteArray::number(n) + "\" kind=\"blend\" mode=\"multiply\">"
                  "<Input from=\"n" + QByteArray::number(n > 0 ? n - 1 : 0) + "\" port=\"0\"/>"
                  "<Param name=\"opacity\" value=\"0.75\"/><!-- step " + QByteArray::number(n) + " --></Node>\n";
    }
    return filter + end;
}

namespace {

std::vector<ControlRecord> syntheticRecords(int controls)
{
    std::vector<ControlRecord> records;
    for (int i = 0; i < controls; ++i) {
        ControlRecord record = makeControlRecord(kTypes[i % 4], QStringLiteral("c%1").arg(i));
        record.active = 1;
        record.popState = (i / 4) % 2 == 0 ? Random : Sweep;
        record.controlName = QStringLiteral("Control %1").arg(i);
        records.push_back(record);
    }
    records.push_back(generateVariationsSettings());
    return records;
}

// One batch into a new folder, timed; the sizes of what was written are
// handed back for the floor.
struct BatchRun {
    qint64 ms = -1;
    long peakKb = -1;
    std::vector<qint64> sizes;
};

// Writes the batch into the folder; false when it failed.
using BatchWrite = std::function<bool(const QString& folder)>;

BatchRun runBatch(const BatchWrite& write, const QString& folder)
{
    BatchRun run;
    const bool peakReset = resetPeak();
    const long before = statusKb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    const bool written = write(folder);
    run.ms = timer.elapsed();
    const long peak = statusKb("VmHWM");
    if (!written) {
        run.ms = -1;
        return run;
    }
    if (peakReset && before >= 0 && peak >= 0)
        run.peakKb = peak - before;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files))
        run.sizes.push_back(file.size());
    return run;
}

// As many files of the same sizes, written the same way: the floor.
qint64 runFloor(const std::vector<qint64>& sizes, const QString& folder)
{
    const qint64 largest = sizes.empty() ? 0 : *std::max_element(sizes.begin(), sizes.end());
    const QByteArray bulk(largest, 'x');
    QElapsedTimer timer;
    timer.start();
    for (size_t i = 0; i < sizes.size(); ++i) {
        const QString path = QStringLiteral("%1/floor-%2").arg(folder).arg(i);
        if (!writeFileAtomically(path, QByteArray::fromRawData(bulk.constData(), qsizetype(sizes[i]))))
            return -1;
    }
    return timer.elapsed();
}

}  // namespace

bool readBatchBenchOptions(const char* name, const QStringList& args, BatchBenchOptions& options)
{
    options.frames = int(benchOption(args, "--frames", 1000));
    options.kb = int(benchOption(args, "--kb", 1024));
    options.runs = int(benchOption(args, "--runs", 3));
    if (options.frames >= 1 && options.frames <= 999999 && options.kb >= 1 && options.runs >= 1)
        return true;
    QTextStream(stderr) << "usage: kvbatch-bench " << name << " [--frames 1-999999] [--kb K] [--runs R]\n";
    return false;
}

BatchSetup syntheticBatchSetup(const BatchBenchOptions& options, QString* error)
{
    BatchSetup setup;
    XmlParseResult parsed = parseXml(syntheticFilter(qsizetype(options.kb) * 1024, options.controls));
    if (!parsed.document) {
        *error = parsed.error;
        return setup;
    }
    setup.filter = std::move(parsed.document);
    setup.filterPath = QStringLiteral("synthetic.kvxml");
    setup.records = syntheticRecords(options.controls);
    setup.presetIndex = 0;
    setup.frameCount = options.frames;
    // Six digits, in a folder per thousand, past what four digits name.
    setup.suffixStyle = options.frames > 9999 ? 3 : 1;
    return setup;
}

namespace {

// Batch and floor take turns, each into a new folder that is removed before
// the next write, so both meet the file system in the same state and a
// machine that slows down meanwhile weighs on both alike. Each figure is the
// best of its runs; peak is the highest.
int compareWithFloor(const char* name, const BatchBenchOptions& options, const BatchWrite& write)
{
    qint64 batchMs = std::numeric_limits<qint64>::max();
    qint64 floorMs = std::numeric_limits<qint64>::max();
    long peakKb = -1;
    for (int run = 0; run < options.runs; ++run) {
        QTemporaryDir batchDir;
        if (!batchDir.isValid()) {
            QTextStream(stderr) << "cannot make a temporary folder\n";
            return 1;
        }
        const BatchRun batch = runBatch(write, batchDir.path());
        if (batch.ms < 0) {
            QTextStream(stderr) << "the batch failed\n";
            return 1;
        }
        batchDir.remove();
        batchMs = std::min(batchMs, batch.ms);
        peakKb = std::max(peakKb, batch.peakKb);

        QTemporaryDir floorDir;
        const qint64 floor = floorDir.isValid() ? runFloor(batch.sizes, floorDir.path()) : -1;
        if (floor < 0) {
            QTextStream(stderr) << "floor write failed\n";
            return 1;
        }
        floorDir.remove();
        floorMs = std::min(floorMs, floor);
    }

    const double ratio = double(batchMs) / double(std::max<qint64>(floorMs, 1));
    std::printf("%s: %d frames of %d KB: %lld ms; write floor %lld ms; ratio %.2f; peak %ld MB\n", name, options.frames,
                options.kb, static_cast<long long>(batchMs), static_cast<long long>(floorMs), ratio,
                peakKb < 0 ? -1 : peakKb / 1024);
    return 0;
}

// The window holding the synthetic batch, as if its filter had been loaded
// and its rows switched on.
void showSynthetic(MainWindow& c, const BatchSetup& synthetic, const BatchBenchOptions& options)
{
    c.filterSession().takeSetup(synthetic);
    c.findChild<QComboBox*>(QStringLiteral("mPresetsPopup"))->clear();
    c.findChild<QComboBox*>(QStringLiteral("mPresetsPopup"))->addItem(QStringLiteral("Preset 0"));
    c.findChild<QComboBox*>(QStringLiteral("mPresetsPopup"))->setCurrentIndex(0);
    c.findChild<QComboBox*>(QStringLiteral("mFileNameSuffixPopup"))->setCurrentIndex(synthetic.suffixStyle);
    c.options().suffixStyleChanged();
    c.findChild<QLineEdit*>(QStringLiteral("mFrameCountField"))->setText(QString::number(options.frames));
}

// What Start does before the tool is launched: the window read into a
// setup, then the files written from it into `folder`.
bool writeFromWindow(MainWindow& c, const SilentDesktop& desktop, const QString& folder)
{
    c.paths().setOutputPath(folder);
    BatchSetup setup = c.setupFromWindow();
    return writeBatch(setup, c.batchRun().random().generator()).ok() && desktop.alerts == 0;
}

// The best time of `runs` writes of the batch with `controls` active
// controls through the window, or -1 when one failed.
qint64 timeWithControls(int controls, BatchBenchOptions options)
{
    options.controls = controls;
    QString error;
    const BatchSetup synthetic = syntheticBatchSetup(options, &error);
    if (!synthetic.filter) {
        QTextStream(stderr) << "synthetic filter: " << error << '\n';
        return -1;
    }
    SilentDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    showSynthetic(c, synthetic, options);
    qint64 best = std::numeric_limits<qint64>::max();
    for (int run = 0; run < options.runs; ++run) {
        QTemporaryDir folder;
        QElapsedTimer timer;
        timer.start();
        if (!folder.isValid() || !writeFromWindow(c, desktop, folder.path())) {
            QTextStream(stderr) << "the batch of " << controls << " controls failed\n";
            return -1;
        }
        best = std::min(best, timer.elapsed());
    }
    return best;
}

int compareControls(const QStringList& args)
{
    BatchBenchOptions options;
    options.controls = int(benchOption(args, "--controls", 0));
    options.frames = int(benchOption(args, "--frames", 10));
    options.runs = int(benchOption(args, "--runs", 3));
    options.kb = 1;
    const int fewer = options.controls / 4;
    if (fewer < 1 || options.frames < 1 || options.frames > 9999 || options.runs < 1) {
        QTextStream(stderr) << "usage: kvbatch-bench batch --controls 4-N [--frames 1-9999] [--runs R]\n";
        return 2;
    }
    const qint64 fewerMs = timeWithControls(fewer, options);
    const qint64 manyMs = fewerMs < 0 ? -1 : timeWithControls(options.controls, options);
    if (manyMs < 0)
        return 1;
    const double perControl = double(manyMs) / options.controls;
    const double perFewer = double(std::max<qint64>(fewerMs, 1)) / fewer;
    std::printf("batch-controls: %d vs %d controls: %lld ms vs %lld ms; ratio %.2f\n", options.controls, fewer,
                static_cast<long long>(manyMs), static_cast<long long>(fewerMs), perControl / perFewer);
    return 0;
}

}  // namespace

int benchBatch(const QStringList& args)
{
    if (args.contains(QLatin1String("--controls")))
        return compareControls(args);
    BatchBenchOptions options;
    if (!readBatchBenchOptions("batch", args, options))
        return 2;
    QString error;
    BatchSetup synthetic = syntheticBatchSetup(options, &error);
    if (!synthetic.filter) {
        QTextStream(stderr) << "synthetic filter: " << error << '\n';
        return 1;
    }

    SilentDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    showSynthetic(c, synthetic, options);
    return compareWithFloor("batch", options,
                            [&](const QString& folder) { return writeFromWindow(c, desktop, folder); });
}

int benchBatchCore(const QStringList& args)
{
    BatchBenchOptions options;
    if (!readBatchBenchOptions("batch-core", args, options))
        return 2;
    QString error;
    const BatchSetup synthetic = syntheticBatchSetup(options, &error);
    if (!synthetic.filter) {
        QTextStream(stderr) << "synthetic filter: " << error << '\n';
        return 1;
    }
    return compareWithFloor("batch-core", options, [&](const QString& folder) {
        BatchSetup setup = synthetic;
        setup.outputFolder = folder;
        return writeBatch(setup, ::random).ok();
    });
}
