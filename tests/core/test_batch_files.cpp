// Writing a batch: the run file of every frame, the control file with its
// tasks and global settings, the manifest, and what is left on disk when a
// write fails.

#include "core/batch/batch_chunks.h"
#include "core/batch/batch_writer.h"
#include "core/batch/extra_renders.h"
#include "core/batch/frame_task.h"
#include "core/batch/manifest.h"
#include "core/batch/manifest_reader.h"
#include "core/batch/random_source.h"
#include "core/batch/rerender.h"
#include "core/batch/run_file.h"
#include "core/batch/setup_file.h"
#include "core/platform/xml_document.h"
#include "support/test_environment.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Writes small batches into temporary folders and checks the files on disk against values worked
// out by hand, stored fixtures or a second write. Most tests fill a Batch, call its write(), which
// hands the setup to writeBatch, and then read back run files, control file and manifest with the
// helpers in the unnamed namespace. The write steps the setup's records in place, so a second
// write on one Batch goes on from where the first ended. Random draws come from the process-wide
// generator, so a test that compares two writes seeds it before each. The metatype lets record
// lists be test data columns.
Q_DECLARE_METATYPE(std::vector<ControlRecord>)

namespace {

// Builds an active record whose running value stands at From, so a Sweep's first frame is one step
// past it: 0 to 1 over four frames begins with 0.25. Tests that need another start, a list text or
// an inactive record change the returned copy.
ControlRecord control(int32_t type, const QString& id, int32_t mode, Number minimum, Number maximum)
{
    ControlRecord r = makeControlRecord(type, id);
    r.active = 1;
    r.popState = mode;
    r.minValue = minimum;
    r.maxValue = maximum;
    // A checkbox starts at 0, which is off, whatever its minimum. A List reads this same field as
    // a position in its list, so a List record whose minimum isn't 0 needs it set again before the
    // write.
    r.startValue = type == Checkbox ? Number(0) : minimum;
    return r;
}

// Takes the record by value and returns it, so a name can be put on a record inside an initializer
// list.
ControlRecord named(ControlRecord r, const QString& name)
{
    r.controlName = name;
    return r;
}

// A batch into an empty output folder: 640x480 JPG frames named img-1.jpg
// and on, drawn from the process's generator unless told otherwise.
struct Batch {
    // QTemporaryDir deletes the folder when the Batch goes out of scope, so every check on the
    // files must run before that.
    QTemporaryDir dir;
    BatchSetup setup;
    BatchFiles written;

    Batch()
    {
        setup.outputFolder = dir.path();
        setup.width = QStringLiteral("640");
        setup.height = QStringLiteral("480");
        setup.prefix = QStringLiteral("img");
        // Style 0 numbers the images from 1 without padding, while frames and run files count from
        // 0: frame 0 has image img-1.jpg and run file bth-run-0.kvxml.
        setup.suffixStyle = 0;
        setup.format.formatIndex = 0;
    }

    // Parses the filter and picks a preset by its zero-based index. If the bytes don't parse, the
    // test is marked failed and the setup keeps the filter and index it had.
    void load(const QByteArray& bytes, int selected)
    {
        XmlParseResult parsed = parseXml(bytes);
        QVERIFY2(parsed.document, qPrintable(parsed.error));
        setup.filter = std::move(parsed.document);
        setup.presetIndex = selected;
    }

    // Replaces the results of an earlier write, but leaves the records at the running values this
    // one ends on. Returns false when writeBatch reports an error; a warning alone still counts as
    // success.
    bool write(const WriteOptions& options = {})
    {
        written = writeBatch(setup, ::random, options);
        return written.ok();
    }

