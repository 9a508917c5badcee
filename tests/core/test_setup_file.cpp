// Setup files: a whole batch setup through its file and back, which records
// a file keeps, where its filter path points, every kind of setup that is
// refused and the message that says why, and opening a setup whose filter
// has changed since it was saved.

#include "core/batch/setup_file.h"
#include "core/batch/variation_engine.h"
#include "core/filter/filter_loader.h"
#include "core/platform/atomic_file.h"
#include "support/test_environment.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <utility>

// Changes made to a good setup file's JSON: a slash-separated key path
// ("records/0/from") and the value put there.
using JsonChanges = QList<std::pair<QString, QJsonValue>>;

// A whole BatchSetup is a cell in two of the tables below, which QTest stores by meta type.
Q_DECLARE_METATYPE(BatchSetup)

// Fails listing every field in which the two differ.
#define VERIFY_SAME(differences)                                  \
    do {                                                          \
        const QStringList found = (differences);                  \
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n'))); \
    } while (false)

namespace {

// Records in list order: 0 amount, 1 count, 2 turn, 3 flip, 4 raw, 5 Variations.
const QByteArray kFilter = R"(<?xml version="1.0" encoding="UTF-8"?>
<Filter>
  <Components>
    <SliderControl id="amount"><Name value-en="Amount"/></SliderControl>
    <IntSliderControl id="count"><Name value-en="Grain size"/><RangeMax value="50"/></IntSliderControl>
    <AngleControl id="turn"><Name value-en="Turn"/></AngleControl>
    <CheckboxControl id="flip"><Name value-en="Flip"/></CheckboxControl>
    <SliderControl id="raw"/>
  </Components>
  <Presets>
    <Preset name-en="Soft"><Settings variation="1"/></Preset>
    <Preset name-en="Hard"><Settings variation="2"/></Preset>
  </Presets>
</Filter>
)";

// The same filter edited: amount renamed, count now a Slider, turn and raw
// gone, glow new.
const QByteArray kEditedFilter = R"(<?xml version="1.0" encoding="UTF-8"?>
<Filter>
  <Components>
    <SliderControl id="glow"><Name value-en="Glow"/></SliderControl>
    <SliderControl id="amount"><Name value-en="Strength"/></SliderControl>
    <SliderControl id="count"><Name value-en="Grain size"/></SliderControl>
    <CheckboxControl id="flip"><Name value-en="Flip"/></CheckboxControl>
  </Components>
  <Presets>
    <Preset name-en="Soft"><Settings variation="1"/></Preset>
  </Presets>
</Filter>
)";

// Places in the records of a fresh load of kFilter: its components in file order, then the
// Variations row the loader adds. They do not fit kEditedFilter, where amount stands at 1 and
// Variations at 4.
enum { kAmount, kCount, kTurn, kFlip, kRaw, kVariations };

// Seventeen significant digits tell any two doubles apart, and the kind is written out because 40
// as an integer and 40.0 as a double would otherwise read the same in a failure message.
QString numberDump(const Number& number)
{
    if (const auto* real = std::get_if<double>(&number))
        return QStringLiteral("%1 (double)").arg(QString::number(*real, 'g', 17));
    return QStringLiteral("%1 (int)").arg(std::get<int32_t>(number));
}

// Every field in which two record lists differ, by name and value. Numbers
// compare exactly and by kind: a range that comes back a hair off, or an
// integer range that comes back as doubles, is a different batch.
QStringList recordDifferences(const std::vector<ControlRecord>& actual, const std::vector<ControlRecord>& expected)
{
    // The loop below indexes both lists by the length of the first, so lists of different length
    // are reported and go no further.
    if (actual.size() != expected.size())
        return {QStringLiteral("records: %1 instead of %2").arg(actual.size()).arg(expected.size())};
    QStringList found;
    for (size_t i = 0; i < actual.size(); ++i) {
        const ControlRecord& a = actual[i];
        const ControlRecord& e = expected[i];
        // The caller makes the comparison and this only words the result, so each field is
        // compared in its own type and not by its printed text. All four texts go to a single
        // arg() call, which fills the places in one pass: a "%1" inside a name or a list is not
        // taken for a place.
        const auto check = [&](bool same, const char* field, const QString& got, const QString& wanted) {
            if (!same)
                found << QStringLiteral("records[%1].%2: %3 instead of %4")
                             .arg(QString::number(i), QString::fromLatin1(field), got, wanted);
        };
        check(a.active == e.active, "active", QString::number(a.active), QString::number(e.active));
        check(a.popState == e.popState, "popState", QString::number(a.popState), QString::number(e.popState));
        // Numbers are variants, equal only when they hold the same kind as well as the same value.
        // A 5 that comes back as 5.0 is reported here.
        check(a.startValue == e.startValue, "startValue", numberDump(a.startValue), numberDump(e.startValue));
        check(a.minValue == e.minValue, "minValue", numberDump(a.minValue), numberDump(e.minValue));
        check(a.maxValue == e.maxValue, "maxValue", numberDump(a.maxValue), numberDump(e.maxValue));
        check(a.controlType == e.controlType, "controlType", QString::number(a.controlType),
              QString::number(e.controlType));
        check(a.controlId == e.controlId, "controlId", a.controlId, e.controlId);
        // "(none)" is for the message alone. The comparison is on the optionals, so a missing name
        // and an empty one count as different.
        check(a.controlName == e.controlName, "controlName", a.controlName.value_or("(none)"),
              e.controlName.value_or("(none)"));
        // Here -1 is printed for a control without a maximum; the comparison itself still tells
        // the two apart.
        check(a.controlMax == e.controlMax, "controlMax", QString::number(a.controlMax.value_or(-1)),
              QString::number(e.controlMax.value_or(-1)));
        check(a.listText == e.listText, "listText", a.listText, e.listText);
        check(a.gridSteps == e.gridSteps, "gridSteps", QString::number(a.gridSteps), QString::number(e.gridSteps));
    }
    return found;
}

// Every field in which two setups differ; the loaded document only by
// whether there is one.
QStringList setupDifferences(const BatchSetup& a, const BatchSetup& e)
{
    // The first argument is what came back and the second what was wanted. Apart from the records,
    // which bring their values along, a difference is listed by field name alone. A field added to
    // BatchSetup has to be added here too, or the round trip will not notice its loss.
    QStringList found;
    const auto check = [&found](bool same, const char* field) {
        if (!same)
            found << QString::fromLatin1(field);
    };
    check(a.filterPath == e.filterPath, "filterPath");
    check(bool(a.filter) == bool(e.filter), "filter");
    check(a.filterHash == e.filterHash, "filterHash");
    check(a.presetIndex == e.presetIndex, "presetIndex");
    found << recordDifferences(a.records, e.records);
    check(a.sweepRule == e.sweepRule, "sweepRule");
    check(a.frameCount == e.frameCount, "frameCount");
    check(a.width == e.width, "width");
    check(a.height == e.height, "height");
    check(a.prefix == e.prefix, "prefix");
    check(a.suffixStyle == e.suffixStyle, "suffixStyle");
    check(a.toolPath == e.toolPath, "toolPath");
    check(a.outputFolder == e.outputFolder, "outputFolder");
    check(a.inputImage == e.inputImage, "inputImage");
    const FormatOptions& af = a.format;
    const FormatOptions& ef = e.format;
    check(af.formatIndex == ef.formatIndex, "format.formatIndex");
    check(af.jpegQuality == ef.jpegQuality, "format.jpegQuality");
    check(af.jpegFullPrecision == ef.jpegFullPrecision, "format.jpegFullPrecision");
    check(af.pngBitDepth == ef.pngBitDepth, "format.pngBitDepth");
    check(af.pngTransparency == ef.pngTransparency, "format.pngTransparency");
    check(af.pngCompression == ef.pngCompression, "format.pngCompression");
    check(af.tifBitDepth == ef.tifBitDepth, "format.tifBitDepth");
    check(af.tifTransparency == ef.tifTransparency, "format.tifTransparency");
    check(af.tifFloatFormat == ef.tifFloatFormat, "format.tifFloatFormat");
    check(af.tifCompression == ef.tifCompression, "format.tifCompression");
    check(af.tgaBitDepth == ef.tgaBitDepth, "format.tgaBitDepth");
    check(af.tgaTransparency == ef.tgaTransparency, "format.tgaTransparency");
    check(af.tgaFlipRowOrder == ef.tgaFlipRowOrder, "format.tgaFlipRowOrder");
    check(a.render.multithreading == e.render.multithreading, "render.multithreading");
    check(a.render.dither == e.render.dither, "render.dither");
    check(a.render.progressive == e.render.progressive, "render.progressive");
    check(a.render.antiAlias == e.render.antiAlias, "render.antiAlias");
    check(a.render.normalMapFlipY == e.render.normalMapFlipY, "render.normalMapFlipY");
    check(a.cleanup == e.cleanup, "cleanup");
    check(a.logFile == e.logFile, "logFile");
    check(a.manifest == e.manifest, "manifest");
    check(a.fixedSeed == e.fixedSeed, "fixedSeed");
    // The random state is a seed and the number of draws made from it. Both have to survive for a
    // reopened setup to go on at the same point of the sequence.
    check(a.random == e.random, "random");
    check(a.cluster == e.cluster, "cluster");
    check(a.parents == e.parents, "parents");
    return found;
}

