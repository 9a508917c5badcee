// kvbatch-bench batch [--frames N] [--kb K]
//
// Writes a batch of N frames from a synthetic filter of about K KB (50
// active records of every type, in Random and Sweep) through the real
// controller and window, then writes the same number of files of the same
// sizes with the same atomic write: the floor no batch writer can beat.
// Peak is the growth of the resident set during createBatchFiles above what
// the process held with the filter loaded: the kernel's high-water mark
// (VmHWM) is reset to the current size through /proc/self/clear_refs just
// before the call and read right after it.

#include "bench.h"
#include "silent_desktop.h"

#include "app/batch_controller.h"
#include "platform/atomic_file.h"
#include "platform/desktop.h"
#include "platform/xml_document.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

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

} // namespace

int benchBatch(const QStringList& args)
{
    int frames = 1000;
    int kb = 1024;
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--frames"))
            frames = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--kb"))
            kb = args[i + 1].toInt();
    }
    if (frames < 1 || kb < 1) {
        QTextStream(stderr) << "usage: kvbatch-bench batch [--frames N] [--kb K]\n";
        return 2;
    }

    QTemporaryDir batchDir;
    QTemporaryDir floorDir;
    if (!batchDir.isValid() || !floorDir.isValid()) {
        QTextStream(stderr) << "cannot make a temporary folder\n";
        return 1;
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
    c.mPresetsPopup->clear();
    c.mPresetsPopup->addItem(QStringLiteral("Preset 0"));
    c.mPresetsPopup->setCurrentIndex(0);
    c.mOutputPath = batchDir.path();
    c.mLastFrame = frames;

    const bool peakReset = resetPeak();
    const long before = statusKb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    const bool written = c.createBatchFiles();
    const qint64 batchMs = timer.elapsed();
    const long peak = statusKb("VmHWM");
    if (!written || desktop.alerts > 0) {
        QTextStream(stderr) << "the batch failed\n";
        return 1;
    }

    // The floor: as many files of the same sizes, written the same way.
    std::vector<qint64> sizes;
    qint64 largest = 0;
    for (const QFileInfo& file : QDir(batchDir.path()).entryInfoList(QDir::Files)) {
        sizes.push_back(file.size());
        largest = std::max(largest, file.size());
    }
    batchDir.remove();  // keep the disk use to one batch at a time
    const QByteArray bulk(largest, 'x');
    timer.restart();
    for (size_t i = 0; i < sizes.size(); ++i) {
        const QString path = QStringLiteral("%1/floor-%2").arg(floorDir.path()).arg(i);
        if (!writeFileAtomically(path, QByteArray::fromRawData(bulk.constData(), qsizetype(sizes[i])))) {
            QTextStream(stderr) << "floor write failed\n";
            return 1;
        }
    }
    const qint64 floorMs = timer.elapsed();

    const double ratio = double(batchMs) / double(std::max<qint64>(floorMs, 1));
    const long peakMb = peakReset && before >= 0 && peak >= 0 ? (peak - before) / 1024 : -1;
    std::printf("batch: %d frames of %d KB: %lld ms; write floor %lld ms; ratio %.2f; peak %ld MB\n", frames, kb,
                static_cast<long long>(batchMs), static_cast<long long>(floorMs), ratio, peakMb);
    return 0;
}