    // Every alert the batch asks for, in order.
    QList<Problem> problems() const
    {
        // The error, if there is one, goes before the warnings, so a test can compare the whole
        // list with one expected value and catch an extra alert as well as a missing one.
        QList<Problem> all;
        if (written.error)
            all << *written.error;
        for (const Problem& warning : written.warnings)
            all << warning;
        return all;
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    // Lists subfolders as well as files, sorted by name. Expected lists must be in that order, and
    // a folder made to block a write shows up among them.
    QStringList files() const
    {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// Gives null when the bytes don't parse, so callers check the pointer before they use the
// document.
std::unique_ptr<pugi::xml_document> parseFile(const QString& path)
{
    return parseXml(readTestFile(path)).document;
}

// Returns a handle into the document, which must outlive it. If an element on the way is absent,
// pugixml gives an empty node, and lookups on that are empty too instead of crashing.
pugi::xml_node defaultPreset(const pugi::xml_document& run)
{
    return run.document_element().child("Presets").child("DefaultPreset");
}

// Reads only the Value child of the first control with this id. A checkbox keeps its state in a
// Checked child, so for one of those this gives an empty string and the test has to look up
// Checked itself.
QString controlValue(const QString& runFile, const char* id)
{
    const auto run = parseFile(runFile);
    // A text no control can hold, so that a failed comparison tells a run file that wasn't there
    // from a value that was empty.
    if (!run)
        return QStringLiteral("<no run file>");
    const pugi::xml_node controls = defaultPreset(*run).child("Controls");
    return xmlText(controls.find_child_by_attribute("id", id).child("Value").attribute("value").value());
}

// Prints a node without indentation or line breaks. Child and attribute order stay as they are in
// the document, so a comparison with the result also catches an attribute that was moved.
QByteArray compact(pugi::xml_node node)
{
    struct Writer final : pugi::xml_writer {
        QByteArray bytes;
        // pugixml may hand over its output in several pieces, so each one is appended.
        void write(const void* data, size_t size) override
        {
            bytes.append(static_cast<const char*>(data), qsizetype(size));
        }
    } writer;
    node.print(writer, "", pugi::format_raw);
    return writer.bytes;
}

// The smallest filter most tests need: one slider stored at 0.5 and one preset whose Settings has
// a variation to overwrite.
const QByteArray kOneSlider =
    "<Filter><Components><SliderControl id=\"s\"><Name value-en=\"Level\"/></SliderControl></Components>"
    "<Presets><Preset><Settings variation=\"5\"/><Controls><Control id=\"s\"><Value value=\"0.5\"/></Control>"
    "</Controls></Preset></Presets></Filter>";

// Records for the controls of the three-preset fixture, mixing Sweep and Random. Two of the names
// hold a comma and quotes, so the manifest header made from them has to be quoted.
std::vector<ControlRecord> threePresetRecords()
{
    return {named(control(Slider, "amount", Sweep, 0.0, 1.0), "Amount, %"),
            named(control(IntSlider, "steps", Random, 1, 9), "Steps"),
            named(control(Angle, "angle", Sweep, 0.0, 360.0), "Angle"),
            named(control(Checkbox, "invert", Sweep, 0, 1), "Invert \"all\""), generateVariationsSettings()};
}

}  // namespace

// Qt Test calls each private slot as a test, and runs it once per row when a slot of the same name
// ending in _data exists. Tests share no Batch, so one can be added, removed or run alone without
// changing the others.
class TestBatchFiles : public QObject {
    Q_OBJECT
private slots:
    void batchMatchesGoldenFiles();
    void batchSavedBeforeTheSweepRuleIsMadeAgainAsItWas();
    void typicalRunSweepsAndContinues();
    void runFileKeepsAllButTheOtherPresets();
    void runFileWrites_data();
    void runFileWrites();
    void drawsFollowTheActiveRecordsInOrder();
    void onlyChosenFramesAreWritten();
    void listAndSpreadBatches();
    void frameCountBelowOneIsRefused_data();
    void frameCountBelowOneIsRefused();

    void taskNamesImageAndRunFile_data();
    void taskNamesImageAndRunFile();
    void taskHeadWithoutImageOrWidth();
    void frameSuffix_data();
    void frameSuffix();
    void imagePaths_data();
    void imagePaths();
    void batchImageNames_data();
    void batchImageNames();
    void sixDigitBatchGoesIntoThousandFrameFolders();
    void controlFileOfThousandsOfTasksIsOneDocument();
    void renderListKeepsThousandFrameFolders();
    void outputFormat_data();
    void outputFormat();
    void checkboxText_data();
    void checkboxText();

    void missingPresetStopsAfterOneAlert_data();
    void missingPresetStopsAfterOneAlert();
    void runFileFolderUnusable_data();
    void runFileFolderUnusable();
    void failedWriteLeaves_data();
    void failedWriteLeaves();
    void controlFileIsReplacedWhole();
    void writeCutOffLeavesNoFile_data();
    void writeCutOffLeavesNoFile();

    void manifestMatchesRunFiles();
    void manifestFailureDoesNotStopTheBatch();
    void manifestWithoutRunFiles();
    void manifestOffWritesNone();
    void csvQuoting_data();
    void csvQuoting();
    void manifestHeaderNames();
    void manifestGuardsEveryCell_data();
    void manifestGuardsEveryCell();
    void manifestMarksFramesWithImages();
    void chunkStatusWhileTasksEnd();
};

// Compares the bytes of a whole two-frame batch with stored files, so any change in layout,
// attribute order, number format or order of draws shows up here, even one the narrower tests
// would miss.
void TestBatchFiles::batchMatchesGoldenFiles()
{
    Batch b;
    b.load(readTestFile(fixturePath("batch/three_presets.kvxml")), 2);
    b.setup.records = threePresetRecords();
    b.setup.inputImage = QStringLiteral("/images/in put.png");
    b.setup.format.formatIndex = 1;
    // The mixed state is written as the text "unknown", a third value beside true and false.
    b.setup.render.progressive = CheckMixed;
    b.setup.frameCount = 2;
    // The Random records draw from this generator, so the seed has to be set right before the
    // write; a draw in between would shift all the values after it.
    srandom(20240601);
    QVERIFY(b.write());
    QCOMPARE(b.problems().size(), 0);

    // With this variable set, the files just written replace the stored ones before they are
    // compared, so the run passes and the changes must be judged by reading the difference in the
    // fixtures.
    const bool update = qEnvironmentVariableIsSet("KVBATCH_WRITE_GOLDENS");
    for (const char* name : {"bth-run-0.kvxml", "bth-run-1.kvxml", "controlfile.xml", "kvbatch_manifest.csv"}) {
        // The temporary folder has a new name in each run and its path is written into the files,
        // so it is swapped for a fixed marker before comparing.
        const QByteArray actual = readTestFile(b.path(name)).replace(QFile::encodeName(b.dir.path()), "@OUTPUT@");
        const QString golden = fixturePath(QStringLiteral("batch/golden/") + name);
        if (update)
            writeTestFile(golden, actual);
        QCOMPARE(actual, readTestFile(golden));
    }
}

// A batch made before setups said how a sweep meets To: its last frame got
// From where the sweep passed To by a hair. The fixture is that batch's
// folder as it was left (its run files for frames 5 and 6 as it wrote them),
// and its frames made again are the same bytes.
void TestBatchFiles::batchSavedBeforeTheSweepRuleIsMadeAgainAsItWas()
{
    QTemporaryDir dir;
    const QString fixture = fixturePath(QStringLiteral("batch/before_sweep_rule"));
    const QStringList names = QDir(fixture).entryList(QDir::Files);
    // The test removes and rewrites run files, so it works on a copy and leaves the fixture as it
    // is.
    for (const QString& name : names)
        QVERIFY(QFile::copy(QDir(fixture).filePath(name), dir.filePath(name)));

    const Rerender rerender = openRerender(dir.filePath(kManifestFileName));
    // The message can be evaluated even when the check passes, so it has to allow for there being
    // no error to read from.
    QVERIFY2(!rerender.error, qPrintable(rerender.error ? rerender.error->message : QString()));
    // The rule comes from reading the batch's own files. Were it taken as LandsOnTo, frame 6 would
    // come out as 0.800 and no longer match the batch as it was made.
    QVERIFY(rerender.setup.sweepRule == SweepRule::Strict);
    WriteOptions frames;
    frames.onlyFrames = {5, 6};
    // Without this the write would put a new manifest in the folder, beside the run files under
    // test.
    frames.manifest = false;
    // Each call works on its own copy of the setup and sets the generator back to the stored
    // state. writeBatch moves the running values and takes draws, so a second call on the same
    // setup would give other frames.
    const auto writeFrames = [&rerender, &frames](SweepRule rule) {
        BatchSetup setup = rerender.setup;
        setup.sweepRule = rule;
        RandomSource random;
        random.restore(setup.random);
        return writeBatch(setup, random.generator(), frames);
    };
    // Removed first, so that the comparison below can only pass on files the second write has
    // made.
    for (const QString& name : {QStringLiteral("bth-run-5.kvxml"), QStringLiteral("bth-run-6.kvxml")})
        QVERIFY(QFile::remove(dir.filePath(name)));
    const BatchFiles again = writeFrames(SweepRule::Strict);
    QVERIFY(again.ok());
    QCOMPARE(again.frames, (std::vector<int32_t>{5, 6}));
    for (const QString& name : {QStringLiteral("bth-run-5.kvxml"), QStringLiteral("bth-run-6.kvxml")})
        QCOMPARE(readTestFile(dir.filePath(name)), readTestFile(QDir(fixture).filePath(name)));
    // The old rule's result at the last frame: the sweep counts as past To and falls back to From,
    // 0.000, where the new rule gives 0.800.
    QCOMPARE(controlValue(dir.filePath(QStringLiteral("bth-run-6.kvxml")), "amount"), QStringLiteral("0.000"));

    // The same batch set up anew ends its sweeps on To.
    QVERIFY(writeFrames(SweepRule::LandsOnTo).ok());
    QCOMPARE(controlValue(dir.filePath(QStringLiteral("bth-run-6.kvxml")), "amount"), QStringLiteral("0.800"));
    QCOMPARE(controlValue(dir.filePath(QStringLiteral("bth-run-6.kvxml")), "turn"), QStringLiteral("360.000"));
    // Frame 5 lies before the end of the sweep, so both rules give the same bytes; only the last
    // frame depends on the rule.
    QCOMPARE(readTestFile(dir.filePath(QStringLiteral("bth-run-5.kvxml"))),
             readTestFile(QDir(fixture).filePath(QStringLiteral("bth-run-5.kvxml"))));
}

// The plain case from start to end: four frames of a sweep from 0 to 1, the values in the run
// files, the list of files to remove, the tasks in the control file, and a second batch on the
// same records.
void TestBatchFiles::typicalRunSweepsAndContinues()
{
    Batch b;
    b.load(kOneSlider, 0);
    b.setup.records = {control(Slider, "s", Sweep, 0.0, 1.0), generateVariationsSettings()};
    b.setup.frameCount = 4;
    QVERIFY(b.write());

    QStringList values;
    QStringList expectedRemovals;
    for (int k = 0; k < 4; ++k) {
        const QString run = b.path(QStringLiteral("bth-run-%1.kvxml").arg(k));
        // The run files are expected in frame order with the control file after them. The loop
        // over the tasks further down uses the same list to look up each task's run file.
        expectedRemovals << run;
        values << controlValue(run, "s");
        const auto doc = parseFile(run);
        QVERIFY(doc);
        const int variation = defaultPreset(*doc).child("Settings").attribute("variation").as_int();
        QVERIFY2(variation >= 1 && variation <= 30000, qPrintable(QString::number(variation)));
    }
    // The step is (1 - 0) / 4 = 0.25 and is taken before the value is written, so the first frame
    // has 0.250 rather than From, and the last lands on To.
    QCOMPARE(values, (QStringList{"0.250", "0.500", "0.750", "1.000"}));
    expectedRemovals << b.path("controlfile.xml");
    QCOMPARE(b.written.filesToRemove, expectedRemovals);
    QCOMPARE(b.written.controlFile, b.path("controlfile.xml"));

    const auto control = parseFile(b.written.controlFile);
    QVERIFY(control);
    int k = 0;
    // Only Task elements are visited, since GlobalSettings is a child of the same parent.
    for (pugi::xml_node task : control->document_element().children("Task")) {
        QCOMPARE(xmlText(task.child("Result").attribute("path").value()),
                 b.path(QStringLiteral("img-%1.jpg").arg(k + 1)));
        QCOMPARE(xmlText(task.child("Filter").attribute("value").value()), expectedRemovals[k]);
        ++k;
    }
    // Without this count the loop would also pass on a control file with too few tasks, or with
    // none.
    QCOMPARE(k, 4);

    // The records keep their running values: the next batch starts over.
    QVERIFY(b.write());
    // The record was left at To, 1.0. The next step goes round to From, so this batch runs 0,
    // 0.25, 0.5, 0.75 and ends one step short of To.
    QCOMPARE(controlValue(b.path("bth-run-0.kvxml"), "s"), QStringLiteral("0.000"));
    QCOMPARE(controlValue(b.path("bth-run-3.kvxml"), "s"), QStringLiteral("0.750"));
}

// A run file is the loaded filter with its presets replaced by the chosen one, renamed
// DefaultPreset. The test checks the preset's content first, then everything outside it.
void TestBatchFiles::runFileKeepsAllButTheOtherPresets()
{
    Batch b;
    const QByteArray filter = readTestFile(fixturePath("batch/three_presets.kvxml"));
    b.load(filter, 2);
    b.setup.records = threePresetRecords();
    b.setup.frameCount = 1;
    QVERIFY(b.write());

    const auto run = parseFile(b.path("bth-run-0.kvxml"));
    const auto original = parseXml(filter).document;
    QVERIFY(run && original);
    const pugi::xml_node presets = run->document_element().child("Presets");
    // The other two presets are gone, and no empty element or comment is left in their place.
    QCOMPARE(std::distance(presets.begin(), presets.end()), 1);
    const pugi::xml_node chosen = presets.first_child();
    QCOMPARE(QByteArray(chosen.name()), QByteArray("DefaultPreset"));
    // The preset's own attributes, such as its name, are not carried over to DefaultPreset.
    QVERIFY(chosen.first_attribute().empty());
    // The third preset's children, its comment included, in their order.
    QStringList kinds;
    for (pugi::xml_node child : chosen.children())
        kinds << (child.type() == pugi::node_comment ? QStringLiteral("#comment") : xmlText(child.name()));
    QCOMPARE(kinds, (QStringList{"Settings", "#comment", "Controls"}));
    // Seed 30 marks the third preset of the fixture, so this shows that index 2 counts from zero.
    QCOMPARE(xmlText(chosen.child("Settings").attribute("seed").value()), QStringLiteral("30"));

    // With the presets taken out, the run file is the loaded filter.
    run->document_element().remove_child("Presets");
    original->document_element().remove_child("Presets");
    QCOMPARE(xmlBytes(*run), xmlBytes(*original));
    // The comparison above would also pass if parsing had dropped the processing instruction from
    // both documents; this shows that it got through.
    QVERIFY(xmlBytes(*run).contains("<?kv-render hint=\"keep me\"?>"));
}

// Each row gives a preset's content, the records, the DefaultPreset expected in the first of four
// frames, and the first record's running value after all four. That last column shows whether a
// record advances even where nothing could be written for it.
void TestBatchFiles::runFileWrites_data()
{
    QTest::addColumn<QByteArray>("preset");
    QTest::addColumn<std::vector<ControlRecord>>("records");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("startAfter");  // the first record's, after the four frames

    // Four frames: the first frame's sweeps give 0.250, 3, 90.000, true, 2.
    QTest::newRow("each type writes its attribute, moved behind the others")
        << QByteArray(
               "<Settings variation=\"9\" seed=\"1\"/><Controls>"
               "<C id=\"a\"><Value value=\"0.5\" unit=\"%\"/></C><C id=\"i\"><Value value=\"1\"/></C>"
               "<C id=\"g\"><Value value=\"4\"/></C><C id=\"x\"><Checked value=\"false\"/></C></Controls>")
        << std::vector<ControlRecord>{control(Slider, "a", Sweep, 0.0, 1.0), control(IntSlider, "i", Sweep, 1, 9),
                                      control(Angle, "g", Sweep, 0.0, 360.0), control(Checkbox, "x", Sweep, 0, 1),
                                      control(Variation, kVariationsId, Sweep, 1, 5)}
        << QByteArray(
               "<DefaultPreset><Settings seed=\"1\" variation=\"2\"/><Controls>"
               "<C id=\"a\"><Value unit=\"%\" value=\"0.250\"/></C><C id=\"i\"><Value value=\"3\"/></C>"
               "<C id=\"g\"><Value value=\"90.000\"/></C><C id=\"x\"><Checked "
               "value=\"true\"/></C></Controls></DefaultPreset>")
        << "1";
    // The record names control b, which the preset doesn't have. It still goes from 0 to 1 over
    // the four frames, so a missing control doesn't put the later frames or batches out of step.
    QTest::newRow("no matching control: stored value stays, record still advances")
        << QByteArray("<Controls><C id=\"a\"><Value value=\"0.5\"/></C></Controls>")
        << std::vector<ControlRecord>{control(Slider, "b", Sweep, 0.0, 1.0)}
        << QByteArray("<DefaultPreset><Controls><C id=\"a\"><Value value=\"0.5\"/></C></Controls></DefaultPreset>")
        << "1";
    // The first record would give 0.250 and the second, from 0 to 4, gives 1.000. Records are
    // applied in list order, so the later write is the one that stays.
    QTest::newRow("same id twice: the later record's value stands")
        << QByteArray("<Controls><C id=\"a\"><Value value=\"0.5\"/></C></Controls>")
        << std::vector<ControlRecord>{control(Slider, "a", Sweep, 0.0, 1.0), control(Slider, "a", Sweep, 0.0, 4.0)}
        << QByteArray("<DefaultPreset><Controls><C id=\"a\"><Value value=\"1.000\"/></C></Controls></DefaultPreset>")
        << "1";
    // A checkbox writes to Checked children only, but takes the value off a Value child as well.
    // Other attributes stay, and no Checked child is made.
    QTest::newRow("a checkbox over a Value child takes its value away")
        << QByteArray("<Controls><C id=\"x\"><Value value=\"1\" other=\"k\"/></C></Controls>")
        << std::vector<ControlRecord>{control(Checkbox, "x", Sweep, 0, 1)}
        << QByteArray("<DefaultPreset><Controls><C id=\"x\"><Value other=\"k\"/></C></Controls></DefaultPreset>")
        << "0";
    QTest::newRow("a slider over a Checked child takes its value away")
        << QByteArray("<Controls><C id=\"a\"><Checked value=\"true\"/></C></Controls>")
        << std::vector<ControlRecord>{control(Slider, "a", Sweep, 0.0, 1.0)}
        << QByteArray("<DefaultPreset><Controls><C id=\"a\"><Checked/></C></Controls></DefaultPreset>") << "1";
    // Both records act on the same child: the slider puts 0.250 there, then the checkbox takes the
    // attribute away, leaving an empty Value.
    QTest::newRow("a later checkbox removes what an earlier slider wrote")
        << QByteArray("<Controls><C id=\"a\"><Value value=\"0.5\"/></C></Controls>")
        << std::vector<ControlRecord>{control(Slider, "a", Sweep, 0.0, 1.0), control(Checkbox, "a", Sweep, 0, 1)}
        << QByteArray("<DefaultPreset><Controls><C id=\"a\"><Value/></C></Controls></DefaultPreset>") << "1";
    // Mode 7 is none of the known modes, so the record neither writes nor advances: the stored 0.5
    // stays and the running value is still 0.
    ControlRecord unknownMode = control(Slider, "a", 7, 0.0, 1.0);
    QTest::newRow("a mode beyond Random and Sweep leaves the control as stored")
        << QByteArray("<Controls><C id=\"a\"><Value value=\"0.5\"/></C></Controls>")
        << std::vector<ControlRecord>{unknownMode}
        << QByteArray("<DefaultPreset><Controls><C id=\"a\"><Value value=\"0.5\"/></C></Controls></DefaultPreset>")
        << "0";
    ControlRecord badList = control(Slider, "a", List, 0.0, 1.0);
    // One entry that isn't a number makes the whole list count as empty; the readable 0.2 before
    // it isn't used either.
    badList.listText = QStringLiteral("0.2, twice");
    QTest::newRow("a List that reads as no values leaves the control as stored")
        << QByteArray("<Controls><C id=\"a\"><Value value=\"0.5\"/></C></Controls>")
        << std::vector<ControlRecord>{badList}
        << QByteArray("<DefaultPreset><Controls><C id=\"a\"><Value value=\"0.5\"/></C></Controls></DefaultPreset>")
        << "0";
    ControlRecord list = control(IntSlider, "i", List, 1, 9);
    list.listText = QStringLiteral("7 2.5");
    // The helper started this record at its minimum, 1, which a List would read as its second
    // entry. From position 0, four frames over two entries end at position 0 again, the expected
    // last column.
    list.startValue = 0;  // the position in the list, as a save leaves it
    ControlRecord checks = control(Checkbox, "x", List, 0, 1);
    checks.listText = QStringLiteral("0, 1");
    QTest::newRow("a List writes its attribute as the other modes do")
        << QByteArray(
               "<Controls><C id=\"i\"><Value value=\"1\"/></C><C id=\"x\"><Checked value=\"true\"/></C></Controls>")
        << std::vector<ControlRecord>{list, checks}
        << QByteArray(
               "<DefaultPreset><Controls><C id=\"i\"><Value value=\"7\"/></C><C id=\"x\"><Checked value=\"false\"/></C>"
               "</Controls></DefaultPreset>")
        << "0";
    // The same record as in the sweeps above, but switched off: no value is written and the
    // running value stays 0 instead of reaching 1.
    ControlRecord inactive = control(Slider, "a", Sweep, 0.0, 1.0);
    inactive.active = 0;
    QTest::newRow("an inactive record writes nothing and keeps its running value")
        << QByteArray("<Controls><C id=\"a\"><Value value=\"0.5\"/></C></Controls>")
        << std::vector<ControlRecord>{inactive}
        << QByteArray("<DefaultPreset><Controls><C id=\"a\"><Value value=\"0.5\"/></C></Controls></DefaultPreset>")
        << "0";
    // An empty id in a record matches only a control that has an id attribute with empty text. A
    // control with no such attribute is a different case and keeps its value.
    QTest::newRow("a control without id never matches, not even an empty id")
        << QByteArray("<Controls><C><Value value=\"1\"/></C><C id=\"\"><Value value=\"2\"/></C></Controls>")
        << std::vector<ControlRecord>{control(Slider, "", Sweep, 0.0, 1.0)}
        << QByteArray(
               "<DefaultPreset><Controls><C><Value value=\"1\"/></C><C id=\"\"><Value "
               "value=\"0.250\"/></C></Controls></DefaultPreset>")
        << "1";
    // The search stops at the first control with the id, so the second one keeps its 3. Within the
    // first, both Value children are set and the Other element between them is left alone.
    QTest::newRow("only the first control of an id, but every Value child of it")
        << QByteArray(
               "<Controls><C id=\"a\"><Value value=\"1\"/><Other value=\"o\"/><Value value=\"2\"/></C>"
               "<C id=\"a\"><Value value=\"3\"/></C></Controls>")
        << std::vector<ControlRecord>{control(Slider, "a", Sweep, 0.0, 1.0)}
        << QByteArray(
               "<DefaultPreset><Controls><C id=\"a\"><Value value=\"0.250\"/><Other value=\"o\"/><Value "
               "value=\"0.250\"/></C>"
               "<C id=\"a\"><Value value=\"3\"/></C></Controls></DefaultPreset>")
        << "1";
    // When a preset repeats Settings or Controls, the earlier ones are copied unchanged and only
    // the last of each is written to.
    QTest::newRow("the last Settings and the last Controls count")
        << QByteArray(
               "<Settings variation=\"1\"/><Controls><C id=\"a\"><Value value=\"1\"/></C></Controls>"
               "<Settings variation=\"1\"/><Controls><C id=\"a\"><Value value=\"1\"/></C></Controls>")
        << std::vector<ControlRecord>{control(Slider, "a", Sweep, 0.0, 1.0),
                                      control(Variation, kVariationsId, Sweep, 1, 5)}
        << QByteArray(
               "<DefaultPreset><Settings variation=\"1\"/><Controls><C id=\"a\"><Value value=\"1\"/></C></Controls>"
               "<Settings variation=\"2\"/><Controls><C id=\"a\"><Value "
               "value=\"0.250\"/></C></Controls></DefaultPreset>")
        << "1";
    // With no Settings there is no place for the variation, yet it steps 2, 3, 4, 5 over the
    // frames and ends at To.
    QTest::newRow("no Settings: the variation is not written but still advances")
        << QByteArray("<Controls/>") << std::vector<ControlRecord>{control(Variation, kVariationsId, Sweep, 1, 5)}
        << QByteArray("<DefaultPreset><Controls/></DefaultPreset>") << "5";
}

void TestBatchFiles::runFileWrites()
{
    QFETCH(QByteArray, preset);
    QFETCH(std::vector<ControlRecord>, records);
    QFETCH(QByteArray, expected);
    QFETCH(QString, startAfter);

    Batch b;
    // The preset gets a name here, and the expected text has none, so each row also shows that the
    // attribute is dropped.
    b.load("<Filter><Presets><Preset name=\"p\">" + preset + "</Preset></Presets></Filter>", 0);
    b.setup.records = records;
    // The expected values and final running values of the rows are all worked out for four frames;
    // another count changes both.
    b.setup.frameCount = 4;
    QVERIFY(b.write());
    const auto run = parseFile(b.path("bth-run-0.kvxml"));
    QVERIFY(run);
    QCOMPARE(compact(defaultPreset(*run)), expected);
    // The records advance once per frame, written or not.
    QCOMPARE(numberText(b.setup.records.front().startValue), startAfter);
}

// Feeds known draws to a single frame and checks which record takes which. Stored seeds only give
// the same batch again while this order and number of draws stay the same.
void TestBatchFiles::drawsFollowTheActiveRecordsInOrder()
{
    const auto filter = parseXml(readTestFile(fixturePath("batch/three_presets.kvxml"))).document;
    ControlRecord skipped = control(Slider, "amount", Random, 0.0, 1.0);
    // An inactive record must take no draw. If it did, it would use up the 0 and the records
    // behind it would each get the next one's number.
    skipped.active = 0;
    skipped.startValue = 0.5;
    std::vector<ControlRecord> records{skipped, control(IntSlider, "steps", Random, 0, 100),
                                       control(Slider, "amount", Random, 0.0, 1.0), generateVariationsSettings()};
    PreparedRunFile runFile(filter.get(), 2, records);
    QVERIFY(runFile.presetFound());

    // The lowest draw, the highest that random() can return (2^31 - 1) and one near the middle.
    // Steps, from 0 to 100, gets its low end 0; Amount, from 0 to 1, gets its top 1.000; the
    // variation gets 15000.
    std::deque<long> draws{0, 2147483647, 1073741824};
    int taken = 0;
    QByteArray bytes;
    for (const QByteArrayView piece : runFile.nextFrame(records, 3, SweepRule::LandsOnTo, [&] {
             ++taken;
             const long value = draws.front();
             draws.pop_front();
             return value;
         }))
        bytes += piece;
    QCOMPARE(taken, 3);
    // One text for each active record, in record order; the inactive one has no entry. The
    // manifest's value columns follow the same order.
    QCOMPARE(runFile.frameTexts(), (QStringList{"0", "1.000", "15000"}));
    QCOMPARE(numberText(records[0].startValue), QStringLiteral("0.5"));
    QVERIFY(bytes.contains("<Control id=\"steps\">\n          <Value value=\"0\" />"));
    QVERIFY(bytes.contains("variation=\"15000\""));
}

// Writes frames 1 and 3 of a four-frame sweep. Leaving frames out must not change the ones that
// are written, or frames made again later would not match the batch.
void TestBatchFiles::onlyChosenFramesAreWritten()
{
    Batch b;
    b.load(kOneSlider, 0);
    b.setup.records = {control(Slider, "s", Sweep, 0.0, 1.0)};
    b.setup.frameCount = 4;
    b.setup.manifest = false;

    WriteOptions options;
    options.onlyFrames = {1, 3};
    QVERIFY(b.write(options));
    QCOMPARE(b.files(), (QStringList{"bth-run-1.kvxml", "bth-run-3.kvxml", "controlfile.xml"}));
    // The frames left out still took their steps: each written frame has the
    // value the whole batch gives it.
    QCOMPARE(controlValue(b.path("bth-run-1.kvxml"), "s"), QStringLiteral("0.500"));
    QCOMPARE(controlValue(b.path("bth-run-3.kvxml"), "s"), QStringLiteral("1.000"));
    // The frames keep the numbers they have in the whole batch, and so do their files and images:
    // frame 1 is bth-run-1.kvxml and img-2.jpg, not the first of two.
    QCOMPARE(b.written.frames, (std::vector<int32_t>{1, 3}));
    QCOMPARE(b.written.filesToRemove,
             (QStringList{b.path("bth-run-1.kvxml"), b.path("bth-run-3.kvxml"), b.path("controlfile.xml")}));
    const auto control = parseFile(b.path("controlfile.xml"));
    QVERIFY(control);
    // Shows the whole of a task in one text. An absent input image gives an empty value, and the
    // Filter element with the run file comes after the head.
    QCOMPARE(compact(control->document_element().first_child()),
             "<Task><Image value=\"\" width=\"640\" height=\"480\"/><Selection value=\"\"/><Result path=\""
                 + QFile::encodeName(b.path("img-2.jpg")) + "\"/><Preset value=\"0\"/><Filter value=\""
                 + QFile::encodeName(b.path("bth-run-1.kvxml")) + "\"/></Task>");
}

// List takes its entries in order and goes round; Spread cuts the range into one part per frame
// and draws a value from each, in shuffled order. The same frames must come out when only some are
// written, or when they are split into chunks.
void TestBatchFiles::listAndSpreadBatches()
{
    // Amount takes its list, Angle spreads over a turn, Invert takes its
    // list of 1s and 0s, Steps and Variations stay Random.
    std::vector<ControlRecord> records = threePresetRecords();
    records[0].popState = List;
    records[0].listText = QStringLiteral("0.1, 0.25, 0.5");
    records[0].startValue = 0.0;
    records[1].popState = Random;
    records[2].popState = Spread;
    records[3].popState = List;
    records[3].listText = QStringLiteral("1 1 0");
    // Gives a frame's amount, angle and invert texts, in that order. Invert is read by hand
    // because its state is in a Checked child.
    const auto texts = [](const Batch& b, int frame) {
        const auto run = parseFile(b.path(QStringLiteral("bth-run-%1.kvxml").arg(frame)));
        const pugi::xml_node controls = defaultPreset(*run).child("Controls");
        return QStringList{
            controlValue(b.path(QStringLiteral("bth-run-%1.kvxml").arg(frame)), "amount"),
            controlValue(b.path(QStringLiteral("bth-run-%1.kvxml").arg(frame)), "angle"),
            xmlText(controls.find_child_by_attribute("id", "invert").child("Checked").attribute("value").value())};
    };

    Batch b;
    b.load(readTestFile(fixturePath("batch/three_presets.kvxml")), 2);
    b.setup.records = records;
    b.setup.frameCount = 4;
    // The seed is set again before every write compared with this one, since Steps, Variations and
    // the spread all draw from the generator.
    srandom(31);
    QVERIFY(b.write());
    QStringList amounts;
    QStringList inverts;
    QList<int> quarters;
    QList<QByteArray> runFiles;
    for (int k = 0; k < 4; ++k) {
        const QStringList frame = texts(b, k);
        amounts << frame[0];
        inverts << frame[2];
        // Four frames over 360 degrees give parts 90 wide, so the division tells which part an
        // angle is from: 137 / 90 gives 1.
        quarters << int(frame[1].toDouble() / 90.0);
        runFiles << readTestFile(b.path(QStringLiteral("bth-run-%1.kvxml").arg(k)));
    }
    // Three entries for four frames, so the last frame takes the first entry again.
    QCOMPARE(amounts, (QStringList{"0.100", "0.250", "0.500", "0.100"}));
    QCOMPARE(inverts, (QStringList{"true", "true", "false", "true"}));
    // Each frame's angle from a quarter of its own.
    QList<int> sortedQuarters = quarters;
    // The order of the parts is random, so it is sorted out of the comparison; what counts is that
    // each part is used once.
    std::sort(sortedQuarters.begin(), sortedQuarters.end());
    QCOMPARE(sortedQuarters, (QList<int>{0, 1, 2, 3}));

    // The manifest has the frames' values, and its setup the modes.
    const QList<QByteArray> rows = readTestFile(b.path(kManifestFileName)).split('\n');
    // Row 0 is the header, so frame 0 is in row 1 and frame 2 in row 3. Frame 2 has the third
    // entry of Invert's list, the 0, written as false.
    QVERIFY(rows[1].startsWith("0,img-1.jpg,bth-run-0.kvxml,0.100,"));
    QVERIFY(rows[3].contains("," + texts(b, 2)[1].toUtf8() + ",false,"));
    const StoredSetup manifestSetup = readSetupFile(b.path(kManifestSetupFileName));
    QVERIFY(!manifestSetup.error);
    // Four records are read back for the batch's five, with Amount still at index 0 and Angle at
    // index 2, as the checks below rely on.
    QCOMPARE(manifestSetup.setup.records.size(), size_t(4));
    QCOMPARE(manifestSetup.setup.records[0].popState, int32_t(List));
    QCOMPARE(manifestSetup.setup.records[0].listText, records[0].listText);
    QCOMPARE(manifestSetup.setup.records[2].popState, int32_t(Spread));

    // Frames written alone, or in chunks, are the frames of the whole batch:
    // Spread's order is drawn for all of them before the first.
    WriteOptions alone;
    alone.onlyFrames = {1, 3};
    alone.manifest = false;
    WriteOptions chunked;
    chunked.manifest = false;
    chunked.framesPerChunk = 2;
    for (const WriteOptions& options : {alone, chunked}) {
        // A new Batch with a fresh copy of the records, since the first one's have already moved
        // on through their lists.
        Batch again;
        again.load(readTestFile(fixturePath("batch/three_presets.kvxml")), 2);
        again.setup.records = records;
        again.setup.frameCount = 4;
        srandom(31);
        QVERIFY(again.write(options));
        for (int k = 0; k < 4; ++k) {
            const QString path = again.path(QStringLiteral("bth-run-%1.kvxml").arg(k));
            // A frame that was left out has no run file, so only those the options ask for are
            // compared with the first batch.
            if (options.onlyFrames.empty()
                || std::find(options.onlyFrames.begin(), options.onlyFrames.end(), k) != options.onlyFrames.end())
                QCOMPARE(readTestFile(path), runFiles[k]);
        }
    }

    // The next batch goes on through the lists, and spreads anew.
    QVERIFY(b.write());
    amounts.clear();
    inverts.clear();
    quarters.clear();
    for (int k = 0; k < 4; ++k) {
        const QStringList frame = texts(b, k);
        amounts << frame[0];
        inverts << frame[2];
        quarters << int(frame[1].toDouble() / 90.0);
    }
    QCOMPARE(amounts, (QStringList{"0.250", "0.500", "0.100", "0.250"}));
    QCOMPARE(inverts, (QStringList{"true", "false", "true", "true"}));
    std::sort(quarters.begin(), quarters.end());
    QCOMPARE(quarters, (QList<int>{0, 1, 2, 3}));
}

void TestBatchFiles::frameCountBelowOneIsRefused_data()
{
    QTest::addColumn<int>("frames");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -5;
}

// The count is refused before any file is made, and as the only problem reported, with no second
// alert from a later stage.
void TestBatchFiles::frameCountBelowOneIsRefused()
{
    QFETCH(int, frames);
    Batch b;
    b.load(kOneSlider, 0);
    b.setup.records = {generateVariationsSettings()};
    b.setup.frameCount = frames;
    QVERIFY(!b.write());
    QCOMPARE(b.problems(), (QList<Problem>{{"Error:", "The frame count must be at least 1."}}));
    QCOMPARE(b.files(), QStringList());
}

// Each row gives the prefix, the suffix style and format indexes, the frame count, what is added
// to the end of the folder path, the image names and the default format's name.
void TestBatchFiles::taskNamesImageAndRunFile_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QString>("folderEnd");
    QTest::addColumn<QStringList>("images");
    QTest::addColumn<QString>("defaultFormat");

    QTest::newRow("one frame") << "img" << 0 << 0 << 1 << "" << QStringList{"img-1.jpg"} << "JPG";
    QTest::newRow("padded numbers, PNG, folder with a trailing slash")
        << "shot" << 1 << 1 << 2 << "/" << QStringList{"shot-0001.png", "shot-0002.png"} << "PNG";
    QTest::newRow("letters, TGA") << "" << 2 << 3 << 3 << "" << QStringList{"-a.tga", "-b.tga", "-c.tga"} << "TGA";
    // Style -1 adds no suffix, and with an empty prefix only the extension is left, so both tasks
    // name the file .jpg. The two slashes at the end of the folder must come out as one.
    QTest::newRow("no suffix style: every frame names the same image")
        << "" << -1 << 0 << 2 << "//" << QStringList{".jpg", ".jpg"} << "JPG";
    QTest::newRow("TIF, prefix with a blank") << "a b" << 0 << 2 << 1 << "" << QStringList{"a b-1.tif"} << "TIF";
    QTest::newRow("no format selected") << "x" << 0 << -1 << 1 << "" << QStringList{"x-1.jpg"} << "JPG";
}

void TestBatchFiles::taskNamesImageAndRunFile()
{
    QFETCH(QString, prefix);
    QFETCH(int, style);
    QFETCH(int, format);
    QFETCH(int, frames);
    QFETCH(QString, folderEnd);
    QFETCH(QStringList, images);
    QFETCH(QString, defaultFormat);

    Batch b;
    b.load(kOneSlider, 0);
    b.setup.records = {generateVariationsSettings()};
    b.setup.outputFolder = b.dir.path() + folderEnd;
    b.setup.prefix = prefix;
    b.setup.suffixStyle = style;
    b.setup.format.formatIndex = format;
    b.setup.frameCount = frames;
    QVERIFY(b.write());

    const auto control = parseFile(b.path("controlfile.xml"));
    QVERIFY(control);
    QStringList results;
    QStringList runFiles;
    for (pugi::xml_node task : control->document_element().children("Task")) {
        results << xmlText(task.child("Result").attribute("path").value());
        runFiles << xmlText(task.child("Filter").attribute("value").value());
    }
    QStringList expectedResults;
    QStringList expectedRunFiles;
    for (int k = 0; k < frames; ++k) {
        // Built with a single slash for every row, so the slashes at the end of the folder path
        // must not reach the paths in the control file.
        expectedResults << b.dir.path() + u'/' + images[k];
        expectedRunFiles << b.path(QStringLiteral("bth-run-%1.kvxml").arg(k));
    }
    QCOMPARE(results, expectedResults);
    QCOMPARE(runFiles, expectedRunFiles);
    const pugi::xml_node formats = control->document_element().child("GlobalSettings").child("BitmapFormatOptions");
    QCOMPARE(xmlText(formats.child("DefaultFormat").attribute("value").value()), defaultFormat);
}

// Missing texts become empty attributes instead of being left out. The head ends with Preset; it
// has no Filter, which a full task gets after it.
void TestBatchFiles::taskHeadWithoutImageOrWidth()
{
    pugi::xml_document document;
    pugi::xml_node tasks = document.append_child("Tasks");
    appendTaskHead(tasks, QString(), QString(), QStringLiteral("480"), QStringLiteral("/out/.jpg"));
    QCOMPARE(compact(tasks),
             QByteArray("<Tasks><Task><Image value=\"\" width=\"\" height=\"480\"/><Selection value=\"\"/>"
                        "<Result path=\"/out/.jpg\"/><Preset value=\"0\"/></Task></Tasks>"));
}

// Frames count from 0 and suffixes from 1: frame 9 is -10, -0010 or -000010, and the letter j, the
// tenth. The last rows show that a style outside 0 to 3 gives no suffix.
void TestBatchFiles::frameSuffix_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("frame");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("numbers from 1") << 0 << 0 << "-1";
    QTest::newRow("numbers, frame 9") << 0 << 9 << "-10";
    QTest::newRow("padded") << 1 << 0 << "-0001";
    QTest::newRow("padded, frame 9") << 1 << 9 << "-0010";
    QTest::newRow("padded, last frame") << 1 << 9998 << "-9999";
    QTest::newRow("letters") << 2 << 0 << "-a";
    QTest::newRow("letters, frame 9") << 2 << 9 << "-j";
    QTest::newRow("letters, frame 24") << 2 << 24 << "-y";
    QTest::newRow("six digits") << 3 << 0 << "-000001";
    QTest::newRow("six digits, frame 9") << 3 << 9 << "-000010";
    QTest::newRow("six digits, last frame") << 3 << 999998 << "-999999";
    QTest::newRow("style 4") << 4 << 4 << "";
    QTest::newRow("no style") << -1 << 4 << "";
}

void TestBatchFiles::frameSuffix()
{
    QFETCH(int, style);
    QFETCH(int, frame);
    QFETCH(QString, suffix);
    QCOMPARE(fileSuffixForIndex(style, frame), suffix);
}

// Only the six-digit style puts images into folders, named after the zero-based frame divided by
// 1000. Frame 999 goes into 000 though its image number is 1000, and frame 1000 is the first in
// 001.
void TestBatchFiles::imagePaths_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("frame");
    QTest::addColumn<QString>("image");
    QTest::newRow("numbers: the output folder itself") << 0 << 998 << "img-999.jpg";
    QTest::newRow("padded: the output folder itself") << 1 << 1500 << "img-1501.jpg";
    QTest::newRow("six digits, first frame") << 3 << 0 << "000/img-000001.jpg";
    QTest::newRow("six digits, last of the first thousand") << 3 << 999 << "000/img-001000.jpg";
    QTest::newRow("six digits, first of the second thousand") << 3 << 1000 << "001/img-001001.jpg";
    QTest::newRow("six digits, last frame") << 3 << 999998 << "999/img-999999.jpg";
    QTest::newRow("no suffix") << 4 << 2000 << "img.jpg";
}