// The folder given to setupFileBytes() is the one the file lands in, because a filter path inside
// that folder is stored relative to it. A failure ends the whole run: a QVERIFY in a helper would
// return from the helper and let the calling test go on without its file.
void saveSetup(const BatchSetup& setup, const QString& path)
{
    if (!writeFileAtomically(path, setupFileBytes(setup, QFileInfo(path).absolutePath())))
        qFatal("cannot write %s", qPrintable(path));
}

// Returns a copy of node with value put at the key path. JSON values are copied, not shared, so
// each level takes out its child, changes it by recursion and puts it back. For "records/0/from"
// that is the root object, the records array, record 0, and last the key "from".
QJsonValue withValueAt(const QJsonValue& node, QStringList keys, const QJsonValue& value)
{
    // The path is used up: the new value takes the place of whatever stood here, of any type.
    if (keys.isEmpty())
        return value;
    const QString key = keys.takeFirst();
    // In an array the key is an index and must name an element that exists, since replace() does
    // not extend the array.
    if (node.isArray()) {
        QJsonArray array = node.toArray();
        array.replace(key.toInt(), withValueAt(array.at(key.toInt()), keys, value));
        return array;
    }
    // A node that is no object gives an empty one, so levels missing from the good setup are made
    // on the way down.
    QJsonObject object = node.toObject();
    // Undefined at the last key means the key is to be absent. The table uses this for files that
    // lack "format", "version" or an id.
    if (keys.isEmpty() && value.isUndefined())
        object.remove(key);
    else
        object[key] = withValueAt(object.value(key), keys, value);
    return object;
}

}  // namespace

// QTest calls initTestCase() first, and before each test the slot of the same name ending in
// _data, if there is one. The tests share the folder, the filter and the good setup made there;
// they write files of their own beside them and leave those three as they are.
class TestSetupFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void roundTripKeepsTheWholeSetup_data();
    void roundTripKeepsTheWholeSetup();
    void rangeDoublesComeBackExactly_data();
    void rangeDoublesComeBackExactly();
    void onlyRecordsThatDifferFromAFreshLoadAreStored_data();
    void onlyRecordsThatDifferFromAFreshLoadAreStored();
    void missingKeysTakeTheDefaults();
    void onlyListRowsStoreTheirValues();
    void anotherModesValuesAreNotRead_data();
    void anotherModesValuesAreNotRead();
    void filterPathIsRelativeOnlyInsideTheSetupFolder_data();
    void filterPathIsRelativeOnlyInsideTheSetupFolder();

    void badSetupIsRefusedWithOneProblem_data();
    void badSetupIsRefusedWithOneProblem();
    void unreadableSetupIsRefused_data();
    void unreadableSetupIsRefused();
    void filterThatFailsToLoadGivesTheLoadersAlert();

    void changedFilterKeepsWhatStillMatches();
    void setupKeepsTheSweepRuleItWasSavedUnder();
    void storedRecordsMatchTheNthOfTheirIdAndType();
    void fileHashIsTheBlake2bOfTheBytes();

private:
    // The good setup of the bad table with `changes` made to its JSON.
    QByteArray changedSetup(const JsonChanges& changes) const;

    // Deleted with all it holds when the test object goes, so nothing has to be cleaned up by
    // hand.
    QTemporaryDir mDir;
    // Holds kFilter for the whole run. A test that edits its filter works on another file.
    QString mFilterPath;
    // The bytes as written, not a BatchSetup, since the bad table makes changes that no BatchSetup
    // could hold.
    QByteArray mGoodSetup;
};

void TestSetupFile::initTestCase()
{
    // A failure in here keeps QTest from running the other tests, which would all stumble over the
    // missing folder or filter.
    QVERIFY(mDir.isValid());
    mFilterPath = mDir.filePath(QStringLiteral("filter.kvxml"));
    writeTestFile(mFilterPath, kFilter);

    // Two stored records, one with double and one with integer ranges, for
    // the bad table's changes to reach into.
    BatchSetup good = freshSetup(mFilterPath);
    ControlRecord& amount = good.records[kAmount];
    amount.active = 1;
    // Given as a double, while count's range below is given in integers: the Number takes its kind
    // from the literal. The bad table needs both, to refuse text in a Slider's range and a
    // fraction in an IntSlider's.
    amount.minValue = 0.25;
    amount.maxValue = 0.75;
    ControlRecord& count = good.records[kCount];
    count.active = 1;
    count.minValue = 5;
    count.maxValue = 40;
    mGoodSetup = setupFileBytes(good, mDir.path());
    const QString goodPath = mDir.filePath(QStringLiteral("good.kvbatch"));
    writeTestFile(goodPath, mGoodSetup);
    // The unchanged setup has to open without an error. Otherwise a row of the bad table could be
    // refused for a fault of the good setup and not for its own change.
    const OpenedSetup opened = openSetupFile(goodPath);
    // The message is taken from the error only if there is one, because the optional is empty when
    // all is well.
    QVERIFY2(!opened.error, qPrintable(opened.error ? opened.error->message : QString()));
    VERIFY_SAME(setupDifferences(opened.setup, good));
}

// Starts from the good bytes each time, so the rows of a table do not build on each other.
QByteArray TestSetupFile::changedSetup(const JsonChanges& changes) const
{
    QJsonValue root = QJsonDocument::fromJson(mGoodSetup).object();
    // Changes apply in order, each to the result of the one before. A later change may thus
    // replace an earlier one, or reach into a level it made.
    for (const auto& [path, value] : changes)
        root = withValueAt(root, path.split(u'/'), value);
    return QJsonDocument(root.toObject()).toJson();
}

