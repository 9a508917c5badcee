// The window as a batch setup: each batch widget lands in its own field of
// the setup and from there in its own element of the files, the window's
// bytes are the core's bytes, and a setup put back into a window reads out
// the same again.

#include "core/batch/batch_writer.h"
#include "core/batch/format_titles.h"
#include "core/batch/setup_file.h"
#include "core/platform/xml_document.h"
#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/main_window/main_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QRadioButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <functional>

namespace {

// The path is relative to the fixture folder and goes through fixturePath when a window starts.
// The filter has at least three presets and exactly five records, which
// goldenFilesThroughTheWindow checks before it indexes them.
const QString kFilter = QStringLiteral("batch/three_presets.kvxml");

// Draws that do not depend on the process: the same for every batch.
RandomGenerator fixedDraws()
{
    // The state sits behind a shared pointer, so copies of the returned generator draw from one
    // sequence instead of each repeating it. A new call of fixedDraws starts again at 0.
    auto draws = std::make_shared<long>(0);
    // From state 0 the first draw is 12345 and the second 1406932606. The state stays below 2^31,
    // so the product stays below 2^62 and fits a 64-bit long.
    return [draws] {
        *draws = (*draws * 1103515245 + 12345) % 2147483648L;
        return *draws;
    };
}

// A window started with the three-preset filter and an output folder.
std::unique_ptr<MainWindow> startWindow(RecordingDesktop& desktop, const QString& out)
{
    // The settings are cleared and filled before the window is made and loaded, because the output
    // folder and the filter reach it through them. Each call wipes what an earlier one stored, so
    // a second window in the same test starts from the same state as the first.
    resetSettings();
    QSettings settings;
    settings.setValue("OUTPATH", out);
    settings.setValue("FILTERPATH", fixturePath(kFilter));
    settings.sync();
    auto c = std::make_unique<MainWindow>(desktop);
    c->loadWindow();
    return c;
}

// Maps each file name in the folder to its bytes, with the folder's own path replaced by @OUT@.
// Batches written to different folders can then be compared byte for byte. Subfolders are not
// entered.
QMap<QString, QByteArray> filesIn(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        files.insert(name, readTestFile(QDir(folder).filePath(name)).replace(QFile::encodeName(folder), "@OUT@"));
    return files;
}

// Writes `setup` into `folder` with the fixed draws.
BatchFiles writeInto(BatchSetup setup, const QString& folder)
{
    // The setup is taken by value, so pointing it at another folder leaves the caller's setup as
    // it was. That lets one test write several setups side by side and still compare them.
    QDir().mkpath(folder);
    setup.outputFolder = folder;
    // A new generator for each batch: two equal setups get the same draws in the same order, so a
    // difference between their files comes from the setups.
    return writeBatch(setup, fixedDraws());
}

// Gives the value of the first attribute the XPath matches in document order, or the element's
// name if it matches an element. Failures come back as bracketed text rather than as an empty
// string, so the comparison in the test prints what went wrong.
QString valueAt(const QString& controlFile, const char* xpath)
{
    // The parsed document is kept in a local because the XPath result is only a handle into it and
    // must not outlive it.
    const auto document = parseXml(readTestFile(controlFile)).document;
    if (!document)
        return QStringLiteral("<no control file>");
    const pugi::xpath_node found = document->select_node(xpath);
    if (!found)
        return QStringLiteral("<no %1>").arg(QLatin1String(xpath));
    // For a path ending in an element the attribute handle is empty, and the node's name shows
    // that the element was found.
    return found.attribute() ? xmlText(found.attribute().value()) : xmlText(found.node().name());
}

void check(QCheckBox* box, bool on)
{
    box->setChecked(on);
}

// One batch widget set to a value other than the layout's, the same change
// made to a setup, and where the control file shows it (empty: it shows in
// the setup only).
struct FieldCase {
    // Names the data row, so it is what a failing run prints and what selects a single case on the
    // command line.
    const char* name;
    // Changes the live window. inSetup must make exactly the same change to a setup, as the two
    // results are compared whole.
    std::function<void(MainWindow&)> inWindow;
    std::function<void(BatchSetup&)> inSetup;
    // XPath counts from 1 while the run files count from 0, so with three frames Task[3] names
    // bth-run-2.kvxml. A path that matches every task, such as /Tasks/Task/Image/@width, is read
    // from the first one.
    const char* xpath;
    // The text expected at xpath, with @OUT@ standing for the output folder the test writes to.
    const char* value;
};

// One table feeds both data-driven tests, which pick a case by its index. A new row must set a
// value that differs from what startWindow shows, or eachWidgetLandsInItsField reports that the
// widget did not reach the setup.
const std::vector<FieldCase>& fieldCases()
{
    using C = MainWindow;
    using S = BatchSetup;
    // Built on the first call and kept until the program ends, so the references the tests hold
    // into it stay valid.
    static const std::vector<FieldCase> cases = {
        {"multithreading off", [](C& c) { check(child<QCheckBox>(c, "mRO_MultiThread"), false); },
         [](S& s) { s.render.multithreading = CheckOff; },
         "/Tasks/GlobalSettings/RenderingOptions/UseMultithreading/@value", "false"},
        {"dither off", [](C& c) { check(child<QCheckBox>(c, "mRO_Dither"), false); },
         [](S& s) { s.render.dither = CheckOff; }, "/Tasks/GlobalSettings/RenderingOptions/Dither/@value", "false"},
        {"progressive mixed",
         [](C& c) {
             // The third state, neither on nor off, has to survive as its own value: CheckMixed in
             // the setup and "unknown" in the control file, not true or false.
             child<QCheckBox>(c, "mRO_Progressive")->setTristate(true);
             child<QCheckBox>(c, "mRO_Progressive")->setCheckState(Qt::PartiallyChecked);
         },
         [](S& s) { s.render.progressive = CheckMixed; }, "/Tasks/GlobalSettings/RenderingOptions/Progressive/@value",
         "unknown"},
        {"anti-alias off", [](C& c) { check(child<QCheckBox>(c, "mRO_AntiAlias"), false); },
         [](S& s) { s.render.antiAlias = CheckOff; },
         "/Tasks/GlobalSettings/RenderingOptions/AntiAliasBitmapComponentSources/@value", "false"},
        {"normal maps flipped", [](C& c) { check(child<QCheckBox>(c, "mRO_NormalFlip"), true); },
         [](S& s) { s.render.normalMapFlipY = CheckOn; },
         "/Tasks/GlobalSettings/RenderingOptions/NormalMapFlipY/@value", "true"},
        {"JPEG quality", [](C& c) { child<QLineEdit>(c, "mJPEG_QualityField")->setText("75"); },
         [](S& s) { s.format.jpegQuality = "75"; }, "/Tasks/GlobalSettings/BitmapFormatOptions/JPG/Quality/@value",
         "75"},
        {"JPEG full precision", [](C& c) { check(child<QCheckBox>(c, "mJPEG_FullPrecision"), true); },
         [](S& s) { s.format.jpegFullPrecision = CheckOn; },
         "/Tasks/GlobalSettings/BitmapFormatOptions/JPG/FullPrecision/@value", "true"},
        {"PNG 16 bits", [](C& c) { child<QRadioButton>(c, "pngDepth1")->setChecked(true); },
         [](S& s) { s.format.pngBitDepth = "16"; }, "/Tasks/GlobalSettings/BitmapFormatOptions/PNG/BitDepth/@value",
         "16"},
        {"PNG transparency", [](C& c) { check(child<QCheckBox>(c, "mPNG_TransparencyCheckbox"), true); },
         [](S& s) { s.format.pngTransparency = CheckOn; },
         "/Tasks/GlobalSettings/BitmapFormatOptions/PNG/IncludeTransparency/@value", "true"},
        {"PNG fast", [](C& c) { child<QRadioButton>(c, "pngCompression1")->setChecked(true); },
         [](S& s) { s.format.pngCompression = "Fast"; },
         "/Tasks/GlobalSettings/BitmapFormatOptions/PNG/ImageCompression/@value", "Fast"},
        {"TIF 32 bits", [](C& c) { child<QRadioButton>(c, "tiffDepth2")->setChecked(true); },
         [](S& s) { s.format.tifBitDepth = "32"; }, "/Tasks/GlobalSettings/BitmapFormatOptions/TIF/BitDepth/@value",
         "32"},
        {"TIF transparency", [](C& c) { check(child<QCheckBox>(c, "mTIFF_TransparencyCheckbox"), true); },
         [](S& s) { s.format.tifTransparency = CheckOn; },
         "/Tasks/GlobalSettings/BitmapFormatOptions/TIF/IncludeTransparency/@value", "true"},
        {"TIF floating point", [](C& c) { check(child<QCheckBox>(c, "mTIFF_FloatFormatCheckbox"), true); },
         [](S& s) { s.format.tifFloatFormat = CheckOn; },
         "/Tasks/GlobalSettings/BitmapFormatOptions/TIF/FloatFormat/@value", "true"},
        {"TIF ZIP", [](C& c) { child<QRadioButton>(c, "tiffCompression2")->setChecked(true); },
         [](S& s) { s.format.tifCompression = "ZIP"; },
         "/Tasks/GlobalSettings/BitmapFormatOptions/TIF/ImageCompression/@value", "ZIP"},
        {"TGA 32 bits", [](C& c) { child<QRadioButton>(c, "tgaDepth1")->setChecked(true); },
         [](S& s) { s.format.tgaBitDepth = "32"; }, "/Tasks/GlobalSettings/BitmapFormatOptions/TGA/BitDepth/@value",
         "32"},
        {"TGA transparency", [](C& c) { check(child<QCheckBox>(c, "mTGA_TransparencyCheckbox"), true); },
         [](S& s) { s.format.tgaTransparency = CheckOn; },
         "/Tasks/GlobalSettings/BitmapFormatOptions/TGA/IncludeTransparency/@value", "true"},
        {"TGA rows flipped", [](C& c) { check(child<QCheckBox>(c, "mTGA_FlipOrderCheckbox"), true); },
         [](S& s) { s.format.tgaFlipRowOrder = CheckOn; },
         "/Tasks/GlobalSettings/BitmapFormatOptions/TGA/FlipRowOrder/@value", "true"},
        {"format TIF", [](C& c) { child<QComboBox>(c, "mFileTypePopup")->setCurrentIndex(2); },
         [](S& s) { s.format.formatIndex = 2; }, "/Tasks/GlobalSettings/BitmapFormatOptions/DefaultFormat/@value",
         "TIF"},
        {"width", [](C& c) { child<QLineEdit>(c, "mWidthField")->setText("320"); }, [](S& s) { s.width = "320"; },
         "/Tasks/Task/Image/@width", "320"},
        {"height", [](C& c) { child<QLineEdit>(c, "mHeightField")->setText("200"); }, [](S& s) { s.height = "200"; },
         "/Tasks/Task/Image/@height", "200"},
        {"prefix", [](C& c) { child<QLineEdit>(c, "mFileNamePrefixField")->setText("shot"); },
         [](S& s) { s.prefix = "shot"; }, "/Tasks/Task/Result/@path", "@OUT@/shot-1.jpg"},
        {"padded numbers",
         [](C& c) {
             // The handler is called by hand after the index is set, so the row does not depend on
             // which signal of the pop-up it is connected to. Style 1 pads the number to four
             // digits: img-0001.jpg.
             child<QComboBox>(c, "mFileNameSuffixPopup")->setCurrentIndex(1);
             c.options().suffixStyleChanged();
         },
         [](S& s) { s.suffixStyle = 1; }, "/Tasks/Task/Result/@path", "@OUT@/img-0001.jpg"},
        {"frame count", [](C& c) { child<QLineEdit>(c, "mFrameCountField")->setText("3"); },
         [](S& s) { s.frameCount = 3; }, "/Tasks/Task[3]/Filter/@value", "@OUT@/bth-run-2.kvxml"},
        {"input image", [](C& c) { c.paths().setImagePath("/in/put.png"); }, [](S& s) { s.inputImage = "/in/put.png"; },
         "/Tasks/Task/Image/@value", "/in/put.png"},
        {"second preset", [](C& c) { child<QComboBox>(c, "mPresetsPopup")->setCurrentIndex(1); },
         [](S& s) { s.presetIndex = 1; }, "", ""},
        {"a record in Sweep",
         [](C& c) {
             // Written straight into the session's records, which setupFromWindow reads, without
             // going through the table. A record takes part in the sweep by two fields, so both
             // are set here and in the setup.
             c.filterSession().records()[0].active = 1;
             c.filterSession().records()[0].popState = Sweep;
         },
         [](S& s) {
             s.records[0].active = 1;
             s.records[0].popState = Sweep;
         },
         "", ""},
        {"cleanup off", [](C& c) { check(child<QCheckBox>(c, "mOS_Cleanup"), false); }, [](S& s) { s.cleanup = false; },
         "", ""},
        {"log file off", [](C& c) { check(child<QCheckBox>(c, "mOS_Logfile"), false); },
         [](S& s) { s.logFile = false; }, "", ""},
        {"manifest off", [](C& c) { check(child<QCheckBox>(c, "mOS_Manifest"), false); },
         [](S& s) { s.manifest = false; }, "", ""},
        {"fixed seed",
         [](C& c) {
             // The mode is switched and its handler run before the seed is typed, so the text goes
             // into the field as the new mode leaves it.
             child<QComboBox>(c, "mSeedModePopup")->setCurrentIndex(OptionsPanel::kFixedSeed);
             c.options().seedModeChanged();
             child<QLineEdit>(c, "mSeedField")->setText("42");
         },
         [](S& s) {
             // A fixed seed shows in two places of the setup: the seed itself, and a random state
             // that starts from it with no draws made, {42, 0}.
             s.fixedSeed = 42;
             s.random = {42, 0};
         },
         "", ""},
    };
    return cases;
}

}  // namespace