void TestBatchFiles::imagePaths()
{
    QFETCH(int, style);
    QFETCH(int, frame);
    QFETCH(QString, image);
    // Only the style is set, so the expected names also rest on the setup's default prefix and
    // format, img and JPG.
    BatchSetup setup;
    setup.suffixStyle = style;
    QCOMPARE(imageNameForIndex(setup, frame), image);
    // A manifest naming it names an image of the batch's.
    QVERIFY(isBatchImageName(image));
}

// A batch image is either a plain file name or a file name behind one folder of exactly three
// digits. Names read from a manifest are held to this, so a row can't lead to a file outside the
// batch's own folders.
void TestBatchFiles::batchImageNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("followed");
    QTest::newRow("plain") << "img-1.jpg" << true;
    QTest::newRow("in a thousand-frame folder") << "012/img-012345.png" << true;
    QTest::newRow("rendered at another size there") << "012/img-012345@64x64.png" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("the folder alone") << "012/" << false;
    QTest::newRow("two digits") << "12/img.jpg" << false;
    QTest::newRow("four digits") << "0012/img.jpg" << false;
    QTest::newRow("letters") << "abc/img.jpg" << false;
    QTest::newRow("up and out") << "../img.jpg" << false;
    QTest::newRow("up and out of a folder") << "000/../../img.jpg" << false;
    QTest::newRow("deeper") << "000/001/img.jpg" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("backslash") << "000\\img.jpg" << false;
    QTest::newRow("parent") << ".." << false;
    QTest::newRow("in a folder, its parent") << "000/.." << false;
}