void TestSetupFile::roundTripKeepsTheWholeSetup_data()
{
    QTest::addColumn<BatchSetup>("setup");
    // Loaded once and copied for each row. The change works on the copy, so no row inherits what
    // an earlier one set.
    const BatchSetup base = freshSetup(mFilterPath);
    const auto row = [&base](const char* name, auto change) {
        BatchSetup setup = base;
        change(setup);
        QTest::newRow(name) << setup;
    };

    // Nothing differs from a fresh load here, so the file holds no records and all of them have to
    // come from the filter.
    row("as loaded", [](BatchSetup&) {});
    // Replaces the copied base altogether. With no filter path there is nothing to load, and
    // opening must still succeed.
    row("no filter chosen", [](BatchSetup& s) {
        s = BatchSetup{};
        s.frameCount = 3;
    });
    row("second preset", [](BatchSetup& s) { s.presetIndex = 1; });
    row("slider sweeping 0.2f to 0.8f, advanced by three frames", [](BatchSetup& s) {
        ControlRecord& r = s.records[kAmount];
        r.active = 1;
        r.popState = Sweep;
        // The double nearest to 0.2f is 0.20000000298023224, not 0.2. Rounding it to a short
        // decimal in the file would change the batch.
        r.minValue = double(0.2f);
        r.maxValue = double(0.8f);
        r.startValue = double(0.2f);
        // Each step moves startValue, so the running value to be kept is a computed one that no
        // one typed. The last argument stands in for the random source and gives a fixed 0.
        for (int frame = 0; frame < 3; ++frame)
            variationStep(r, 7, [] { return 0L; });
    });
    row("int slider in Sweep from 5 to 40 at 12", [](BatchSetup& s) {
        ControlRecord& r = s.records[kCount];
        r.active = 1;
        r.popState = Sweep;
        r.minValue = 5;
        r.maxValue = 40;
        r.startValue = 12;
    });
    // Grid rows of all three kinds: the two sliders store their steps, and the check box has none
    // to store.
    row("a Grid of a slider in 7 steps, an int slider in 2 and a check box", [](BatchSetup& s) {
        for (const size_t i : {kAmount, kCount, kFlip}) {
            s.records[i].active = 1;
            s.records[i].popState = Grid;
        }
        s.records[kAmount].gridSteps = 7;
        s.records[kCount].gridSteps = 2;
        // 7 steps by 2 steps by the 2 states of the check box make 28 frames, the full grid.
        s.frameCount = 28;
    });
    // The form in which Vary Around This leaves a kept Variations row: a list of one number,
    // standing at place 0.
    row("the Variations row kept at one number", [](BatchSetup& s) {
        ControlRecord& r = s.records[kVariations];
        r.popState = List;
        r.listText = QStringLiteral("4711");
        r.startValue = 0;
    });
    // Both ends have exact binary forms and lie just inside the limits 0 to 360, so a reader that
    // widened them to the full turn would be caught.
    row("angle in Random over its whole turn but the ends", [](BatchSetup& s) {
        ControlRecord& r = s.records[kTurn];
        r.active = 1;
        r.minValue = 0.5;
        r.maxValue = 359.75;
    });
    // 0 and 50 are the limits themselves and must be accepted. The bad table refuses -1 and 51.
    row("int slider up to its RangeMax, from 0", [](BatchSetup& s) {
        ControlRecord& r = s.records[kCount];
        r.active = 1;
        r.minValue = 0;
        r.maxValue = 50;
        r.startValue = 50;
    });
    // For a check box, a running value of 1 is on. It is a whole number and must not come back as
    // 1.0.
    row("checkbox toggling, now on", [](BatchSetup& s) {
        ControlRecord& r = s.records[kFlip];
        r.active = 1;
        r.popState = Sweep;
        r.startValue = 1;
    });
    // The component raw has no Name in the filter, so this row has to come back with no name, not
    // with an empty one.
    row("nameless slider active", [](BatchSetup& s) { s.records[kRaw].active = 1; });
    row("slider in List, at its second value", [](BatchSetup& s) {
        ControlRecord& r = s.records[kAmount];
        r.active = 1;
        r.popState = List;
        // Leading, double and trailing spaces and a missing one after the comma are all
        // deliberate: the text has to be kept as typed, not rebuilt from the parsed values.
        r.listText = QStringLiteral(" 0.1,0.25  0.5 ");
        // The place of 0.25, counted from 0, and not a value of the slider. It is a double because
        // the Numbers of a Slider are.
        r.startValue = 1.0;
    });
    row("int slider in List, the text as typed, and in Spread beside it", [](BatchSetup& s) {
        ControlRecord& r = s.records[kCount];
        r.active = 1;
        r.popState = List;
        // An IntSlider's list may hold a fraction, 7.5 here, while the bad table shows the
        // Variations row refusing the same number.
        r.listText = QStringLiteral("3, 7.5, 12");
        // The last of the places 0 to 2. A running value of 3 would be past the list's end.
        r.startValue = 2;
        ControlRecord& turn = s.records[kTurn];
        turn.active = 1;
        turn.popState = Spread;
        turn.minValue = 45.5;
        // Written 90.0 so that it is a double like the row's other numbers: 90 would be stored as
        // an integer and compare as different.
        turn.maxValue = 90.0;
    });
    row("checkbox in List", [](BatchSetup& s) {
        ControlRecord& r = s.records[kFlip];
        r.active = 1;
        r.popState = List;
        // Equal values may repeat, as the running value counts places and does not look up values.
        r.listText = QStringLiteral("1 1 0");
    });
    // A freshly loaded Variations row is active, so being off is the difference that has to reach
    // the file.
    row("Variations switched off", [](BatchSetup& s) { s.records[kVariations].active = 0; });
    row("Variations sweeping 100 to 200", [](BatchSetup& s) {
        ControlRecord& r = s.records[kVariations];
        r.popState = Sweep;
        r.minValue = 100;
        r.maxValue = 200;
        r.startValue = 150;
    });
    // Under the Strict rule the file carries no "sweepRule" key, and the reader takes the missing
    // key for Strict, so the setup gets through although nothing in the file says so.
    row("saved before there was a sweep rule", [](BatchSetup& s) {
        s.sweepRule = SweepRule::Strict;
        ControlRecord& r = s.records[kAmount];
        r.active = 1;
        r.popState = Sweep;
        r.maxValue = double(0.8f);
    });
    row("one frame", [](BatchSetup& s) { s.frameCount = 1; });
    // The highest count for each suffix style, here and in the three rows below. The bad table
    // refuses the next one up: 1000, 10000, 26 and 1000000.
    row("999 frames, the most of suffix style 0", [](BatchSetup& s) { s.frameCount = 999; });
    row("9999 frames in suffix style 1", [](BatchSetup& s) {
        s.suffixStyle = 1;
        s.frameCount = 9999;
    });
    row("25 frames in suffix style 2", [](BatchSetup& s) {
        s.suffixStyle = 2;
        s.frameCount = 25;
    });
    row("999999 frames in suffix style 3", [](BatchSetup& s) {
        s.suffixStyle = 3;
        s.frameCount = 999999;
    });
    row("width", [](BatchSetup& s) { s.width = QStringLiteral("1024"); });
    // A null QString and an empty one compare equal, so it does not matter which of the two the
    // reader gives back.
    row("height left empty", [](BatchSetup& s) { s.height = QString(); });
    // Width and height are text and are kept as typed, here with letters after the number. The
    // reader limits them to 5 characters and to 65535.
    row("height with what follows the number", [](BatchSetup& s) { s.height = QStringLiteral("64px"); });
    row("empty prefix", [](BatchSetup& s) { s.prefix = QString(); });
    row("32-character prefix with spaces and accents", [](BatchSetup& s) {
        // Quote, backslash, <, & and %1 each mean something to JSON, XML or QString::arg(), and
        // the accents need UTF-8. The two dots are allowed because no slash follows them.
        s.prefix = QStringLiteral("Ünïcödé frame \"%1\" <&> ..\\ x-yz!");
        // Makes sure the text stands right at the limit: 33 characters are refused. If an edit
        // changed its length, the row would no longer test that.
        QCOMPARE(s.prefix.size(), 32);
    });
    row("tool path", [](BatchSetup& s) { s.toolPath = QStringLiteral("/opt/render tool/bin/render"); });
    row("output folder", [](BatchSetup& s) { s.outputFolder = QStringLiteral("/srv/out"); });
    row("input image", [](BatchSetup& s) { s.inputImage = QStringLiteral("/home/me/in put.png"); });
    row("output folder chosen but empty", [](BatchSetup& s) { s.outputFolder = QString(); });
    row("PNG", [](BatchSetup& s) { s.format.formatIndex = 1; });
    row("TGA", [](BatchSetup& s) { s.format.formatIndex = 3; });
    row("JPEG quality", [](BatchSetup& s) { s.format.jpegQuality = QStringLiteral("75"); });
    // A check box has three states, more than a JSON truth value can hold. The file takes the
    // texts "true", "false" and "unknown", and a mixed box must not come back as on or off.
    row("JPEG full precision mixed", [](BatchSetup& s) { s.format.jpegFullPrecision = CheckMixed; });
    row("PNG 16 bit", [](BatchSetup& s) { s.format.pngBitDepth = QStringLiteral("16"); });
    row("PNG transparency", [](BatchSetup& s) { s.format.pngTransparency = CheckOn; });
    row("PNG no compression", [](BatchSetup& s) { s.format.pngCompression = QStringLiteral("None"); });
    row("TIF 32 bit", [](BatchSetup& s) { s.format.tifBitDepth = QStringLiteral("32"); });
    row("TIF transparency mixed", [](BatchSetup& s) { s.format.tifTransparency = CheckMixed; });
    row("TIF float format", [](BatchSetup& s) { s.format.tifFloatFormat = CheckOn; });
    row("TIF ZIP", [](BatchSetup& s) { s.format.tifCompression = QStringLiteral("ZIP"); });
    row("TGA 32 bit", [](BatchSetup& s) { s.format.tgaBitDepth = QStringLiteral("32"); });
    row("TGA transparency", [](BatchSetup& s) { s.format.tgaTransparency = CheckOn; });
    row("TGA flip row order mixed", [](BatchSetup& s) { s.format.tgaFlipRowOrder = CheckMixed; });
    row("multithreading off", [](BatchSetup& s) { s.render.multithreading = CheckOff; });
    row("dither mixed", [](BatchSetup& s) { s.render.dither = CheckMixed; });
    row("progressive", [](BatchSetup& s) { s.render.progressive = CheckOn; });
    row("anti-alias mixed", [](BatchSetup& s) { s.render.antiAlias = CheckMixed; });
    row("normal map flip Y", [](BatchSetup& s) { s.render.normalMapFlipY = CheckOn; });
    row("no cleanup", [](BatchSetup& s) { s.cleanup = false; });
    row("no log file", [](BatchSetup& s) { s.logFile = false; });
    row("no manifest", [](BatchSetup& s) { s.manifest = false; });
    // 0 is the lowest fixed seed the file takes, and the row below has the highest. Both also
    // appear as the seed of the random state, with no draws made yet.
    row("fixed seed 0", [](BatchSetup& s) {
        s.fixedSeed = 0;
        s.random = {0, 0};
    });
    row("fixed seed at the 32-bit top", [](BatchSetup& s) {
        s.fixedSeed = 4294967295u;
        s.random = {4294967295u, 0};
    });
    row("random state after more draws than a double counts exactly", [](BatchSetup& s) {
        // 2^53 + 1 is 9007199254740993, the first whole number a double cannot hold. Passed
        // through one it would come back as 9007199254740992, so the draws have to be written and
        // read as an integer.
        s.random = {1766393400u, (uint64_t(1) << 53) + 1};
    });
    row("on Slurm with every cluster setting", [](BatchSetup& s) {
        s.cluster.renderOn = RenderOn::Slurm;
        s.cluster.partition = QStringLiteral("gpu");
        // 100000 frames per task and the 1024 CPUs below are the highest values the reader
        // accepts.
        s.cluster.framesPerTask = 100000;
        s.cluster.maxRunning = 16;
        s.cluster.timeLimit = QStringLiteral("1:30:00");
        s.cluster.cpusPerTask = 1024;
        s.cluster.memory = QStringLiteral("2G");
        s.cluster.account = QStringLiteral("lab");
        s.cluster.qos = QStringLiteral("short");
        // Quotes and spaces inside the arguments have to stay as they are; the text is stored as
        // one string and not split.
        s.cluster.extraArguments = QStringLiteral("--comment='two words' --nice=5");
    });
    row("four at once on this computer", [](BatchSetup& s) { s.cluster.jobs = 4; });
    // 1024 is the limit of the file format. A setup made elsewhere must open whatever the number
    // of cores of the computer that reads it.
    row("at once at its limit, from a computer with more cores", [](BatchSetup& s) { s.cluster.jobs = 1024; });
    row("proposed from the frames of two batches", [](BatchSetup& s) {
        // The second parent has no frames listed. It must come back as a parent with an empty
        // list, and the order of the two must hold.
        s.parents = {{QStringLiteral("/renders/a/kvbatch_manifest.csv"), {0, 7}},
                     {QStringLiteral("/renders/a/batch-002/kvbatch_manifest.csv"), {}}};
    });
    // These values have no use while rendering here, but they must not be dropped from the file.
    row("cluster settings kept while rendering here", [](BatchSetup& s) {
        s.cluster.partition = QStringLiteral("main");
        s.cluster.framesPerTask = 1;
    });
}