// QTest runs the private slots as tests and calls a slot ending in _data first to fill the rows of
// the test it is named after. Each test builds its own window and folder, so none relies on
// another having run.
class TestWindowSetup : public QObject {
    Q_OBJECT
private slots:
    void eachWidgetLandsInItsField_data();
    void eachWidgetLandsInItsField();
    // The same rows again, so a case added to fieldCases is checked through the round trips too.
    void roundTrips_data() { eachWidgetLandsInItsField_data(); }
    void roundTrips();
    void goldenFilesThroughTheWindow();
    void startContinuesFromTheRunningValues();
    void openedSetupKeepsItsSweepRule();
    void layoutOffersTheTitlesSetupsAccept();
    void matrixTitle_data();
    void matrixTitle();
};

void TestWindowSetup::eachWidgetLandsInItsField_data()
{
    QTest::addColumn<int>("row");
    // The column carries the index instead of the case itself, which holds functions. The test
    // looks the case up again in the same table, so the order within one run is all that matters.
    for (size_t i = 0; i < fieldCases().size(); ++i)
        QTest::newRow(fieldCases()[i].name) << int(i);
}

void TestWindowSetup::eachWidgetLandsInItsField()
{
    QFETCH(int, row);
    const FieldCase& field = fieldCases()[size_t(row)];
    QTemporaryDir dir;
    RecordingDesktop desktop;
    auto c = startWindow(desktop, dir.path());
    QCOMPARE(desktop.alerts, {});

    // Both setups begin as one reading of the untouched window. It must be taken before inWindow
    // runs, or the core's setup would already hold the widget's change and the comparison would
    // prove nothing.
    BatchSetup fromCore = c->setupFromWindow();
    const BatchSetup untouched = fromCore;
    field.inSetup(fromCore);
    field.inWindow(*c);
    const BatchSetup fromWindow = c->setupFromWindow();
    // The first check catches a widget that changes nothing, which the second alone might not
    // explain. The second compares whole setups, so a change that spills into a neighbouring field
    // fails as well.
    QVERIFY2(!(fromWindow == untouched), "the widget did not reach the setup");
    QVERIFY2(fromWindow == fromCore, "the widget reached another field of the setup");

    // Three batches: from the window's setup, from the setup changed in code, and from the one
    // left alone. The first two must match, and the third shows that the change had an effect on
    // the files.
    const QString windowOut = dir.filePath("window");
    const QString coreOut = dir.filePath("core");
    const QString untouchedOut = dir.filePath("untouched");
    QVERIFY(writeInto(fromWindow, windowOut).ok());
    QVERIFY(writeInto(fromCore, coreOut).ok());
    QVERIFY(writeInto(untouched, untouchedOut).ok());
    const auto windowFiles = filesIn(windowOut);
    QCOMPARE(windowFiles, filesIn(coreOut));
    // A case without an XPath is excused, since its change need not show in the files. Any other
    // must leave at least one file different from the untouched batch.
    QVERIFY(windowFiles != filesIn(untouchedOut) || *field.xpath == '\0');
    if (*field.xpath) {
        QString value = valueAt(QDir(windowOut).filePath(kControlFileName), field.xpath);
        // A path value such as the folder followed by /shot-1.jpg becomes @OUT@/shot-1.jpg, the
        // form the table uses.
        value.replace(windowOut, QStringLiteral("@OUT@"));
        QCOMPARE(value, QString::fromUtf8(field.value));
    }
}