void TestBatchFiles::batchImageNames()
{
    QFETCH(QString, name);
    QFETCH(bool, followed);
    QCOMPARE(isBatchImageName(name), followed);
}

// Frames on both sides of a thousand: each image in the folder of its
// thousand, made by the writer (the tool only writes the file), the
// manifest naming it with its folder and marking it found there.
void TestBatchFiles::sixDigitBatchGoesIntoThousandFrameFolders()
{
    Batch b;
    b.load(kOneSlider, 0);
    b.setup.records = {control(Slider, "s", Random, 0.0, 1.0), generateVariationsSettings()};
    b.setup.suffixStyle = 3;
    b.setup.frameCount = 2002;
    WriteOptions options;
    // The first two frames belong to folder 000, since 999 / 1000 is still 0; 1000 starts folder
    // 001, and 2001 falls in 002.
    options.onlyFrames = {998, 999, 1000, 2001};
    QVERIFY(b.write(options));
    QCOMPARE(b.problems().size(), 0);
    QVERIFY(QFileInfo(b.path("000")).isDir());
    QVERIFY(QFileInfo(b.path("001")).isDir());
    QVERIFY(QFileInfo(b.path("002")).isDir());
    // Only the folder is made here, and no image is put into it.
    QCOMPARE(QDir(b.path("000")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});

    const auto control = parseFile(b.written.controlFile);
    QVERIFY(control);
    QStringList results;
    for (const pugi::xml_node task : control->child("Tasks").children("Task"))
        results << xmlText(task.child("Result").attribute("path").value());
    QCOMPARE(results, (QStringList{b.path("000/img-000999.jpg"), b.path("000/img-001000.jpg"),
                                   b.path("001/img-001001.jpg"), b.path("002/img-002002.jpg")}));

    const QString manifest = b.written.manifestFile;
    QVERIFY(!manifest.isEmpty());
    const ReadManifest read = readManifest(manifest);
    QVERIFY2(!read.error, qPrintable(read.error ? read.error->message : QString()));
    QStringList images;
    for (const ManifestFrame& frame : read.manifest.frames)
        images << frame.image;
    QCOMPARE(images,
             (QStringList{"000/img-000999.jpg", "000/img-001000.jpg", "001/img-001001.jpg", "002/img-002002.jpg"}));

    // Frame 1000 gets its image, frame 999 doesn't. Below, row 2 is frame 999 and row 3 is frame
    // 1000, because the manifest has rows for the four written frames only.
    writeTestFile(b.path("001/img-001001.jpg"), "image");
    QString error;
    QVERIFY2(markFramesWithImages(manifest, b.setup, &error), qPrintable(error));
    const QList<QByteArray> rows = readTestFile(manifest).split('\n');
    // Rows end in CRLF and are split at the line feed, so the carriage return is still at the end
    // of each.
    QVERIFY(rows[2].endsWith(",no\r"));
    QVERIFY(rows[3].endsWith(",yes\r"));
}

