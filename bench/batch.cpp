// kvbatch-bench batch [--frames N] [--kb K] [--runs R]
//
// Writes a batch of N frames from a synthetic filter of about K KB (50
// active records of every type, in Random and Sweep) through the real
// controller and window, then writes the same number of files of the same
// sizes with the same atomic write: the floor no batch writer can beat.
// The two take turns R times (3 by default); each figure is the best.
// Peak is the growth of the resident set during createBatchFiles above what
// the process held with the filter loaded: the kernel's high-water mark
// (VmHWM) is reset to the current size through /proc/self/clear_refs just
// before the call and read right after it.

#include "bench.h"
#include "silent_desktop.h"

#include "window/batch_controller.h"
#include "core/batch/batch_writer.h"
#include "core/platform/atomic_file.h"
#include "window/platform/desktop.h"
#include "core/platform/xml_document.h"

#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

constexpr int kControls = 49;  // plus the Variations record: 50 active records
constexpr int kTypes[] = {Slider, IntSlider, Angle, Checkbox};
const char* const kElements[] = {"SliderControl", "IntSliderControl", "AngleControl", "CheckboxControl"};

QByteArray syntheticFilter(qsizetype bytes)
{
    QByteArray filter = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Filter>\n"
                        "  <Information name-en=\"Bench\" author=\"kvbatch-bench\"/>\n  <Components>\n";
    for (int i = 0; i < kControls; ++i) {
        const char* element = kElements[i % 4];
        filter += QByteArray("    <") + element + " id=\"c" + QByteArray::number(i) + "\"><Name value-en=\"Control "
                  + QByteArray::number(i) + "\"/></" + element + ">\n";
    }
    filter += "  </Components>\n  <Presets>\n    <Preset>\n      <Settings variation=\"1\"/>\n      <Controls>\n";
    for (int i = 0; i < kControls; ++i) {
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

std::vector<ControlRecord> syntheticRecords()
{
    std::vector<ControlRecord> records;
    for (int i = 0; i < kControls; ++i) {
        ControlRecord record = makeControlRecord(kTypes[i % 4], QStringLiteral("c%1").arg(i));
        record.active = 1;
        record.popState = (i / 4) % 2 == 0 ? Random : Sweep;
        record.controlName = QStringLiteral("Control %1").arg(i);
        records.push_back(record);
    }
    records.push_back(generateVariationsSettings());
    return records;
}

// A field of /proc/self/status in kB, or -1.
long statusKb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLong();
    }
    return -1;
}

bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// One batch of `frames` frames into a new folder, timed; the folder and
// the sizes of what was written are handed back for the floor.
struct BatchRun {
    qint64 ms = -1;
    long peakKb = -1;
    std::vector<qint64> sizes;
};

BatchRun runBatch(BatchController& c, const SilentDesktop& desktop, const QString& folder)
{
    BatchRun run;
    c.mOutputPath = folder;
    const bool peakReset = resetPeak();
    const long before = statusKb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    // What Start does before the tool is launched: the window read into a
    // setup, then the files written from it.
    BatchSetup setup = c.setupFromWindow();
    const bool written = writeBatch(setup, c.mRandom.generator()).ok();
    run.ms = timer.elapsed();
    const long peak = statusKb("VmHWM");
    if (!written || desktop.alerts > 0) {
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

} // namespace

int benchBatch(const QStringList& args)
{
    const int frames = int(benchOption(args, "--frames", 1000));
    const int kb = int(benchOption(args, "--kb", 1024));
    const int runs = int(benchOption(args, "--runs", 3));
    if (frames < 1 || kb < 1 || runs < 1) {
        QTextStream(stderr) << "usage: kvbatch-bench batch [--frames N] [--kb K] [--runs R]\n";
        return 2;
    }

    SilentDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    XmlParseResult parsed = parseXml(syntheticFilter(qsizetype(kb) * 1024));
    if (!parsed.document) {
        QTextStream(stderr) << "synthetic filter: " << parsed.error << '\n';
        return 1;
    }
    c.mFilterDoc = std::move(parsed.document);
    c.mControlsArray = syntheticRecords();
    c.ui.mPresetsPopup->clear();
    c.ui.mPresetsPopup->addItem(QStringLiteral("Preset 0"));
    c.ui.mPresetsPopup->setCurrentIndex(0);
    c.ui.mFileNameSuffixPopup->setCurrentIndex(1);
    c.suffixStyleChanged();
    c.ui.mFrameCountField->setText(QString::number(frames));

    // Batch and floor take turns, each into a new folder that is removed
    // before the next write, so both meet the file system in the same state
    // and a machine that slows down meanwhile weighs on both alike. Each
    // figure is the best of its runs; peak is the highest.
    qint64 batchMs = std::numeric_limits<qint64>::max();
    qint64 floorMs = std::numeric_limits<qint64>::max();
    long peakKb = -1;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir batchDir;
        if (!batchDir.isValid()) {
            QTextStream(stderr) << "cannot make a temporary folder\n";
            return 1;
        }
        const BatchRun batch = runBatch(c, desktop, batchDir.path());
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
    std::printf("batch: %d frames of %d KB: %lld ms; write floor %lld ms; ratio %.2f; peak %ld MB\n", frames, kb,
                static_cast<long long>(batchMs), static_cast<long long>(floorMs), ratio,
                peakKb < 0 ? -1 : peakKb / 1024);
    return 0;
}