// Puts each case's setup through two journeys, into a second window and into a setup file, and
// expects the same setup back from both.
void TestWindowSetup::roundTrips()
{
    QFETCH(int, row);
    const FieldCase& field = fieldCases()[size_t(row)];
    QTemporaryDir dir;
    RecordingDesktop desktop;
    auto c = startWindow(desktop, dir.path());
    field.inWindow(*c);
    const BatchSetup setup = c->setupFromWindow();

    // window → setup → window
    RecordingDesktop otherDesktop;
    // Starting the second window resets the settings under the first one. That is harmless to the
    // comparison because the setup was read before.
    auto other = startWindow(otherDesktop, dir.path());
    other->applySetup(setup);
    BatchSetup shown = setup;
    // Without a fixed seed the next batch starts where the window's own
    // generator stands; a setup does not move it.
    if (!setup.fixedSeed)
        shown.random = other->batchRun().random().state();
    QVERIFY(other->setupFromWindow() == shown);

    // setup → file → setup, the filter loaded anew from its path
    const QString path = dir.filePath("round.kvbatch");
    writeTestFile(path, setupFileBytes(setup, dir.path()));
    // Opening reports trouble in several ways, so besides the error the test checks that no
    // control went missing, that the filter counts as unchanged and that one was loaded.
    OpenedSetup opened = openSetupFile(path);
    QVERIFY2(!opened.error, qPrintable(opened.error ? opened.error->message : QString()));
    QVERIFY(opened.missingControls.isEmpty());
    QVERIFY(!opened.filterChanged);
    QVERIFY(opened.setup.filter);
    BatchSetup expected = setup;
    // The opened setup holds the filter it loaded for itself. Its own filter is put into the
    // expected setup, so the comparison covers all the other fields.
    expected.filter = opened.setup.filter;
    QVERIFY(opened.setup == expected);
}