// Goes the whole way for each row: to bytes, to disk, back through openSetupFile(), which also
// loads the filter and lays the stored records over its controls, and to bytes again.
void TestSetupFile::roundTripKeepsTheWholeSetup()
{
    QFETCH(BatchSetup, setup);
    // The same name for each row, so a file is replaced by the next one. The space in it is part
    // of the test.
    const QString path = mDir.filePath(QStringLiteral("round trip.kvbatch"));
    // Kept for the comparison at the end, where the opened setup must give the same bytes.
    const QByteArray bytes = setupFileBytes(setup, mDir.path());
    QVERIFY(writeFileAtomically(path, bytes));

    const OpenedSetup opened = openSetupFile(path);
    QVERIFY2(!opened.error, qPrintable(opened.error ? opened.error->message : QString()));
    VERIFY_SAME(setupDifferences(opened.setup, setup));
    // The filter is the very one the setup was made from, so no stored record may be without its
    // control and the hash must agree.
    QCOMPARE(opened.missingControls, QStringList());
    QVERIFY(!opened.filterChanged);
    // Saved again unchanged, the file does not change: it diffs clean.
    QCOMPARE(setupFileBytes(opened.setup, mDir.path()), bytes);
}

void TestSetupFile::rangeDoublesComeBackExactly_data()
{
    QTest::addColumn<double>("value");
    // As a double it is 0.20000000298023224, which takes 17 digits to write down.
    QTest::newRow("0.2f, as the Slider page saves 0.2") << double(0.2f);
    // 0.30000000000000004, one of the doubles next to 0.3. Written with 15 digits it would
    // collapse to 0.3.
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2;
    QTest::newRow("one third") << 1.0 / 3.0;
    // About 4.9e-324. Its upper neighbour is twice as large, and a reader that flushed tiny
    // numbers would turn both into 0.
    QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min();
    // nextafter() goes towards plus infinity, so even here the neighbour is a finite number.
    QTest::newRow("most negative double") << -std::numeric_limits<double>::max();
    QTest::newRow("large with a fraction") << 123456789.12345679;
    QTest::newRow("tiny negative") << -1e-300;
}

void TestSetupFile::rangeDoublesComeBackExactly()
{
    QFETCH(double, value);
    // Neighbouring doubles as From and To: a writer that rounds at all makes
    // them equal or moves one of them.
    const double next = std::nextafter(value, std::numeric_limits<double>::infinity());
    BatchSetup setup = freshSetup(mFilterPath);
    // One Slider and one Angle, the two kinds of control in this filter whose ranges are doubles.
    for (const int index : {int(kAmount), int(kTurn)}) {
        ControlRecord& r = setup.records[index];
        r.active = 1;
        r.minValue = value;
        r.maxValue = next;
        r.startValue = next;
    }
    const QString path = mDir.filePath(QStringLiteral("doubles.kvbatch"));
    saveSetup(setup, path);

    // Read without opening. Most of these values lie far outside the controls' limits, and
    // openSetupFile(), which checks against the filter, would refuse them.
    const StoredSetup stored = readSetupFile(path);
    QVERIFY2(!stored.error, qPrintable(stored.error ? stored.error->message : QString()));
    // The two changed rows and no others. They carry the same three values, so the loop need not
    // know which is which.
    QCOMPARE(stored.setup.records.size(), size_t(2));
    for (const ControlRecord& r : stored.setup.records) {
        // Compared as Numbers with ==, since QCOMPARE on plain doubles allows a small relative
        // difference and would let neighbours pass as equal.
        QVERIFY2(r.minValue == Number(value), qPrintable(numberDump(r.minValue)));
        QVERIFY2(r.maxValue == Number(next), qPrintable(numberDump(r.maxValue)));
        QVERIFY2(r.startValue == Number(next), qPrintable(numberDump(r.startValue)));
    }
}

void TestSetupFile::onlyRecordsThatDifferFromAFreshLoadAreStored_data()
{
    QTest::addColumn<BatchSetup>("setup");
    QTest::addColumn<QStringList>("storedIds");
    const BatchSetup base = freshSetup(mFilterPath);

    // The IntSlider starts at its RangeMax of 50, not makeControlRecord's 1000.
    QTest::newRow("as loaded") << base << QStringList();
    BatchSetup setup = base;
    // Each block below starts again from base, so a row stores the records of its own change and
    // none of an earlier one.
    setup.records[kVariations].active = 0;
    QTest::newRow("Variations switched off") << setup << QStringList{kVariationsId};
    setup = base;
    // The row is not even active, yet its running value counts as a difference. Left out of the
    // file, it would be back at its starting value when opened.
    setup.records[kFlip].startValue = 1;
    QTest::newRow("only the running value moved") << setup << QStringList{"flip"};
    setup = base;
    // 1000 is what makeControlRecord() gives an IntSlider. A writer that compared with that, and
    // not with the fresh load's 50, would find no difference here and lose the change.
    setup.records[kCount].maxValue = 1000;
    QTest::newRow("int slider opened up past its RangeMax") << setup << QStringList{"count"};
    setup = base;
    // The later row is changed first, so that the expected order can come from the list and not
    // from the order of the edits.
    setup.records[kRaw].active = 1;
    setup.records[kAmount].popState = Sweep;
    QTest::newRow("two, kept in list order") << setup << QStringList{"amount", "raw"};
}

void TestSetupFile::onlyRecordsThatDifferFromAFreshLoadAreStored()
{
    QFETCH(BatchSetup, setup);
    QFETCH(QStringList, storedIds);
    // Looks into the JSON itself. Read back through the reader, a record left out and one stored
    // with default values would look the same.
    const QJsonObject root = QJsonDocument::fromJson(setupFileBytes(setup, mDir.path())).object();
    QStringList ids;
    for (const QJsonValue& record : root.value(QStringLiteral("records")).toArray())
        ids << record[QStringLiteral("id")].toString();
    QCOMPARE(ids, storedIds);
}

void TestSetupFile::missingKeysTakeTheDefaults()
{
    // The record has just an id and a type, and the file no filter, so whatever else is in the
    // result must come from defaults.
    const QString path = mDir.filePath(QStringLiteral("minimal.kvbatch"));
    writeTestFile(path,
                  R"({"format": "kvbatch-setup", "version": 1, "records": [{"id": "amount", "type": "Slider"}]})");
    const StoredSetup stored = readSetupFile(path);
    QVERIFY2(!stored.error, qPrintable(stored.error ? stored.error->message : QString()));
    BatchSetup expected;
    // A record's missing keys take what makeControlRecord() gives for its type, and the record has
    // no name.
    expected.records = {makeControlRecord(Slider, QStringLiteral("amount"))};
    // But for the sweep rule: a file without one was saved before there was one.
    expected.sweepRule = SweepRule::Strict;
    VERIFY_SAME(setupDifferences(stored.setup, expected));
}

// A hand-edited file may give a row the values of a mode it is not in;
// read, they would be lost when it is saved again, and the row would read
// back another than it was.
void TestSetupFile::anotherModesValuesAreNotRead_data()
{
    QTest::addColumn<QString>("record");
    // The list belongs to List and the steps to Grid. In Sweep neither may be taken up.
    QTest::newRow("a Sweep row with a list and steps")
        << R"({"id": "amount", "type": "Slider", "active": true, "mode": "Sweep", "list": "0.1 0.2", "steps": 5})";
    // The mode is Grid, yet a check box has its two states and no number of steps to choose.
    QTest::newRow("a check box's Grid with steps")
        << R"({"id": "flip", "type": "Checkbox", "active": true, "mode": "Grid", "steps": 9})";
}

void TestSetupFile::anotherModesValuesAreNotRead()
{
    QFETCH(QString, record);
    const QString path = mDir.filePath(QStringLiteral("edited.kvbatch"));
    writeTestFile(path, R"({"format": "kvbatch-setup", "version": 1, "records": [)" + record.toUtf8() + "]}");
    const StoredSetup stored = readSetupFile(path);
    QVERIFY2(!stored.error, qPrintable(stored.error ? stored.error->message : QString()));
    QCOMPARE(stored.setup.records.size(), size_t(1));
    const ControlRecord& read = stored.setup.records[0];
    QCOMPARE(read.listText, QString());
    // Compared with a fresh record's own value, so the test goes on working if that default is
    // changed.
    QCOMPARE(read.gridSteps, ControlRecord{}.gridSteps);
    // Saved and read a second time: the row must be the same after both readings. Had the first
    // kept the list or the steps, the writer would have left them out and the second would differ.
    const QString again = mDir.filePath(QStringLiteral("again.kvbatch"));
    writeTestFile(again, setupFileBytes(stored.setup, mDir.path()));
    const StoredSetup reread = readSetupFile(again);
    QVERIFY(!reread.error);
    VERIFY_SAME(recordDifferences(reread.setup.records, stored.setup.records));
}