// Written out a few hundred tasks at a time, the control file is still the
// document the tasks make, printed whole: parsed and printed again it gives
// its own bytes, every task in frame order.
void TestBatchFiles::controlFileOfThousandsOfTasksIsOneDocument()
{
    Batch b;
    b.load(kOneSlider, 0);
    b.setup.records = {control(Slider, "s", Sweep, 0.0, 1.0), generateVariationsSettings()};
    // Well above a few hundred, so the tasks come in several portions and the places where these
    // join are checked too.
    b.setup.frameCount = 1100;
    b.setup.suffixStyle = 1;
    b.setup.manifest = false;
    QVERIFY(b.write());
    const QByteArray bytes = readTestFile(b.written.controlFile);
    XmlParseResult parsed = parseXml(bytes);
    QVERIFY2(parsed.document, qPrintable(parsed.error));
    // A stray indent, a missing line break or a second declaration at a join would be gone after
    // parsing and printing, and the bytes would differ.
    QCOMPARE(xmlBytes(*parsed.document), bytes);
    int frame = 0;
    for (const pugi::xml_node task : parsed.document->child("Tasks").children("Task")) {
        QCOMPARE(xmlText(task.child("Filter").attribute("value").value()), b.path(runFileName(frame)));
        ++frame;
    }
    QCOMPARE(frame, 1100);
    // The global settings close the document, after the tasks of the last portion.
    QVERIFY(parsed.document->child("Tasks").last_child().name() == std::string("GlobalSettings"));
}