// A setup made before sweeps landed on To keeps giving From there, in the
// window's preview of the next batch as in its files, and saved again it
// still says nothing of a rule; the window's own setups land on To.
void TestWindowSetup::openedSetupKeepsItsSweepRule()
{
    QTemporaryDir dir;
    RecordingDesktop desktop;
    auto c = startWindow(desktop, dir.path());
    QVERIFY(c->setupFromWindow().sweepRule == SweepRule::LandsOnTo);

    const QString old = dir.filePath("old.kvbatch");
    const QString fixture = fixturePath(QStringLiteral("batch/before_sweep_rule"));
    // The setup and the filter are copied into the test's folder side by side, the filter under
    // its own name, so the fixtures themselves are neither opened nor written to.
    QVERIFY(QFile::copy(QDir(fixture).filePath("kvbatch_manifest.kvbatch"), old));
    QVERIFY(QFile::copy(QDir(fixture).filePath("sweep.kvxml"), dir.filePath("sweep.kvxml")));
    c->setupDocument().openSetup(old);
    QCOMPARE(desktop.alerts, {});
    // A file that names no rule opens as Strict, while a window's own setup has LandsOnTo, as
    // checked above.
    QVERIFY(c->setupFromWindow().sweepRule == SweepRule::Strict);
    // Amount sweeps from 0 to 0.8 over the setup's 7 frames.
    QCOMPARE(c->filterSession().records()[0].controlId, QStringLiteral("amount"));
    child<QTableView>(*c, "mList")->selectRow(0);
    // The step is 0.8 / 7 = 0.1143, which gives 0.114, 0.229 and 0.343. The seventh value would
    // reach To at 0.800, but under Strict it is back at From, 0.000.
    QCOMPARE(child<QLabel>(*c, "mSweepPreviewField")->text(),
             QStringLiteral("next batch: 0.114, 0.229, 0.343, … 0.000"));

    const QString saved = dir.filePath("saved again.kvbatch");
    QVERIFY(c->setupDocument().writeSetup(saved));
    // Saving leaves the rule out instead of writing Strict, so the saved file opens under the old
    // rule again.
    QVERIFY(!readTestFile(saved).contains("sweepRule"));

    // The same rows under the rule of the window's own setups.
    RecordingDesktop otherDesktop;
    auto other = startWindow(otherDesktop, dir.path());
    BatchSetup setup = c->setupFromWindow();
    // Nothing but the rule differs from the opened setup, so the preview below can differ only
    // because of it: the first three values are the same and the last is 0.800 instead of 0.000.
    setup.sweepRule = SweepRule::LandsOnTo;
    other->applySetup(setup);
    child<QTableView>(*other, "mList")->selectRow(0);
    QCOMPARE(child<QLabel>(*other, "mSweepPreviewField")->text(),
             QStringLiteral("next batch: 0.114, 0.229, 0.343, … 0.800"));
}