void TestSetupFile::onlyListRowsStoreTheirValues()
{
    // A row keeps its list when it goes back to another mode, for the
    // editor to show again; its file says nothing of it, so a setup of the
    // modes before List is the file it always was.
    BatchSetup plain = freshSetup(mFilterPath);
    plain.records[kAmount].active = 1;
    plain.records[kAmount].popState = Sweep;
    plain.records[kCount].active = 1;
    // The same as plain but for list texts on rows that are not in List. Both files must have the
    // same bytes.
    BatchSetup leftOver = plain;
    leftOver.records[kAmount].listText = QStringLiteral("0.1, 0.2");
    leftOver.records[kCount].listText = QStringLiteral("4");
    const QByteArray bytes = setupFileBytes(plain, mDir.path());
    QCOMPARE(setupFileBytes(leftOver, mDir.path()), bytes);
    // Equal bytes alone would also result if both files carried an empty "list" key.
    QVERIFY(!bytes.contains("\"list\""));

    BatchSetup listed = plain;
    listed.records[kAmount].popState = List;
    listed.records[kAmount].listText = QStringLiteral("0.1, 0.2");
    const QJsonArray records = QJsonDocument::fromJson(setupFileBytes(listed, mDir.path()))
                                   .object()
                                   .value(QStringLiteral("records"))
                                   .toArray();
    // Just amount and count differ from a fresh load, so these are places 0 and 1 of the stored
    // records.
    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0][QStringLiteral("mode")].toString(), QStringLiteral("List"));
    QCOMPARE(records[0][QStringLiteral("list")].toString(), QStringLiteral("0.1, 0.2"));
    // The key has to be absent altogether, not present with an empty text.
    QVERIFY(records[1].toObject().value(QStringLiteral("list")).isUndefined());

    // Grid's steps likewise, and a check box's Grid has none.
    BatchSetup gridded = leftOver;
    // Amount is still in Sweep here, so its steps must leave no trace in the bytes.
    gridded.records[kAmount].gridSteps = 9;
    QCOMPARE(setupFileBytes(gridded, mDir.path()), bytes);
    gridded.records[kAmount].popState = Grid;
    gridded.records[kFlip].popState = Grid;
    // Set although a check box has no use for it, to show that the writer goes by the type of the
    // row and not by the mode alone.
    gridded.records[kFlip].gridSteps = 9;
    const QJsonArray grid = QJsonDocument::fromJson(setupFileBytes(gridded, mDir.path()))
                                .object()
                                .value(QStringLiteral("records"))
                                .toArray();
    QCOMPARE(grid[0][QStringLiteral("mode")].toString(), QStringLiteral("Grid"));
    QCOMPARE(grid[0][QStringLiteral("steps")].toInt(), 9);
    // Place 2 is flip. Turn stands before it in the filter's list but is as loaded and not stored.
    QCOMPARE(grid[2][QStringLiteral("mode")].toString(), QStringLiteral("Grid"));
    QVERIFY(grid[2].toObject().value(QStringLiteral("steps")).isUndefined());
}

void TestSetupFile::filterPathIsRelativeOnlyInsideTheSetupFolder_data()
{
    QTest::addColumn<QString>("filter");  // relative to the setup's folder
    QTest::addColumn<bool>("storedRelative");
    QTest::newRow("beside the setup") << "grain.kvxml" << true;
    QTest::newRow("below it") << "filters/film/grain.kvxml" << true;
    // The name begins with ".." but lies in the folder. Looking at the first two characters would
    // take it for a path that leads out.
    QTest::newRow("beside it, named with two leading dots") << "..grain.kvxml" << true;
    // Stored as an absolute path, since the filter lies outside the folder that holds the setup.
    QTest::newRow("in the folder above") << "../grain.kvxml" << false;
    QTest::newRow("in a sibling folder") << "../other/grain.kvxml" << false;
}

void TestSetupFile::filterPathIsRelativeOnlyInsideTheSetupFolder()
{
    QFETCH(QString, filter);
    QFETCH(bool, storedRelative);
    const QString setupFolder = mDir.filePath(QStringLiteral("setups"));
    // cleanPath() resolves ".." by the text alone, so setups/../grain.kvxml becomes grain.kvxml
    // one folder up and no such file has to exist.
    const QString absolute = QDir::cleanPath(setupFolder + u'/' + filter);
    BatchSetup setup;
    setup.filterPath = absolute;

    const QByteArray bytes = setupFileBytes(setup, setupFolder);
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    // Inside the folder the file holds the path just as the table gives it; outside, the absolute
    // path.
    QCOMPARE(root[QStringLiteral("filter")][QStringLiteral("path")].toString(), storedRelative ? filter : absolute);

    // Read back from any folder, the path points at the same file.
    const QString path = setupFolder + QStringLiteral("/paths.kvbatch");
    writeTestFile(path, bytes);
    // Reading is enough and needs no filter file, while opening the setup would fail on the
    // missing one.
    const StoredSetup stored = readSetupFile(path);
    QVERIFY2(!stored.error, qPrintable(stored.error ? stored.error->message : QString()));
    // A relative path is resolved against the folder of the setup file, not the working directory,
    // so both kinds come back as the absolute path.
    QCOMPARE(stored.setup.filterPath.value_or("(none)"), absolute);
}