// Frames of a six-digit batch rendered again at another size are listed
// with their folder, and read back so; a name leading out is not.
void TestBatchFiles::renderListKeepsThousandFrameFolders()
{
    QTemporaryDir dir;
    QString error;
    QVERIFY2(addExtraRenders(dir.path(), {ExtraRender{1000, "001/img-001001@64x64.jpg", "64x64", "log-1.txt"}}, &error),
             qPrintable(error));
    const QString list = QDir(dir.path()).filePath(kExtraRendersFileName);
    // Adds a row by hand, with frame, file, size and log as the writer puts them, but with a file
    // one folder up. Reading skips that row and still gives the one before it.
    writeTestFile(list, readTestFile(list) + "3,../img-4@64x64.jpg,64x64,log-2.txt\r\n");
    const std::vector<ExtraRender> renders = readExtraRenders(dir.path());
    QCOMPARE(renders.size(), size_t(1));
    QCOMPARE(renders[0].frame, 1000);
    QCOMPARE(renders[0].file, QStringLiteral("001/img-001001@64x64.jpg"));
}

// Format name and file extension are looked up separately from one index, so each row holds both
// to the same choice. An index outside 0 to 3, such as -1 for no selection, gives JPG.
void TestBatchFiles::outputFormat_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("extension");
    QTest::newRow("none selected") << -1 << "JPG"
                                   << ".jpg";
    QTest::newRow("0") << 0 << "JPG"
                       << ".jpg";
    QTest::newRow("1") << 1 << "PNG"
                       << ".png";
    QTest::newRow("2") << 2 << "TIF"
                       << ".tif";
    QTest::newRow("3") << 3 << "TGA"
                       << ".tga";
    QTest::newRow("4") << 4 << "JPG"
                       << ".jpg";
}

void TestBatchFiles::outputFormat()
{
    QFETCH(int, index);
    QFETCH(QString, format);
    QFETCH(QString, extension);
    QCOMPARE(formatTextForIndex(index), format);
    QCOMPARE(fileExtensionForIndex(index), extension);
}

void TestBatchFiles::checkboxText_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    // The states are passed as int and cast back in the test, so the enum needs no metatype of its
    // own.
    QTest::newRow("on") << int(CheckOn) << "true";
    QTest::newRow("off") << int(CheckOff) << "false";
    QTest::newRow("mixed") << int(CheckMixed) << "unknown";
}

void TestBatchFiles::checkboxText()
{
    QFETCH(int, state);
    QFETCH(QString, text);
    QCOMPARE(checkText(CheckState(state)), text);
}

// Ways for a preset to be missing: no Presets element, one whose name differs in case, which
// counts as none, an index equal to the number of presets, and the index -1.
void TestBatchFiles::missingPresetStopsAfterOneAlert_data()
{
    QTest::addColumn<QByteArray>("filter");
    QTest::addColumn<int>("selected");
    QTest::newRow("no Presets element") << QByteArray("<Filter><Components/></Filter>") << 0;
    QTest::newRow("presets named in another case") << QByteArray("<Filter><presets><P/></presets></Filter>") << 0;
    QTest::newRow("index beyond the presets") << QByteArray("<Filter><Presets><P/><P/></Presets></Filter>") << 2;
    QTest::newRow("empty menu") << QByteArray("<Filter><Presets/></Filter>") << -1;
}

void TestBatchFiles::missingPresetStopsAfterOneAlert()
{
    QFETCH(QByteArray, filter);
    QFETCH(int, selected);
    Batch b;
    b.load(filter, selected);
    b.setup.records = {control(Slider, "s", Sweep, 0.0, 1.0)};
    b.setup.frameCount = 3;
    QVERIFY(!b.write());
    QCOMPARE(b.problems(), (QList<Problem>{{"Opps - Bug!", "Could not locate the selected preset."}}));
    QCOMPARE(b.files(), QStringList());
    QCOMPARE(b.written.filesToRemove, QStringList());
    // Still at its start, so the preset is looked up before the first step is taken. A try with
    // another preset then begins at the same values.
    QCOMPARE(numberText(b.setup.records[0].startValue), QStringLiteral("0"));
}

void TestBatchFiles::runFileFolderUnusable_data()
{
    QTest::addColumn<bool>("folderIsFile");
    QTest::newRow("folder is a regular file") << true;
    QTest::newRow("folder missing") << false;
}

// The output folder can't take files, either because a regular file has its name or because it
// isn't there. The batch stops at its first run file with one alert and doesn't try the other
// frames.
void TestBatchFiles::runFileFolderUnusable()
{
    QFETCH(bool, folderIsFile);
    Batch b;
    b.load(kOneSlider, 0);
    b.setup.records = {control(Slider, "s", Sweep, 0.0, 1.0)};
    const QString folder = b.path("out");
    if (folderIsFile)
        writeTestFile(folder, "not a folder");
    b.setup.outputFolder = folder;
    b.setup.frameCount = 3;
    QVERIFY(!b.write());
    QCOMPARE(b.problems(), (QList<Problem>{{"Error:", "Could not create runfile."}}));
    // The file is listed though it couldn't be made, so the list names what was attempted and not
    // what exists.
    QCOMPARE(b.written.filesToRemove, QStringList{folder + "/bth-run-0.kvxml"});
    // A missing folder isn't created, and a file in its place is left alone.
    QCOMPARE(b.files(), folderIsFile ? QStringList{"out"} : QStringList());
    // The failed frame's step was taken before its write.
    QCOMPARE(numberText(b.setup.records[0].startValue), QStringLiteral("0.3333333333333333"));
}