// Fills a window by hand and compares the batch with files kept in the golden folder. Any change
// to the written bytes fails here, even one that window and core share and that
// eachWidgetLandsInItsField would therefore not see.
void TestWindowSetup::goldenFilesThroughTheWindow()
{
    QTemporaryDir dir;
    RecordingDesktop desktop;
    auto c = startWindow(desktop, dir.path());
    child<QComboBox>(*c, "mPresetsPopup")->setCurrentIndex(2);
    // Works on a copy of the record and returns it, so the fields not named here keep what the
    // filter gave them.
    auto named = [](ControlRecord r, int32_t mode, const char* name) {
        r.active = 1;
        r.popState = mode;
        r.controlName = QString::fromUtf8(name);
        return r;
    };
    // A reference into the session, so the assignments below reach the window. The size is checked
    // first because four records are then indexed; the fifth is left as loaded.
    std::vector<ControlRecord>& records = c->filterSession().records();
    QCOMPARE(records.size(), size_t(5));
    // The names carry a comma, a percent sign and, further down, double quotes, characters that
    // the CSV manifest or the XML has to quote or escape.
    records[0] = named(records[0], Sweep, "Amount, %");
    records[1] = named(records[1], Random, "Steps");
    records[2] = named(records[2], Sweep, "Angle");
    records[3] = named(records[3], Sweep, "Invert \"all\"");
    c->paths().setImagePath(QStringLiteral("/images/in put.png"));
    child<QLineEdit>(*c, "mWidthField")->setText("640");
    child<QLineEdit>(*c, "mHeightField")->setText("480");
    child<QLineEdit>(*c, "mFrameCountField")->setText("2");
    child<QComboBox>(*c, "mFileTypePopup")->setCurrentIndex(1);
    child<QCheckBox>(*c, "mRO_Progressive")->setTristate(true);
    child<QCheckBox>(*c, "mRO_Progressive")->setCheckState(Qt::PartiallyChecked);

    // The generator is set to a known seed with no draws made before the setup is read, because
    // the setup carries the generator's state with it.
    c->batchRun().random().restore({20240601, 0});
    BatchSetup setup = c->setupFromWindow();
    // Drawn from the window's own generator rather than from fixedDraws, so the files depend on
    // its real sequence and the draws are counted.
    QVERIFY(writeBatch(setup, c->batchRun().random().generator()).ok());
    for (const char* name : {"bth-run-0.kvxml", "bth-run-1.kvxml", "controlfile.xml", "kvbatch_manifest.csv"}) {
        // The golden files mark the output folder as @OUTPUT@, not as the @OUT@ that filesIn uses.
        const QByteArray actual = readTestFile(dir.filePath(name)).replace(QFile::encodeName(dir.path()), "@OUTPUT@");
        QCOMPARE(actual, readTestFile(fixturePath(QStringLiteral("batch/golden/") + name)));
    }
    // The draws are counted, two Random records over two frames: the next
    // batch starts after them.
    QCOMPARE(c->batchRun().random().state(), (RandomState{20240601, 4}));
}