// Each row is a file with a single fault, or one whose first fault is the one to be named, and the
// expected text is the middle part of the message. The place of a fault is written as a path such
// as records[0].from.
void TestSetupFile::badSetupIsRefusedWithOneProblem_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("what");
    const auto row = [](const char* name, const QByteArray& bytes, const QString& what) {
        QTest::newRow(name) << bytes << what;
    };
    // Short form for a single change; rows that need several call changedSetup() themselves.
    const auto changed = [this](const QString& path, const QJsonValue& value) { return changedSetup({{path, value}}); };

    row("not JSON", "{\n    \"format\": \"kvbatch-setup\",\n    \"version\": 1,\n    \"frames\": {\"count\": 5,}\n}\n",
        "it is not valid JSON: object is missing after a comma at line 4, column 28");
    row("empty file", "", "it is not valid JSON: illegal value at line 1, column 1");
    // Shared by three rows: a file that is valid JSON but no object, one with another format and
    // one with none get the same answer.
    const QString notSetup = QStringLiteral("it is not a kvbatch setup (it has no \"format\": \"kvbatch-setup\")");
    row("JSON, but an array", "[1, 2]", notSetup);
    row("another format", changed("format", "kvbatch-manifest"), notSetup);
    row("no format", changed("format", QJsonValue::Undefined), notSetup);
    row("unknown version", changed("version", 2), "its format version 2 is not known (this kvbatch reads version 1)");
    row("no version", changed("version", QJsonValue::Undefined), "it has no version");
    row("version as text", changed("version", "1"), "version must be a whole number");

    // JSON has no infinity and no NaN, and a number beyond a double is no
    // JSON number either: none of them gets as far as a range.
    const QByteArray slider =
        R"({"format": "kvbatch-setup", "version": 1, "records": [{"id": "amount", "type": "Slider", "from": )";
    // The text before the number is 97 characters long, so the number starts at column 98. 1e400
    // is read to its end before it proves too large, which gives column 103, and the minus sign in
    // the next row makes it 104. NaN already fails at its first letter, at 98.
    row("a number beyond a double", slider + "1e400}]}", "it is not valid JSON: illegal number at line 1, column 103");
    row("a negative number beyond a double", slider + "-1e400}]}",
        "it is not valid JSON: illegal number at line 1, column 104");
    row("NaN", slider + "NaN}]}", "it is not valid JSON: illegal number at line 1, column 98");
    row("Infinity", slider + "Infinity}]}", "it is not valid JSON: illegal number at line 1, column 98");
    row("-Infinity", slider + "-Infinity}]}", "it is not valid JSON: illegal number at line 1, column 99");

    row("frames not an object", changed("frames", 5), "frames must be an object");
    row("frame count as text", changed("frames/count", "10"), "frames.count must be a whole number");
    row("frame count with a fraction", changed("frames/count", 2.5), "frames.count must be a whole number");
    row("no frames", changed("frames/count", 0), "frames.count must be from 1 to 999");
    row("negative frame count", changed("frames/count", -5), "frames.count must be from 1 to 999");
    row("beyond suffix style 0", changed("frames/count", 1000), "frames.count must be from 1 to 999");
    // Without the style the same count would be refused against 999. The range depends on the
    // suffix style in the file.
    row("beyond suffix style 1", changedSetup({{"frames/suffixStyle", 1}, {"frames/count", 10000}}),
        "frames.count must be from 1 to 9999");
    row("beyond the letters", changedSetup({{"frames/suffixStyle", 2}, {"frames/count", 26}}),
        "frames.count must be from 1 to 25");
    // A whole number in the mathematical sense, but no 64-bit integer can hold it. It is refused
    // as a kind of number and not by the range.
    row("frame count far beyond 64 bits", changed("frames/count", 1e300), "frames.count must be a whole number");
    row("beyond six digits", changedSetup({{"frames/suffixStyle", 3}, {"frames/count", 1000000}}),
        "frames.count must be from 1 to 999999");
    row("unknown suffix style", changed("frames/suffixStyle", 4), "frames.suffixStyle must be from 0 to 3");
    row("prefix of 33 characters", changed("frames/prefix", QString(33, u'x')),
        "frames.prefix must be at most 32 characters");
    const QString outside =
        QStringLiteral("frames.prefix must not contain \"/\": the images must stay in the output folder");
    // The slash is what is refused. The round trip has a prefix with two dots and no slash, and
    // that one is accepted.
    row("prefix climbing out of the output folder", changed("frames/prefix", "../x"), outside);
    row("prefix at the root", changed("frames/prefix", "/tmp/x"), outside);
    row("prefix as a number", changed("frames/prefix", 7), "frames.prefix must be a string");
    row("prefix with a line break", changed("frames/prefix", "img\nrm"),
        "frames.prefix must not contain control characters (it holds U+000A)");
    row("prefix with a tab", changed("frames/prefix", "img\t"),
        "frames.prefix must not contain control characters (it holds U+0009)");
    // Built from a QChar, because a C string would end at the NUL and the prefix would be just
    // "img".
    row("prefix with a NUL", changed("frames/prefix", QString(QChar(0)) + "img"),
        "frames.prefix must not contain control characters (it holds U+0000)");
    // DEL is 127, above the printable characters, so a check for codes below 32 alone would miss
    // it.
    row("prefix with a DEL", changed("frames/prefix", "img\x7f"),
        "frames.prefix must not contain control characters (it holds U+007F)");
    row("prefix with an escape", changed("frames/prefix", "\x1b[31mimg"),
        "frames.prefix must not contain control characters (it holds U+001B)");
    // Its value, 512, would be fine. The text is refused for its six characters.
    row("width of 6 characters", changed("frames/width", "000512"), "frames.width must be at most 5 characters");
    // Five characters, so the length passes and the value is one too high.
    row("height beyond 65535", changed("frames/height", "65536"), "frames.height must be at most 65535");
    row("width as a number", changed("frames/width", 512), "frames.width must be a string");

    row("tool path as a number", changed("paths/tool", 1), "paths.tool must be a string or null");
    row("format index 4", changed("output/format", 4), "output.format must be from 0 to 3");
    row("format index -1", changed("output/format", -1), "output.format must be from 0 to 3");
    row("JPEG quality as a number", changed("output/jpeg/quality", 90), "output.jpeg.quality must be a string");
    // The check states are texts in the file, so a JSON true is refused although its meaning would
    // be plain.
    row("check state as a JSON truth value", changed("output/jpeg/fullPrecision", true),
        "output.jpeg.fullPrecision must be \"true\", \"false\" or \"unknown\"");
    row("check state not a state", changed("render/dither", "maybe"),
        "render.dither must be \"true\", \"false\" or \"unknown\"");
    row("PNG bit depth 12", changed("output/png/bitDepth", "12"), "output.png.bitDepth must be one of \"8\", \"16\"");
    row("PNG compression empty", changed("output/png/compression", ""),
        "output.png.compression must be one of \"None\", \"Fast\", \"Best\"");
    // 24 is a bit depth of TGA and not of TIF. Each format has a list of its own, and the 16
    // refused for TGA below is accepted for PNG.
    row("TIF bit depth 24", changed("output/tif/bitDepth", "24"),
        "output.tif.bitDepth must be one of \"8\", \"16\", \"32\"");
    row("TIF compression PIZ", changed("output/tif/compression", "PIZ"),
        "output.tif.compression must be one of \"None\", \"LZW\", \"ZIP\"");
    row("TGA bit depth 16", changed("output/tga/bitDepth", "16"), "output.tga.bitDepth must be one of \"24\", \"32\"");
    // The opposite of the check states: cleanup has two states and must be a JSON truth value, not
    // a text.
    row("cleanup as text", changed("after/cleanup", "true"), "after.cleanup must be true or false");

    row("records not an array", changed("records", "amount"), "records must be an array");
    row("record not an object", changed("records/1", 3), "records[1] must be an object");
    row("record without an id", changed("records/0/id", QJsonValue::Undefined), "records[0].id must be a string");
    row("record of an unknown type", changed("records/0/type", "Knob"),
        "records[0].type must be one of \"Slider\", \"IntSlider\", \"Angle\", \"Checkbox\", \"Variation\"");
    // Record 0 is the Slider amount, whose range may be any JSON number but no text.
    row("slider range as text", changed("records/0/from", "0.2"), "records[0].from must be a number");
    // Record 1 is the IntSlider count, whose numbers must be whole. 40.5 is refused and not
    // rounded.
    row("int slider range with a fraction", changed("records/1/to", 40.5), "records[1].to must be a whole number");
    // 2^32 cut to 32 bits would be 0, a value within the limits. The size has to be checked before
    // the number is narrowed.
    row("int slider running value beyond 32 bits", changed("records/1/running", 4294967296.0),
        "records[1].running must be from -2147483648 to 2147483647");
    row("active as a number", changed("records/0/active", 1), "records[0].active must be true or false");
    // What a Slider may be set to. The message depends on the type: a check box has no Spread, and
    // the Variations row has neither Spread nor Grid.
    const QString sliderModes = QStringLiteral("\"Random\", \"Sweep\", \"List\", \"Spread\" or \"Grid\"");
    row("Toggle is the Sweep of a checkbox", changed("records/0/mode", "Toggle"),
        "records[0].mode must be " + sliderModes);
    // Modes are stored by name. A number is refused even where it might match one, and the message
    // quotes it.
    row("mode as its number", changed("records/0/mode", 2),
        "records[0].mode 2 is not a mode this kvbatch knows: it must be " + sliderModes);
    row("a mode of a later kvbatch", changed("records/0/mode", 7),
        "records[0].mode 7 is not a mode this kvbatch knows: it must be " + sliderModes);
    row("parents not a list", changed("parents", "a"), "parents must be an array");
    // The first frame, 3, is good, so the message has to point at frames[1].
    row("a parent's frame below 0",
        changed("parents", QJsonArray{QJsonObject{{"manifest", "m.csv"}, {"frames", QJsonArray{3, -1}}}}),
        "parents[0].frames[1] must be from 0 to 2147483647");
    // Needs the mode as well: steps are not read in another mode, and the 0 would go unnoticed.
    row("Grid steps of none", changedSetup({{"records/0/mode", "Grid"}, {"records/0/steps", 0}}),
        "records[0].steps must be from 1 to 9999");
    row("mode in lower case", changed("records/0/mode", "list"), "records[0].mode must be " + sliderModes);
    // Turns record 0, the Slider amount, into the check box flip. The range goes along because
    // 0.25 to 0.75 is no range for a check box, and without it a row would be refused for that and
    // not for its own fault.
    const JsonChanges checkbox{{"records/0/type", "Checkbox"},
                               {"records/0/id", "flip"},
                               {"records/0/from", 0},
                               {"records/0/to", 1},
                               {"records/0/running", 0}};
    // The mode comes after the shared changes, and one added this way could also replace one of
    // them.
    row("a check box has no Spread", changedSetup(checkbox + JsonChanges{{"records/0/mode", "Spread"}}),
        "records[0].mode must be \"Random\", \"Sweep\", \"List\" or \"Grid\"");
    row("Variations in Grid",
        changedSetup({{"records/0/type", "Variation"},
                      {"records/0/id", kVariationsId},
                      {"records/0/from", 1},
                      {"records/0/to", 30000},
                      {"records/0/running", 1},
                      {"records/0/mode", "Grid"}}),
        "records[0].mode must be \"Random\", \"Sweep\" or \"List\"");
    // The running value is 0, the first place of the list. In the Grid row above it is 1, the
    // lowest variation number.
    row("Variations List of a fraction",
        changedSetup({{"records/0/type", "Variation"},
                      {"records/0/id", kVariationsId},
                      {"records/0/from", 1},
                      {"records/0/to", 30000},
                      {"records/0/running", 0},
                      {"records/0/mode", "List"},
                      {"records/0/list", "12 7.5"}}),
        "records[0].list must be numbers separated by commas: \"7.5\" is not a whole number");
    row("List values as a number", changedSetup({{"records/0/mode", "List"}, {"records/0/list", 0.5}}),
        "records[0].list must be a string");
    // The good setup has no "list" key, so switching the mode alone gives a List row without
    // values.
    row("List without values", changed("records/0/mode", "List"),
        "records[0].list must be numbers separated by commas: no values: type them separated by commas, such as "
        "\"0.1, 0.25, 0.5\"");
    row("List with a word", changedSetup({{"records/0/mode", "List"}, {"records/0/list", "0.1, half"}}),
        "records[0].list must be numbers separated by commas: \"half\" is not a number");
    row("check box List with a 2",
        changedSetup(checkbox + JsonChanges{{"records/0/mode", "List"}, {"records/0/list", "1 2"}}),
        "records[0].list must be numbers separated by commas: \"2\" is neither 0 (off) nor 1 (on)");
    // An infinity spelled out is treated like any other word.
    row("List with infinity", changedSetup({{"records/0/mode", "List"}, {"records/0/list", "0.1, inf"}}),
        "records[0].list must be numbers separated by commas: \"inf\" is not a number");
    // 0.9 is above the good setup's To of 0.75, though both lie within the slider's limits.
    row("slider range upside down", changed("records/0/from", 0.9), "records[0].from must be below records[0].to");
    // Equal ends, 40 and 40, are refused too: From has to be strictly below To.
    row("int slider range empty", changed("records/1/from", 40), "records[1].from must be below records[1].to");

    // What the range editors would not take: refused, named as the
    // parameter list names the row, with the control's limits. An
    // IntSlider's limit is the RangeMax of the filter as it is now.
    row("slider From below 0", changed("records/0/from", -0.5),
        "Amount: From -0.5 is outside the control's limits 0 to 1");
    // The good setup's From of 0.25 stays, so the range is the right way round and To is all that
    // is wrong.
    row("slider To beyond 1", changed("records/0/to", 7), "Amount: To 7 is outside the control's limits 0 to 1");
    row("slider running value beyond 1", changed("records/0/running", 1.5),
        "Amount: running value 1.5 is outside the control's limits 0 to 1");
    // The next double after 1. The message has to write it with all its digits, or it would claim
    // that 1 is outside 0 to 1.
    row("slider running value a hair beyond 1", changed("records/0/running", std::nextafter(1.0, 2.0)),
        "Amount: running value 1.0000000000000002 is outside the control's limits 0 to 1");
    // The file calls the control "Old name", but the message uses the name in the filter, which is
    // what the parameter list shows.
    row("a row named by the filter, not by the file",
        changedSetup({{"records/0/name", "Old name"}, {"records/0/to", 2}}),
        "Amount: To 2 is outside the control's limits 0 to 1");
    row("a nameless row",
        changedSetup({{"records/0/id", "raw"}, {"records/0/name", QJsonValue::Undefined}, {"records/0/to", 2}}),
        "<raw>: To 2 is outside the control's limits 0 to 1");
    // 51 would be fine for an IntSlider without a RangeMax. The 50 comes from the filter.
    row("int slider To beyond its RangeMax", changed("records/1/to", 51),
        "Grain size: To 51 is outside the control's limits 0 to 50");
    row("int slider From below 0", changed("records/1/from", -1),
        "Grain size: From -1 is outside the control's limits 0 to 50");
    // To, 370.25, is outside as well, but one problem is reported and From comes first.
    row("angle over more than a turn",
        changedSetup({{"records/0/type", "Angle"},
                      {"records/0/id", "turn"},
                      {"records/0/from", -90.5},
                      {"records/0/to", 370.25}}),
        "Turn: From -90.5 is outside the control's limits 0 to 360");
    row("Variations beyond 30000",
        changedSetup({{"records/0/type", "Variation"},
                      {"records/0/id", kVariationsId},
                      {"records/0/from", 1},
                      {"records/0/to", 30001},
                      {"records/0/running", 1}}),
        "Variations: To 30001 is outside the control's limits 1 to 30000");
    row("check box running value 7", changedSetup(checkbox + JsonChanges{{"records/0/running", 7}}),
        "Flip: running value 7 is outside the control's limits 0 to 1");
    // 0.5 is within the limits, so each value of the list has to be checked and the one at fault
    // named.
    row("List value beyond 1", changedSetup({{"records/0/mode", "List"}, {"records/0/list", "0.5, 1.5"}}),
        "Amount: List value 1.5 is outside the control's limits 0 to 1");
    row("int slider List value beyond its RangeMax",
        changedSetup({{"records/1/mode", "List"}, {"records/1/list", "3 60"}, {"records/1/running", 0}}),
        "Grain size: List value 60 is outside the control's limits 0 to 50");
    // Two values have the places 0 and 1, so 2 is one past the end.
    row("List place past its last value",
        changedSetup({{"records/0/mode", "List"}, {"records/0/list", "0.1 0.2"}, {"records/0/running", 2}}),
        "Amount: running value 2 is not one of the list's places 0 to 1");
    // A Slider's running value may be a fraction, and 0.5 is even within its limits, but in List
    // it has to be a place.
    row("List place between two",
        changedSetup({{"records/0/mode", "List"}, {"records/0/list", "0.1 0.2"}, {"records/0/running", 0.5}}),
        "Amount: running value 0.5 is not one of the list's places 0 to 1");

    // 1 and 2 are the rules known, and a new setup writes 2. The key may be missing, but a value
    // it does have must be one of these.
    row("sweep rule 3", changed("sweepRule", 3), "sweepRule must be from 1 to 2");
    row("sweep rule 0", changed("sweepRule", 0), "sweepRule must be from 1 to 2");
    row("sweep rule as text", changed("sweepRule", "2"), "sweepRule must be a whole number");

    // 4294967295, the highest 32-bit number, is accepted in the round trip, and this is the one
    // after it.
    row("seed beyond 32 bits", changed("random/seed", 4294967296.0), "random.seed must be from 0 to 4294967295");
    row("negative fixed seed", changed("random/fixedSeed", -1), "random.fixedSeed must be from 0 to 4294967295");
    // The upper end is 2^63 - 1, the highest signed 64-bit number, so the draws have far more room
    // than the seed.
    row("negative draws", changed("random/draws", -1), "random.draws must be from 0 to 9223372036854775807");

    row("render on an unknown scheduler", changed("cluster/renderOn", "pbs"),
        "cluster.renderOn must be one of \"local\", \"slurm\"");
    row("no frames per task", changed("cluster/framesPerTask", 0), "cluster.framesPerTask must be from 1 to 100000");
    // 0 is accepted for tasks at once, unlike the frames per task above, which start at 1.
    row("negative tasks at once", changed("cluster/maxRunning", -1), "cluster.maxRunning must be from 0 to 100000");
    row("CPUs beyond the limit", changed("cluster/cpusPerTask", 1025), "cluster.cpusPerTask must be from 1 to 1024");
    row("none at once", changed("cluster/jobs", 0), "cluster.jobs must be from 1 to 1024");
    row("more at once than the limit", changed("cluster/jobs", 1025), "cluster.jobs must be from 1 to 1024");
    row("partition as a number", changed("cluster/partition", 3), "cluster.partition must be a string");
    row("extra arguments over two lines", changed("cluster/extraArguments", "--nice=1\n--exclusive"),
        "cluster.extraArguments must be one line");

    // -1 stands for no preset, so -2 is the first number without a meaning.
    row("preset below none", changed("filter/preset", -2), "filter.preset must be from -1 to 2147483647");
    // Presets count from 0 and kFilter has two, so 1 is the last and 2 one too many. This cannot
    // be known before the filter has been loaded.
    row("preset the filter does not have", changed("filter/preset", 2),
        QStringLiteral("it chooses \"Preset 2\", which the filter \"%1\" does not have (it has 2 presets)")
            .arg(mFilterPath));
    // "gone.kvxml" is relative, and the message shows the full path it was resolved to, in the
    // folder of the setup.
    row("missing filter", changed("filter/path", "gone.kvxml"),
        QStringLiteral("the filter \"%1\" does not exist").arg(mDir.filePath(QStringLiteral("gone.kvxml"))));
}

