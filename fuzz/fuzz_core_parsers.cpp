// Any bytes to each of the core's readers in turn, with no window: the XML
// parser, the filter loader, the setup-file reader and the manifest reader.
// Each input goes to all four, as a file of any kind may be opened as any
// other; the ones it is not meant for refuse it at once. None may crash,
// hang or leak, and what they take must hold together: a parsed document
// written out parses again, a setup written back reads to the same setup, a
// manifest gives a frame for each of its rows.

#include "core/batch/manifest_reader.h"
#include "core/batch/setup_file.h"
#include "core/filter/filter_loader.h"
#include "core/platform/xml_document.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// The filter a setup names by "sweep.kvxml", so a setup that reads can be
// opened as a whole, its records checked against real controls.
constexpr char kSetupFilter[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Filter>
  <Information name-en="Sweep" author="kvbatch fuzz"/>
  <Components>
    <SliderControl id="amount"><Name value-en="Amount"/></SliderControl>
    <IntSliderControl id="steps"><Name value-en="Steps"/><RangeMax value="20"/></IntSliderControl>
    <AngleControl id="turn"><Name value-en="Turn"/></AngleControl>
    <CheckboxControl id="invert"><Name value-en="Invert"/></CheckboxControl>
  </Components>
  <Presets>
    <Preset name="only">
      <Settings variation="1" seed="10"/>
      <Controls>
        <Control id="amount"><Value value="0.5"/></Control>
        <Control id="turn"><Value value="90"/></Control>
      </Controls>
    </Preset>
  </Presets>
</Filter>
)";

// One folder for the process: the input is written to the same file each
// time, for the readers that take a path.
struct Scratch {
    Scratch() { write(folder.filePath(QStringLiteral("sweep.kvxml")), QByteArray(kSetupFilter)); }

    static void write(const QString& path, const QByteArray& bytes);

    QTemporaryDir folder;
    QString input = folder.filePath(QStringLiteral("input.kvbatch"));
    QString again = folder.filePath(QStringLiteral("again.kvbatch"));
};

Scratch& scratch()
{
    // Never destroyed, so the folder is not taken for a leak or removed
    // while libFuzzer still runs.
    static Scratch* made = new Scratch;
    return *made;
}

// Stops the process with a message when a property does not hold, so
// libFuzzer keeps the input that broke it.
void check(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", what);
    std::abort();
}

void Scratch::write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "cannot write a scratch file");
    check(file.write(bytes) == bytes.size(), "cannot write a scratch file");
}

void parseAndWriteOut(const QByteArray& bytes)
{
    const XmlParseResult parsed = parseXml(bytes);
    check(!parsed.document == !parsed.error.isEmpty(), "a parse gives both or neither of a document and an error");
    if (!parsed.document)
        return;
    // Every run file is a document written out: it must read again.
    const QByteArray written = xmlBytes(*parsed.document);
    check(parseXml(written).document != nullptr, "a parsed document written out does not parse");
}

void loadAsFilter(const QString& path)
{
    const LoadedFilter loaded = loadFilter(path);
    check(!loaded.document == loaded.error.has_value(), "a load gives both or neither of a document and an error");
    if (loaded.error)
        return;
    check(loaded.presetCount.value_or(0) >= 0, "negative preset count");
    check(loaded.presetNames.size() == loaded.presetCount.value_or(0), "a preset name for each preset");
}

// `later` holds `earlier`'s records but those a setup file leaves out as
// what a fresh load gives, in the same order.
bool keepsRecords(const std::vector<ControlRecord>& earlier, const std::vector<ControlRecord>& later)
{
    size_t next = 0;
    for (const ControlRecord& record : earlier) {
        if (next < later.size() && later[next] == record)
            ++next;
    }
    return next == later.size();
}

void readAsSetup(const QString& path)
{
    const StoredSetup stored = readSetupFile(path);
    if (stored.error)
        return;

    const QString folder = scratch().folder.path();
    const QByteArray written = setupFileBytes(stored.setup, folder);
    Scratch::write(scratch().again, written);
    const StoredSetup again = readSetupFile(scratch().again);
    check(!again.error, "a setup written back does not read");
    check(setupFileBytes(again.setup, folder) == written, "a setup written back writes other bytes");
    check(keepsRecords(stored.setup.records, again.setup.records), "a setup written back has other records");
    // The path as the file system takes it: a written path is a clean one.
    BatchSetup first = stored.setup;
    BatchSetup second = again.setup;
    first.records.clear();
    second.records.clear();
    if (first.filterPath && !first.filterPath->isEmpty())
        first.filterPath = QDir::cleanPath(*first.filterPath);
    check(first == second, "a setup written back reads to another setup");

    const OpenedSetup opened = openSetupFile(path);
    if (!opened.error && opened.setup.filterPath)
        check(opened.setup.filter != nullptr, "a setup opens with its filter unloaded");
}

void parseAsManifest(const QByteArray& bytes)
{
    const ReadManifest read = parseManifest(bytes, QStringLiteral("kvbatch_manifest.csv"));
    if (read.error) {
        check(read.manifest.frames.empty() && read.manifest.columns.isEmpty(), "a refused manifest keeps frames");
        return;
    }
    const std::vector<QStringList> records = csvRecords(bytes);
    size_t rows = 0;
    for (size_t i = 1; i < records.size(); ++i) {
        if (!(records[i].size() == 1 && records[i].front().isEmpty()))
            ++rows;
    }
    check(read.manifest.frames.size() == rows, "a manifest gives another frame count than its rows");
    for (const ManifestFrame& frame : read.manifest.frames)
        check(frame.values.size() == read.manifest.columns.size(), "a frame without a value for each column");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    check(scratch().folder.isValid(), "cannot make the scratch folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Scratch::write(scratch().input, bytes);

    parseAndWriteOut(bytes);
    loadAsFilter(scratch().input);
    readAsSetup(scratch().input);
    parseAsManifest(bytes);
    return 0;
}