// Start reads the window once: what the batch wrote is what the setup said,
// and the running values go back into the window's records.
void TestWindowSetup::startContinuesFromTheRunningValues()
{
    QTemporaryDir dir;
    RecordingDesktop desktop;
    auto c = startWindow(desktop, dir.path());
    // A tool that runs and fails: the batch was written all the same.
    c->paths().toolChosen(QStringLiteral("/bin/false"));
    c->filterSession().records()[0].active = 1;
    c->filterSession().records()[0].popState = Sweep;
    child<QLineEdit>(*c, "mFrameCountField")->setText("4");
    // With cleanup on, the run files might not be there to count once the tool has ended.
    child<QCheckBox>(*c, "mOS_Cleanup")->setChecked(false);
    c->batchRun().startBatch();
    // The tool is started before startBatch returns and runs on its own. The next line lets events
    // through until it has ended, and fails if that takes too long.
    QVERIFY(c->batchRun().runner().isRunning());
    QTRY_VERIFY(!c->batchRun().runner().isRunning());
    QCOMPARE(runFiles(dir.path()).size(), 4);
    QCOMPARE(c->batchRun().lastBatch().frameCount, 4);
    // lastBatch keeps the record as the batch began, at 0, while the window's record has moved on
    // to 1 after four frames. A second Start would go on from there.
    QCOMPARE(numberText(c->batchRun().lastBatch().records[0].startValue), QStringLiteral("0"));
    QCOMPARE(numberText(c->filterSession().records()[0].startValue), QStringLiteral("1"));
    // Counted from the state the batch started with, so the check holds wherever the generator
    // stood before: four frames used four draws.
    QCOMPARE(c->batchRun().random().state().draws, c->batchRun().lastBatch().random.draws + 4);
}