void TestSetupFile::badSetupIsRefusedWithOneProblem()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, what);
    const QString path = mDir.filePath(QStringLiteral("bad.kvbatch"));
    writeTestFile(path, bytes);

    // Opened, not just read, because limits and presets are checked against the filter and that
    // happens here.
    const OpenedSetup opened = openSetupFile(path);
    QVERIFY(opened.error);
    QCOMPARE(opened.error->title, QStringLiteral("Error:"));
    // Both texts go in with one arg() call, so a percent sign in one of them is not taken for a
    // place.
    QCOMPARE(opened.error->message, QStringLiteral("Could not open the setup file \"%1\": %2.").arg(path, what));
    QCOMPARE(opened.missingControls, QStringList());
    // A refused setup hands over no records, not even those read before the fault was met.
    QVERIFY(opened.setup.records.empty());
}

void TestSetupFile::unreadableSetupIsRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("what");
    QTest::newRow("no such file") << "none.kvbatch"
                                  << "No such file or directory";
    QTest::newRow("a folder") << "folder.kvbatch"
                              << "it is not a file";
    // Opening a pipe for reading waits until someone writes to it. The kind of file has to be
    // checked first, or the test would hang here.
    QTest::newRow("a pipe no one writes to") << "pipe.kvbatch"
                                             << "it is not a file";
}

void TestSetupFile::unreadableSetupIsRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, what);
    // This runs for each row of the table. mkpath() also succeeds when the folder is already
    // there.
    QVERIFY(QDir(mDir.path()).mkpath(QStringLiteral("folder.kvbatch")));
    const QString pipe = mDir.filePath(QStringLiteral("pipe.kvbatch"));
    // mkfifo() fails if the name is taken, so from the second row on the pipe of the first is
    // used.
    QVERIFY(QFileInfo::exists(pipe) || mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);

    const QString path = mDir.filePath(name);
    const StoredSetup stored = readSetupFile(path);
    QVERIFY(stored.error);
    QCOMPARE(stored.error->title, QStringLiteral("Error:"));
    QCOMPARE(stored.error->message, QStringLiteral("Could not open the setup file \"%1\": %2.").arg(path, what));
}