void TestBatchFiles::failedWriteLeaves_data()
{
    QTest::addColumn<QString>("blocked");  // made a folder, so its file cannot be written
    QTest::addColumn<bool>("cleanup");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QStringList>("left");

    // With the cleanup on, a batch that cannot be written whole takes away
    // what it wrote (on a full disk it would keep the next try from fitting).
    QTest::newRow("control file, cleanup on")
        << "controlfile.xml" << true << "Could not create controlfile." << QStringList{"controlfile.xml"};
    QTest::newRow("third run file, cleanup on")
        << "bth-run-2.kvxml" << true << "Could not create runfile." << QStringList{"bth-run-2.kvxml"};
    // Without it nothing is removed, as after a run.
    QTest::newRow("control file, cleanup off")
        << "controlfile.xml" << false << "Could not create controlfile."
        << QStringList{"bth-run-0.kvxml", "bth-run-1.kvxml", "bth-run-2.kvxml", "controlfile.xml"};
    QTest::newRow("third run file, cleanup off")
        << "bth-run-2.kvxml" << false << "Could not create runfile."
        << QStringList{"bth-run-0.kvxml", "bth-run-1.kvxml", "bth-run-2.kvxml"};
}

void TestBatchFiles::failedWriteLeaves()
{
    QFETCH(QString, blocked);
    QFETCH(bool, cleanup);
    QFETCH(QString, problem);
    QFETCH(QStringList, left);

    Batch b;
    b.load(kOneSlider, 0);
    b.setup.records = {generateVariationsSettings()};
    b.setup.frameCount = 3;
    b.setup.cleanup = cleanup;
    // A folder with the file's name stands in the way, so that one write fails while the folder
    // around it stays writable for the others.
    QVERIFY(QDir(b.dir.path()).mkdir(blocked));
    QVERIFY(!b.write());
    QCOMPARE(b.problems(), (QList<Problem>{{"Error:", problem}}));
    // Listed whether they stay or not; the failed one last.
    QCOMPARE(b.written.filesToRemove.last(), b.path(blocked));
    QVERIFY2(b.written.logLines.join(u'\n').contains(b.path(blocked)), qPrintable(b.written.logLines.join(u'\n')));
    // No temporary file and no manifest are left behind either way.
    QCOMPARE(b.files(), left);
}

// An older control file in the folder must not leave anything behind in the new one.
void TestBatchFiles::controlFileIsReplacedWhole()
{
    Batch b;
    b.load(kOneSlider, 0);
    b.setup.records = {generateVariationsSettings()};
    b.setup.frameCount = 1;
    // Longer than the new file, so writing over its start without cutting it off would leave a
    // tail of x.
    writeTestFile(b.path("controlfile.xml"), QByteArray(20000, 'x'));
    QVERIFY(b.write());
    const QByteArray bytes = readTestFile(b.path("controlfile.xml"));
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Tasks>"));
    // Looks for four in a row, since a single x is also part of the document itself, as in xml.
    QVERIFY(!bytes.contains('x' + QByteArray("xxx")));
    QVERIFY(parseXml(bytes).document);
}

// Each row gives a frame count, the size of the padding put into the filter, a limit in bytes for
// any one file, and the files left over. In the first row 40000 bytes of padding pass the limit of
// 16000 in the first run file; in the others the run files are small and only the control file
// grows past 6000.
void TestBatchFiles::writeCutOffLeavesNoFile_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("padding");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("left");

    QTest::newRow("first run file cut off") << 3 << 40000 << 16000 << QStringList();
    QStringList runFiles;
    for (int k = 0; k < 40; ++k)
        runFiles << QStringLiteral("bth-run-%1.kvxml").arg(k);
    // Sorted as text, bth-run-10 comes before bth-run-2, so both this list and the one read from
    // disk are sorted before they are compared.
    runFiles.sort();
    QTest::newRow("control file cut off") << 40 << 0 << 6000 << QStringList();
    QTest::newRow("control file cut off, cleanup off") << 40 << 0 << 6000 << runFiles;
}

// Makes a write fail partway, as on a full disk, by limiting file size in a child process. What is
// checked is that no half-written file stays under its final name.
void TestBatchFiles::writeCutOffLeavesNoFile()
{
    QFETCH(int, frames);
    QFETCH(int, padding);
    QFETCH(int, limit);
    QFETCH(QStringList, left);

    Batch b;
    QByteArray filter = kOneSlider;
    // A comment outside the presets is copied to every run file, so it makes the files larger
    // without changing any control.
    filter.insert(filter.indexOf("<Presets>"), "<!--" + QByteArray(padding, 'p') + "-->");
    b.load(filter, 0);
    b.setup.records = {control(Slider, "s", Sweep, 0.0, 1.0), generateVariationsSettings()};
    b.setup.frameCount = frames;
    // The row's name decides this: one ending in "cleanup off" keeps its finished run files, and
    // the others must leave the folder empty. Renaming a row can therefore change what it tests.
    b.setup.cleanup = !QByteArray(QTest::currentDataTag()).endsWith("cleanup off");

    // The limit holds for a whole process and, with the hard limit lowered too, can't be raised
    // again without privileges. In a child it ends with the child and doesn't touch the other
    // tests.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        const rlimit size{rlim_t(limit), rlim_t(limit)};
        setrlimit(RLIMIT_FSIZE, &size);
        // By default this signal would kill the child at the limit. Ignored, the system call fails
        // instead, and the writer gets to see the error and clean up.
        signal(SIGXFSZ, SIG_IGN);
        // Ends the child here. Returning would destroy its Batch and with it the folder the parent
        // still has to look at. Code 3 stands for a write that reported failure, which the parent
        // tells from 0 and from a crash.
        _exit(b.write() ? 0 : 3);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 3);
    // The child worked on its own copy of the Batch, so the parent's results are still empty and
    // only the folder can be checked.
    QStringList files = b.files();
    files.sort();
    QCOMPARE(files, left);
}

// Builds each manifest row from what the run file of that frame says and compares the two, so no
// seed is needed even though Steps and the variation are random.
void TestBatchFiles::manifestMatchesRunFiles()
{
    Batch b;
    b.load(readTestFile(fixturePath("batch/three_presets.kvxml")), 2);
    b.setup.records = threePresetRecords();
    b.setup.frameCount = 3;
    QVERIFY(b.write());
    // The manifest has to outlast the cleanup after a run, so it must not be on the list of files
    // to remove.
    QVERIFY(!b.written.filesToRemove.contains(b.path(kManifestFileName)));

    const QList<QByteArray> rows = readTestFile(b.path(kManifestFileName)).split('\n');
    QCOMPARE(rows.size(), 5);  // header, three frames, and nothing after the last CRLF
    // A name with a comma or a quote is put in quotes, and quotes inside it are doubled. The
    // columns follow the order of the active records.
    QCOMPARE(rows[0], QByteArray("frame,image,run_file,\"Amount, %\",Steps,Angle,\"Invert \"\"all\"\"\",Variations\r"));
    for (int k = 0; k < 3; ++k) {
        const QString run = b.path(QStringLiteral("bth-run-%1.kvxml").arg(k));
        const auto doc = parseFile(run);
        QVERIFY(doc);
        const pugi::xml_node preset = defaultPreset(*doc);
        const pugi::xml_node controls = preset.child("Controls");
        // Invert is read from Checked and the variation from Settings; the other values come from
        // Value children. The texts are compared as they are, so manifest and run file must also
        // format numbers the same way.
        const QByteArray expected =
            QByteArray::number(k) + ",img-" + QByteArray::number(k + 1) + ".jpg,bth-run-" + QByteArray::number(k)
            + ".kvxml," + controls.find_child_by_attribute("id", "amount").child("Value").attribute("value").value()
            + ',' + controls.find_child_by_attribute("id", "steps").child("Value").attribute("value").value() + ','
            + controls.find_child_by_attribute("id", "angle").child("Value").attribute("value").value() + ','
            + controls.find_child_by_attribute("id", "invert").child("Checked").attribute("value").value() + ','
            + preset.child("Settings").attribute("variation").value() + '\r';
        QCOMPARE(rows[k + 1], expected);
    }
    QCOMPARE(rows[4], QByteArray());
}

// A batch whose run files each cluster task writes for its own chunk:
// the frames are drawn and stepped as the whole write draws them, so its
// manifest, running values and chunks are the whole write's, and nothing
// else is written, not even an image folder.
void TestBatchFiles::manifestWithoutRunFiles()
{
    Batch whole;
    Batch nodes;
    for (Batch* b : {&whole, &nodes}) {
        b->load(kOneSlider, 0);
        // The first record's value is overwritten by the second in the run file, but its draw
        // still counts: leaving it out would shift the variations that are drawn after it.
        b->setup.records = {control(Slider, "s", Random, 0.0, 1.0), control(Slider, "s", Sweep, 0.0, 1.0),
                            generateVariationsSettings()};
        b->setup.suffixStyle = 3;
        b->setup.frameCount = 2002;
    }
    WriteOptions options;
    options.framesPerChunk = 300;
    // Frames 0 to 997 are left out but still have to be drawn and stepped, so that frame 998 has
    // the values it has in the whole batch.
    for (int32_t k = 998; k < 2002; ++k)
        options.onlyFrames.push_back(k);
    srandom(5);
    QVERIFY(whole.write(options));
    options.runFiles = false;
    // Seeded again, because the first write has moved the generator on. With the same start, equal
    // manifests mean that both writes took equal draws in equal order.
    srandom(5);
    QVERIFY(nodes.write(options));

    QCOMPARE(nodes.problems().size(), 0);
    QCOMPARE(nodes.files(), (QStringList{kManifestFileName, kManifestSetupFileName}));
    QCOMPARE(readTestFile(nodes.path(kManifestFileName)), readTestFile(whole.path(kManifestFileName)));
    QCOMPARE(nodes.written.manifestFile, nodes.path(kManifestFileName));
    QCOMPARE(nodes.written.frames, whole.written.frames);
    QCOMPARE(batchChunks(nodes.written, 300), batchChunks(whole.written, 300));
    // Frames 998 to 2001: chunks 3 to 6.
    QCOMPARE(batchChunks(nodes.written, 300).size(), size_t(4));
    QCOMPARE(nodes.setup.records[1].startValue, whole.setup.records[1].startValue);
    QVERIFY(nodes.written.filesToRemove.isEmpty());
    QVERIFY(nodes.written.controlFile.isEmpty());
    QVERIFY(nodes.written.chunkControlFiles.empty());
}