// Compares the button titles in the layout with the lists the core accepts, order included. A
// title changed on one side alone would give setups whose value the other does not know.
void TestWindowSetup::layoutOffersTheTitlesSetupsAccept()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    QCOMPARE(OptionsPanel::titlesOfMatrix(child<QButtonGroup>(c, "mPNG_BitDepthMatrix")), kPngBitDepthTitles);
    QCOMPARE(OptionsPanel::titlesOfMatrix(child<QButtonGroup>(c, "mPNG_CompressionMatrix")), kPngCompressionTitles);
    QCOMPARE(OptionsPanel::titlesOfMatrix(child<QButtonGroup>(c, "mTIFF_BitDepthMatrix")), kTifBitDepthTitles);
    QCOMPARE(OptionsPanel::titlesOfMatrix(child<QButtonGroup>(c, "mTIFF_CompressionMatrix")), kTifCompressionTitles);
    QCOMPARE(OptionsPanel::titlesOfMatrix(child<QButtonGroup>(c, "mTGA_BitDepthMatrix")), kTgaBitDepthTitles);
    // Every suffix style the pop-up offers has its frame limit.
    for (int style = 0; style < child<QComboBox>(c, "mFileNameSuffixPopup")->count(); ++style)
        QVERIFY(frameLimitForSuffixStyle(style));
}

void TestWindowSetup::matrixTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "16"
                           << "16";
    QTest::newRow("mnemonic") << "&Fast"
                              << "Fast";
    QTest::newRow("mnemonic inside") << "Lo&w"
                                     << "Low";
    QTest::newRow("literal ampersand") << "Fast && small"
                                       << "Fast & small";
    // Read from the left: the first two ampersands make one literal &, and the third marks the b
    // and disappears, which leaves a&b.
    QTest::newRow("literal then mnemonic") << "a&&&b"
                                           << "a&b";
    // A single mark at the end has no letter to stand before and is dropped.
    QTest::newRow("trailing mark") << "Best&"
                                   << "Best";
}

void TestWindowSetup::matrixTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, text);
    QRadioButton other(QStringLiteral("&Other"));
    QRadioButton chosen(title);
    // The group does not own its buttons; all three live on the stack of this test.
    QButtonGroup group;
    group.addButton(&other);
    group.addButton(&chosen);
    // With no button checked the result is an empty string, not the title of the first button.
    QCOMPARE(OptionsPanel::stringFromSelectedMatrix(&group), QString());
    chosen.setChecked(true);
    QCOMPARE(OptionsPanel::stringFromSelectedMatrix(&group), text);
}

QTEST_MAIN(TestWindowSetup)
#include "test_window_setup.moc"