void TestSetupFile::filterThatFailsToLoadGivesTheLoadersAlert()
{
    const QString notXml = mDir.filePath(QStringLiteral("not xml.kvxml"));
    // Well formed up to its end, but neither element is closed, so the parser has to fail.
    writeTestFile(notXml, "<Filter><Components>");
    const QString path = mDir.filePath(QStringLiteral("broken filter.kvbatch"));
    // The path is absolute and used as it is. The rest of the setup is good, so the filter is all
    // that can fail.
    writeTestFile(path, changedSetup({{"filter/path", notXml}}));

    const OpenedSetup opened = openSetupFile(path);
    // The same filter loaded directly gives the alert to compare with: it must arrive as it is,
    // without "Could not open the setup file" around it.
    const LoadedFilter loaded = loadFilter(notXml);
    QVERIFY(loaded.error);
    QVERIFY(opened.error);
    QCOMPARE(opened.error->title, loaded.error->title);
    QCOMPARE(opened.error->message, loaded.error->message);
    // Pins down the kind of error. The comparison above would also hold if both had failed for
    // another reason, such as a missing file.
    QVERIFY(opened.error->message.startsWith(QStringLiteral("XML doc parse error:")));
}

void TestSetupFile::changedFilterKeepsWhatStillMatches()
{
    // A filter of its own in a subfolder, because it is overwritten below and the other tests rely
    // on mFilterPath staying as it is.
    const QString filterPath = mDir.filePath(QStringLiteral("changing/filter.kvxml"));
    writeTestFile(filterPath, kFilter);
    BatchSetup setup = freshSetup(filterPath);
    setup.frameCount = 42;
    ControlRecord& amount = setup.records[kAmount];
    amount.active = 1;
    amount.popState = Sweep;
    amount.minValue = double(0.25f);
    amount.maxValue = double(0.75f);
    amount.startValue = 0.5;
    // Made to differ from a fresh load, so that they are stored and can be missed once the filter
    // has changed.
    for (const int index : {int(kCount), int(kTurn), int(kRaw)})
        setup.records[index].active = 1;
    // Beyond its limits, but its control is gone: it reaches no run file.
    setup.records[kRaw].maxValue = 5.0;
    // Not active, yet its mode has to be carried over as well.
    setup.records[kFlip].popState = Sweep;
    setup.records[kVariations].active = 0;
    const QString path = mDir.filePath(QStringLiteral("changing/setup.kvbatch"));
    // Saved while the old filter is in place: the setup carries that filter's hash, and the new
    // text is written under the same name afterwards.
    saveSetup(setup, path);

    writeTestFile(filterPath, kEditedFilter);
    const OpenedSetup opened = openSetupFile(path);
    QVERIFY2(!opened.error, qPrintable(opened.error ? opened.error->message : QString()));
    // Count is still there by its id but is now a Slider, so its IntSlider settings fit no
    // control. Amount is not listed although it was renamed, since the name plays no part in the
    // match. Raw has no name and is shown by its id.
    QCOMPARE(opened.missingControls, QStringList({"[IntSlider] Grain size", "[Angle] Turn", "[Slider] <raw>"}));
    QVERIFY(opened.filterChanged);

    // The controls of the filter as it is now, each with its stored settings
    // where the id and type still match, and with the filter's own names.
    const LoadedFilter edited = loadFilter(filterPath);
    // The opened setup carries the hash of the filter as it is now and not the one from the file,
    // so once saved it no longer counts as changed.
    QCOMPARE(opened.setup.filterHash, edited.hash);
    QVERIFY(opened.setup.filter);
    std::vector<ControlRecord> expected = *edited.controls;  // glow, amount, count, flip, Variations
    QCOMPARE(expected.size(), size_t(5));
    // Amount has moved from place 0 to place 1 and brings its settings along. Glow is new, and
    // count has another type, so places 0 and 2 stay as loaded.
    expected[1].active = 1;
    expected[1].popState = Sweep;
    expected[1].minValue = double(0.25f);
    expected[1].maxValue = double(0.75f);
    expected[1].startValue = 0.5;
    expected[3].popState = Sweep;
    expected[4].active = 0;
    VERIFY_SAME(recordDifferences(opened.setup.records, expected));
    QCOMPARE(opened.setup.frameCount, 42);

    // A setup without a hash cannot tell whether its filter changed.
    writeTestFile(path, [&] {
        // Runs before writeTestFile() is called, so the old file is read in full before the new
        // one replaces it.
        QJsonObject root = QJsonDocument::fromJson(readTestFile(path)).object();
        // A copy of the inner object. Removing the hash has no effect on root until the copy is
        // put back.
        QJsonObject filter = root[QStringLiteral("filter")].toObject();
        filter.remove(QStringLiteral("hash"));
        root[QStringLiteral("filter")] = filter;
        return QJsonDocument(root).toJson();
    }());
    const OpenedSetup withoutHash = openSetupFile(path);
    QVERIFY(!withoutHash.error);
    // The filter still differs from the one the setup was saved with, but with nothing to compare
    // no change may be claimed.
    QVERIFY(!withoutHash.filterChanged);
}

void TestSetupFile::setupKeepsTheSweepRuleItWasSavedUnder()
{
    // A new setup says it sweeps onto To.
    const QJsonObject fresh = QJsonDocument::fromJson(setupFileBytes(freshSetup(mFilterPath), mDir.path())).object();
    QCOMPARE(fresh.value(QStringLiteral("sweepRule")), QJsonValue(2));

    // A setup kept beside a batch made before there was a rule says nothing
    // of one: it opens under the old rule and, saved again, is the same file.
    const QString folder = fixturePath(QStringLiteral("batch/before_sweep_rule"));
    const QString path = QDir(folder).filePath(QStringLiteral("kvbatch_manifest.kvbatch"));
    const QByteArray bytes = readTestFile(path);
    // Looks after the fixture: had someone saved it again with the key, the checks below would no
    // longer test a file without one.
    QVERIFY(!bytes.contains("sweepRule"));
    const OpenedSetup opened = openSetupFile(path);
    QVERIFY2(!opened.error, qPrintable(opened.error ? opened.error->message : QString()));
    QVERIFY(opened.setup.sweepRule == SweepRule::Strict);
    // The folder has to be the one the file lies in, because it decides how the filter path is
    // written.
    QCOMPARE(setupFileBytes(opened.setup, folder), bytes);
}

void TestSetupFile::storedRecordsMatchTheNthOfTheirIdAndType()
{
    // All rows in this test have the id "a", so the type and the order are what is left to tell
    // them apart.
    const auto slider = [](double from, std::optional<QString> name = std::nullopt) {
        ControlRecord r = makeControlRecord(Slider, QStringLiteral("a"));
        r.minValue = from;
        r.controlName = std::move(name);
        return r;
    };
    ControlRecord intSlider = makeControlRecord(IntSlider, QStringLiteral("a"));
    // The IntSlider between the two sliders must not be counted when the second Slider is looked
    // for.
    std::vector<ControlRecord> loaded{slider(0, QStringLiteral("First")), intSlider, slider(0)};

    ControlRecord storedInt = intSlider;
    storedInt.active = 1;
    storedInt.minValue = 7;
    std::vector<ControlRecord> stored{slider(0.1), storedInt, slider(0.2), slider(0.3, QStringLiteral("Third"))};
    // Loaded rows start inactive here, so being active below shows that a stored row has reached
    // them.
    for (ControlRecord& r : stored)
        r.active = 1;

    const QStringList missing = applyStoredRecords(loaded, stored);
    // The first stored Slider goes to place 0, the IntSlider to place 1 and the second Slider to
    // place 2. The third finds none left and is reported under its own name.
    QCOMPARE(missing, QStringList{"[Slider] Third"});
    QVERIFY(loaded[0].isActive() && loaded[0].minValue == Number(0.1));
    // The stored row has no name. The loaded one keeps its own and is not blanked.
    QCOMPARE(loaded[0].controlName.value_or("(none)"), QStringLiteral("First"));
    QVERIFY(loaded[1].isActive() && loaded[1].minValue == Number(7));
    QVERIFY(loaded[2].isActive() && loaded[2].minValue == Number(0.2));
}

void TestSetupFile::fileHashIsTheBlake2bOfTheBytes()
{
    const QString abc = mDir.filePath(QStringLiteral("abc.txt"));
    writeTestFile(abc, "abc");
    // The text names the algorithm ahead of 64 hex digits, which are 256 bits. Setups already
    // saved hold hashes of this form, so changing it would make their filters look changed.
    QCOMPARE(fileHash(abc), QStringLiteral("blake2b:bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319"));
    // The same hash the loader records, so a setup can tell its filter changed.
    QCOMPARE(fileHash(mFilterPath), loadFilter(mFilterPath).hash);
    // What cannot be read as a file, here a missing one and a folder, gives an empty hash and not
    // the hash of no bytes.
    QCOMPARE(fileHash(mDir.filePath(QStringLiteral("no such file"))), QString());
    QCOMPARE(fileHash(mDir.path()), QString());
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestSetupFile)
#include "test_setup_file.moc"