// The batch can be rendered without its manifest, so a failure there is only a warning: the write
// counts as successful and the control file is complete.
void TestBatchFiles::manifestFailureDoesNotStopTheBatch()
{
    Batch b;
    b.load(kOneSlider, 0);
    b.setup.records = {generateVariationsSettings()};
    b.setup.frameCount = 1;
    // A folder with something in it stands where the manifest should go, so the manifest can
    // neither replace it nor be written into it.
    QVERIFY(QDir(b.dir.path()).mkpath(QStringLiteral("%1/inside").arg(kManifestFileName)));
    QVERIFY(b.write());
    QCOMPARE(b.problems(), (QList<Problem>{{"Error:", "Could not write the batch manifest."}}));
    QVERIFY(parseFile(b.path("controlfile.xml")));
    // The manifest's setup file isn't there either, so it isn't left without the manifest it
    // belongs to.
    QCOMPARE(b.files(), (QStringList{"bth-run-0.kvxml", "controlfile.xml", kManifestFileName}));
}

void TestBatchFiles::manifestOffWritesNone()
{
    Batch b;
    b.load(kOneSlider, 0);
    b.setup.records = {generateVariationsSettings()};
    b.setup.frameCount = 1;
    // Checks that the manifest is on by default; otherwise switching it off below would show
    // nothing.
    QVERIFY(b.setup.manifest);
    b.setup.manifest = false;
    QVERIFY(b.write());
    QCOMPARE(b.files(), (QStringList{"bth-run-0.kvxml", "controlfile.xml"}));
}

// A field is quoted only if it holds a comma, a quote or a line break of either kind; blanks and
// letters beyond ASCII don't call for it. Each row ends in CRLF, and empty fields still get their
// commas.
void TestBatchFiles::csvQuoting_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("row");
    QTest::newRow("plain") << QStringList{"a", "b c"} << QByteArray("a,b c\r\n");
    QTest::newRow("comma") << QStringList{"a,b"} << QByteArray("\"a,b\"\r\n");
    QTest::newRow("quote doubled") << QStringList{"say \"hi\""} << QByteArray("\"say \"\"hi\"\"\"\r\n");
    QTest::newRow("line break") << QStringList{"a\nb", "c\rd"} << QByteArray("\"a\nb\",\"c\rd\"\r\n");
    QTest::newRow("empty fields") << QStringList{"", "", ""} << QByteArray(",,\r\n");
    QTest::newRow("utf-8") << QStringList{QString::fromUtf8("Wärme")} << QByteArray("W\xc3\xa4rme\r\n");
}

void TestBatchFiles::csvQuoting()
{
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, row);
    QCOMPARE(csvRow(fields), row);
}

// A record without a name is listed under its id, and an inactive one has no column at all, so the
// header lines up with the value texts. A name that starts like a formula gets an apostrophe in
// front, so a spreadsheet shows it as text.
void TestBatchFiles::manifestHeaderNames()
{
    ControlRecord noName = control(Slider, "plain-id", Sweep, 0.0, 1.0);
    ControlRecord formula = named(control(Slider, "f", Sweep, 0.0, 1.0), "=HYPERLINK(\"x\")");
    ControlRecord off = named(control(Slider, "o", Sweep, 0.0, 1.0), "Off");
    off.active = 0;
    QCOMPARE(manifestHeader({noName, off, formula, generateVariationsSettings()}),
             QByteArray("frame,image,run_file,plain-id,\"'=HYPERLINK(\"\"x\"\")\",Variations\r\n"));
}

// The same guard for the image name and the values. A minus or plus sign doesn't decide it alone:
// -x gets the apostrophe, while -0.250 and +3 read as numbers and stay as they are.
void TestBatchFiles::manifestGuardsEveryCell_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QByteArray>("row");
    QTest::newRow("a prefix that starts a formula")
        << "=HYPERLINK(\"x\")-1.jpg" << QStringList{"0.250"}
        << QByteArray("0,\"'=HYPERLINK(\"\"x\"\")-1.jpg\",bth-run-0.kvxml,0.250\r\n");
    QTest::newRow("each start a spreadsheet runs")
        << "+a.jpg" << QStringList{"@x", "\tt", "-x"} << QByteArray("0,'+a.jpg,bth-run-0.kvxml,'@x,'\tt,'-x\r\n");
    // A number stays a number, negative or not.
    QTest::newRow("numbers") << "img-1.jpg" << QStringList{"-0.250", "+3", "-12"}
                             << QByteArray("0,img-1.jpg,bth-run-0.kvxml,-0.250,+3,-12\r\n");
}

void TestBatchFiles::manifestGuardsEveryCell()
{
    QFETCH(QString, image);
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, row);
    QCOMPARE(manifestRow(0, image, runFileName(0), texts), row);
}

// After a run that did not end well the manifest says which frames have an
// image; the rest of every row stays as written.
void TestBatchFiles::manifestMarksFramesWithImages()
{
    Batch b;
    b.load(readTestFile(fixturePath("batch/three_presets.kvxml")), 2);
    b.setup.records = threePresetRecords();
    b.setup.frameCount = 3;
    // The batch as it was set up, copied before the write moves the records' running values on.
    const BatchSetup batch = b.setup;
    QVERIFY(b.write());
    QCOMPARE(b.written.manifestFile, b.path(kManifestFileName));
    const QList<QByteArray> written = readTestFile(b.written.manifestFile).split('\n');
    // Images for frames 0 and 2 only, so the new column has to follow each frame and can't be the
    // same all the way down.
    writeTestFile(b.path("img-1.jpg"), "image");
    writeTestFile(b.path("img-3.jpg"), "image");

    QString error;
    QVERIFY2(markFramesWithImages(b.written.manifestFile, batch, &error), qPrintable(error));
    const QByteArray marked = readTestFile(b.written.manifestFile);
    const QList<QByteArray> rows = marked.split('\n');
    QCOMPARE(rows.size(), 5);
    // The carriage return is taken off, the new column added and the return put back, which shows
    // that the rest of the row is untouched.
    QCOMPARE(rows[0], written[0].chopped(1) + ",has_image\r");
    const char* const present[] = {"yes", "no", "yes"};
    for (int k = 0; k < 3; ++k)
        QCOMPARE(rows[k + 1], written[k + 1].chopped(1) + ',' + present[k] + '\r');

    // Marked once: a second mark adds no second column.
    QVERIFY(markFramesWithImages(b.written.manifestFile, batch, &error));
    QCOMPARE(readTestFile(b.written.manifestFile), marked);
    // Marked again once the missing image is there (a retried batch), it
    // says so in the same column.
    writeTestFile(b.path("img-2.jpg"), "image");
    QVERIFY(markFramesWithImages(b.written.manifestFile, batch, &error));
    const QList<QByteArray> remarked = readTestFile(b.written.manifestFile).split('\n');
    QCOMPARE(remarked.size(), 5);
    QCOMPARE(remarked[0], rows[0]);
    for (int k = 0; k < 3; ++k)
        QCOMPARE(remarked[k + 1], written[k + 1].chopped(1) + ",yes\r");
    // A manifest that can't be read gives false, and the message names the file.
    QVERIFY(!markFramesWithImages(b.path("missing.csv"), batch, &error));
    QVERIFY2(error.contains(b.path("missing.csv")), qPrintable(error));
}

// A follower reads the statuses while tasks end: a status the task is
// putting in place reads as none yet or as what it says, never as a failure;
// one no task wrote (a folder, a few words) reads as failed.
void TestBatchFiles::chunkStatusWhileTasksEnd()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path();
    constexpr int kChunks = 2000;
    std::atomic<bool> written{false};
    // Writes the statuses one by one while the test's own thread reads them, so that reads fall in
    // the middle of writes as often as possible.
    std::thread tasks([&folder, &written] {
        for (int32_t chunk = 0; chunk < kChunks; ++chunk)
            writeChunkStatus(folder, chunk, 0, nullptr);
        // Set only after the last status is in place, so a reader that sees it can expect all of
        // them to be there.
        written = true;
    });
    QList<int> misread;
    for (int32_t chunk = 0; chunk < kChunks; ++chunk) {
        std::optional<int> status;
        for (bool last = false; !status && !last;) {
            // The flag must be read before the status. In the other order the status could be read
            // as absent, then be written and the flag set, and the loop would end on a chunk that
            // does have one.
            last = written;
            status = chunkStatus(folder, chunk);
        }
        // An absent status counts as misread too, since an empty optional isn't equal to 0.
        // Misreads are only collected here: a failed check would return at once and destroy a
        // thread that is still running, which ends the program.
        if (status != 0)
            misread << chunk;
    }
    tasks.join();
    QCOMPARE(misread, QList<int>());

    QCOMPARE(chunkStatus(folder, kChunks), std::nullopt);
    // A later status replaces the one already there, and the code the task ended with is read back
    // as it was given.
    QVERIFY(writeChunkStatus(folder, 5, 4, nullptr));
    QCOMPARE(chunkStatus(folder, 5), 4);
    // Something stands at the status's place but can't be read as one. That has to count as an
    // ended task with code 255, or a follower would wait for it forever.
    QVERIFY(QDir(folder).mkdir(taskStatusName(kChunks)));
    QCOMPARE(chunkStatus(folder, kChunks), 255);
    writeTestFile(QDir(folder).filePath(taskStatusName(kChunks + 1)), "done\n");
    QCOMPARE(chunkStatus(folder, kChunks + 1), 255);
}

// Qt Test's main function with a QCoreApplication, so the tests run without a display. The moc
// file is included because the test class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestBatchFiles)
#include "test_batch_files.moc"
