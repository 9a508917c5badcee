// One batch through the window, and the same setup through kvbatch-cli:
// every file they leave is the same, byte for byte, the images included.
// A setup chosen in the window and saved, and the same choices given to
// kvbatch-cli new: the same bytes. The rows the window lists, and those
// kvbatch-cli controls lists.

#include "core/batch/batch_writer.h"
#include "core/batch/setup_file.h"
#include "core/filter/preset_names.h"
#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"

#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Limit for one run, applied separately to the window's batch and to each call of the command line
// tool.
constexpr int kRunTimeoutMs = 60000;

// Every file of the folder, with the folder's own path written as @OUT@.
QMap<QString, QByteArray> filesIn(const QString& folder)
{
    // The two runs write to different folders, so a file that mentions its own folder would differ
    // without the replacement. The map keeps names sorted, which lets the key lists be compared
    // directly.
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        files.insert(name, readTestFile(QDir(folder).filePath(name)).replace(QFile::encodeName(folder), "@OUT@"));
    return files;
}

// kvbatch-cli with `arguments`: its standard output, and its status.
QByteArray runCli(const QStringList& arguments, int* status)
{
    // A status of -1 covers a tool that did not start, ran past the limit or crashed, and
    // otherwise it is the exit code. Standard error stays out of the result, so JSON output can be
    // parsed as it comes.
    QProcess cli;
    cli.start(QStringLiteral(KVBATCH_CLI), arguments);
    if (!cli.waitForFinished(kRunTimeoutMs) || cli.exitStatus() != QProcess::NormalExit)
        *status = -1;
    else
        *status = cli.exitCode();
    return cli.readAllStandardOutput();
}

// A choice made in the window as the person makes it: row `id` switched on
// or off with its check box; with a mode, the row selected, its page's mode
// picked from the keyboard, From and To or the List's values typed, and
// Save pressed.
struct WindowChoice {
    // Matched against a record's controlId. The Variations row goes by "##@@##".
    QString id;
    bool on = true;
    // Position in the page's mode pop-up, given as an enum value.
    int mode = -1;  // -1: the page is left alone
    // If empty, neither From nor To is typed and the page keeps the range it shows.
    QString from;
    QString to;
    QString list;
};

void typeInto(QLineEdit* field, const QString& text)
{
    // The typed keys replace the selected text. An empty text would send none and leave the old
    // value, so choose tests for that before calling.
    field->setFocus(Qt::TabFocusReason);
    field->selectAll();
    QTest::keyClicks(field, text);
}

// Returns false if the row does not exist, the check box refuses the change or the mode keys end
// on another item. The caller then names the id in its failure message.
bool choose(MainWindow& c, const WindowChoice& choice)
{
    int row = -1;
    // The search runs to the end, so of several records with the same id the last one is taken.
    for (size_t i = 0; i < c.filterSession().records().size(); ++i) {
        if (c.filterSession().records()[i].controlId == choice.id)
            row = int(i);
    }
    if (row < 0)
        return false;
    const QModelIndex check = child<QTableView>(c, "mList")->model()->index(row, ControlsPanel::kCheckColumn);
    // setData is called only when the row is not yet in the wanted state. A row that loads active,
    // such as Variations, therefore needs no toggling to stay on.
    if (c.filterSession().records()[size_t(row)].isActive() != choice.on
        && !child<QTableView>(c, "mList")
                ->model()
                ->setData(check, choice.on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole))
        return false;
    if (choice.mode < 0)
        return true;
    // Clearing first makes selectRow a real change of selection even if this row was selected
    // already, so the page is brought up to date for it.
    child<QTableView>(c, "mList")->clearSelection();
    child<QTableView>(c, "mList")->selectRow(row);
    const EditorPageWidgets page = editorPage(c, c.filterSession().records()[size_t(row)].controlType);
    page.mode->setFocus(Qt::TabFocusReason);
    // Home and then `mode` times Down, which relies on the pop-up listing the modes in enum order.
    QTest::keyClick(page.mode, Qt::Key_Home);
    for (int i = 0; i < choice.mode; ++i)
        QTest::keyClick(page.mode, Qt::Key_Down);
    // Not every page has these fields: a check box is given no From here, so its page's pointers
    // are not touched.
    if (!choice.from.isEmpty()) {
        typeInto(page.from, choice.from);
        typeInto(page.to, choice.to);
    }
    if (!choice.list.isEmpty())
        typeInto(page.list, choice.list);
    QTest::mouseClick(page.save, Qt::LeftButton);
    // Tells only whether the keys reached the mode. Whether Save stored the values shows later,
    // when the two setup files are compared.
    return page.mode->currentIndex() == choice.mode;
}

}  // namespace

// Test columns keep their values in a QVariant, which needs the type declared to Qt. The macro has
// to stand at global scope, hence after the unnamed namespace.
Q_DECLARE_METATYPE(std::vector<WindowChoice>)

class TestWindowAndCli : public QObject {
    Q_OBJECT
private slots:
    void sameFilesBothWays_data();
    void sameFilesBothWays();
    void sameSetupBothWays_data();
    void sameSetupBothWays();
    void controlsAsTheWindowListsThem_data();
    void controlsAsTheWindowListsThem();
};

void TestWindowAndCli::sameFilesBothWays_data()
{
    // The three numbers are positions in the window's pop-ups and count from 0, so the third
    // preset is 2. The flag swaps the modes of the first four records.
    QTest::addColumn<int>("preset");
    QTest::addColumn<int>("suffixStyle");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("listAndSpread");
    QTest::newRow("first preset, -1, JPG") << 0 << 0 << 0 << false;
    QTest::newRow("third preset, -0001, PNG") << 2 << 1 << 1 << false;
    QTest::newRow("first preset, -a, TIF") << 0 << 2 << 2 << false;
    QTest::newRow("third preset, -1, TGA") << 2 << 0 << 3 << false;
    QTest::newRow("third preset, List and Spread") << 2 << 0 << 1 << true;
}

void TestWindowAndCli::sameFilesBothWays()
{
    QFETCH(int, preset);
    QFETCH(int, suffixStyle);
    QFETCH(int, format);
    QFETCH(bool, listAndSpread);

    std::unique_ptr<QTemporaryDir> dir;
    // The call also fills dir, so the folder for the other run can be made beside this one only
    // afterwards. An empty path means failure.
    const QString windowOut = freshBatchFolder(dir);
    QVERIFY(!windowOut.isEmpty());
    const QString cliOut = dir->filePath("cli");
    QVERIFY(QDir().mkpath(cliOut));

    // The window takes its paths from the store in loadWindow, so they must be written before that
    // call.
    QSettings settings;
    settings.setValue("TOOLPATH", demoRenderPath());
    settings.setValue("OUTPATH", windowOut);
    settings.setValue("FILTERPATH", fixturePath("batch/three_presets.kvxml"));
    settings.sync();
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    QCOMPARE(c.filterSession().records().size(), size_t(5));
    // A Sweep, two Randoms, a Toggle and the Variations record.
    c.filterSession().records()[0].active = 1;
    c.filterSession().records()[0].popState = Sweep;
    c.filterSession().records()[1].active = 1;
    c.filterSession().records()[2].active = 1;
    c.filterSession().records()[3].active = 1;
    c.filterSession().records()[3].popState = Sweep;
    if (listAndSpread) {
        // A List, two Spreads, a check box's List and the Variations record.
        c.filterSession().records()[0].popState = List;
        // Commas and spaces both separate values, so this is three values, one for each of the
        // three frames. The manifest check at the end looks for 0.900, 0.100 and 0.500.
        c.filterSession().records()[0].listText = QStringLiteral("0.9, 0.1 0.5");
        c.filterSession().records()[1].popState = Spread;
        c.filterSession().records()[2].popState = Spread;
        c.filterSession().records()[3].popState = List;
        c.filterSession().records()[3].listText = QStringLiteral("0 1 1");
    }
    child<QComboBox>(c, "mPresetsPopup")->setCurrentIndex(preset);
    child<QComboBox>(c, "mFileNameSuffixPopup")->setCurrentIndex(suffixStyle);
    // Setting an index from code is not a user's choice and emits no activated signal, so the
    // panel's handler is called by hand. The same goes for the seed mode below.
    c.options().suffixStyleChanged();
    child<QComboBox>(c, "mFileTypePopup")->setCurrentIndex(format);
    child<QLineEdit>(c, "mFrameCountField")->setText("3");
    child<QLineEdit>(c, "mWidthField")->setText("24");
    child<QLineEdit>(c, "mHeightField")->setText("16");
    // With cleaning up off, the run files and the control file stay behind and can be compared
    // too.
    child<QCheckBox>(c, "mOS_Cleanup")->setChecked(false);
    // The random values and the variations must come out alike in both runs, which needs one seed
    // for both. A seed from the clock would make the images differ.
    child<QComboBox>(c, "mSeedModePopup")->setCurrentIndex(OptionsPanel::kFixedSeed);
    c.options().seedModeChanged();
    child<QLineEdit>(c, "mSeedField")->setText("1234");

    // Taken from the window before the run starts, so the command line tool works from the very
    // choices the window is about to use. It lies outside both output folders and so is not
    // counted among their files.
    const QString setupPath = dir->filePath("batch.kvbatch");
    writeTestFile(setupPath, setupFileBytes(c.setupFromWindow(), dir->path()));

    c.batchRun().startBatch();
    QVERIFY(runUntilBatchEnds(c, kRunTimeoutMs));
    QVERIFY(!c.batchRun().sheet()->isVisible());
    QCOMPARE(desktop.alerts, QList<RecordedAlert>());

    QProcess cli;
    // Error output is merged in so that a failure can show everything the tool said.
    cli.setProcessChannelMode(QProcess::MergedChannels);
    // --out sends the results to the second folder, although the setup was taken from a window
    // that writes to the first.
    cli.start(QStringLiteral(KVBATCH_CLI), {"run", setupPath, "--out", cliOut});
    QVERIFY(cli.waitForFinished(kRunTimeoutMs));
    const QByteArray said = cli.readAll();
    QVERIFY2(cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0, said.constData());

    const auto fromWindow = filesIn(windowOut);
    const auto fromCli = filesIn(cliOut);
    // The names are compared first. After that each lookup by name finds a file, and a missing one
    // cannot pass as empty content.
    QCOMPARE(fromWindow.keys(), fromCli.keys());
    for (auto file = fromWindow.cbegin(); file != fromWindow.cend(); ++file)
        QVERIFY2(file.value() == fromCli.value(file.key()), qPrintable(file.key()));
    // Three images, three run files, the control file, the log, the manifest
    // and its setup.
    QCOMPARE(fromWindow.size(), 10);
    QVERIFY(fromWindow.contains(kManifestSetupFileName));
    if (listAndSpread) {
        const QByteArray manifest = fromWindow.value(QStringLiteral("kvbatch_manifest.csv"));
        // The commas on both sides make sure the number fills a whole field and is not part of a
        // longer one.
        QVERIFY2(manifest.contains(",0.900,") && manifest.contains(",0.100,") && manifest.contains(",0.500,"),
                 manifest.constData());
        QVERIFY(fromWindow.value(kManifestSetupFileName).contains("\"Spread\""));
    }
}

// The main function and the moc code need only the class declaration, so the test functions
// defined below are still part of the run.
QTEST_MAIN(TestWindowAndCli)
#include "test_window_and_cli.moc"

void TestWindowAndCli::sameSetupBothWays_data()
{
    // Each row states one set of choices twice, in `window` for the clicks and keys and in `cli`
    // for the arguments. Whoever changes one must change the other.
    QTest::addColumn<QString>("example");  // a filter copied beside the setups
    QTest::addColumn<std::vector<WindowChoice>>("window");
    QTest::addColumn<int>("preset");
    QTest::addColumn<QStringList>("cli");

    QTest::newRow("right after loading") << examplePath("ripple.kvxml") << std::vector<WindowChoice>{} << 0
                                         << QStringList{};
    // Switching a check box on for every frame is a List with the single value 1, and --set must
    // write the same. The preset is -1 because the menu is empty and nothing can be current in it.
    QTest::newRow("a filter without presets, a check box on")
        << fixturePath("controls/no_presets.kvxml")
        << std::vector<WindowChoice>{{"mirror", true, int(List), {}, {}, "1"}} << -1
        << QStringList{"--set", "mirror=1"};
    // The window's Sweep on a check box is called Toggle on the command line. The list with its
    // spaces is one argument, since QProcess passes arguments without a shell.
    QTest::newRow("a slider swept, a check box toggled, an angle's List, the Variations row off")
        << examplePath("ripple.kvxml")
        << std::vector<WindowChoice>{{"amplitude", true, int(Sweep), "0.2", "0.8", {}},
                                     {"invert", true, int(Sweep), {}, {}, {}},
                                     {"phase", true, int(List), {}, {}, "0, 90, 180"},
                                     {"##@@##", false, -1, {}, {}, {}}}
        << 0 << QStringList{"--vary", "amplitude=Sweep:0.2:0.8", "--vary", "invert=Toggle",
                            "--vary", "phase=List:0, 90, 180",   "--off",  "##@@##"};
    // `on` must be written to the setup just as the typed 1 is. The preset number counts from 0 on
    // both sides.
    QTest::newRow("an integer slider drawn at random, a check box on, the third preset")
        << examplePath("ripple.kvxml")
        << std::vector<WindowChoice>{{"rings", true, int(Random), "2", "30", {}},
                                     {"invert", true, int(List), {}, {}, "1"}}
        << 2 << QStringList{"--vary", "rings=Random:2:30", "--set", "invert=on", "--preset", "2"};
    // Blur is given a range and then switched off, in that order on both sides, so whatever a
    // setup keeps of an inactive row has to agree as well.
    QTest::newRow("a slider at one value, an angle spread, a row switched on and off again")
        << examplePath("ripple.kvxml")
        << std::vector<WindowChoice>{{"amplitude", true, int(List), {}, {}, "0.5"},
                                     {"phase", true, int(Spread), {}, {}, {}},
                                     {"blur", true, int(Sweep), "3", "9", {}},
                                     {"blur", false, -1, {}, {}, {}}}
        << 0
        << QStringList{"--set", "amplitude=0.5", "--vary", "phase=Spread", "--vary", "blur=Sweep:3:9", "--off", "blur"};
}

// The window saves through the core's setup writer, as new does; the
// choices are made through the window's own table and range pages.
void TestWindowAndCli::sameSetupBothWays()
{
    QFETCH(QString, example);
    QFETCH(std::vector<WindowChoice>, window);
    QFETCH(int, preset);
    QFETCH(QStringList, cli);

    // Paths left in the store by an earlier test row would be loaded by this window and could end
    // up in its setup.
    resetSettings();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString filter = dir.filePath("filter.kvxml");
    // Both setups are saved in the folder that holds this copy, so the filter lies in the same
    // place relative to each of them.
    QVERIFY(QFile::copy(example, filter));
    QSettings settings;
    settings.setValue("FILTERPATH", filter);
    settings.sync();
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    // The choices are made with real key presses and changes of focus, which need an active
    // window.
    QVERIFY(QTest::qWaitForWindowActive(c.window()));
    // The order matters, as a later choice may undo an earlier one for the same row.
    for (const WindowChoice& choice : window)
        QVERIFY2(choose(c, choice), qPrintable(choice.id));
    if (preset >= 0)
        child<QComboBox>(c, "mPresetsPopup")->setCurrentIndex(preset);
    // Checked for -1 as well: a filter without presets must leave the menu with no current item.
    QCOMPARE(child<QComboBox>(c, "mPresetsPopup")->currentIndex(), preset);
    // A fixed seed, as --seed gives new, in place of the clock's.
    child<QComboBox>(c, "mSeedModePopup")->setCurrentIndex(OptionsPanel::kFixedSeed);
    c.options().seedModeChanged();
    child<QLineEdit>(c, "mSeedField")->setText("4242");
    const QString fromWindow = dir.filePath("window.kvbatch");
    QVERIFY(c.setupDocument().writeSetup(fromWindow));
    QCOMPARE(desktop.alerts, QList<RecordedAlert>());

    const QString fromCli = dir.filePath("cli.kvbatch");
    int status = -1;
    // The seed is the number typed into the window. The row's own arguments follow the common
    // ones.
    runCli(QStringList{"new", filter, "-o", fromCli, "--seed", "4242"} + cli, &status);
    QCOMPARE(status, 0);
    // Compared as text so that a mismatch is printed in readable form.
    QCOMPARE(QString::fromUtf8(readTestFile(fromCli)), QString::fromUtf8(readTestFile(fromWindow)));
}

void TestWindowAndCli::controlsAsTheWindowListsThem_data()
{
    QTest::addColumn<QString>("filter");
    QTest::newRow("ripple") << examplePath("ripple.kvxml");
    QTest::newRow("grain") << examplePath("grain.kvxml");
    QTest::newRow("duotone") << examplePath("duotone.kvxml");
    QTest::newRow("duplicate ids") << fixturePath("controls/duplicate_ids.kvxml");
    QTest::newRow("non-ASCII names") << fixturePath("controls/non_ascii_names.kvxml");
    QTest::newRow("no presets") << fixturePath("controls/no_presets.kvxml");
}

// Row for row, the parameter list's labels and ranges are controls' rows;
// the preset menu's entries are its presets.
void TestWindowAndCli::controlsAsTheWindowListsThem()
{
    QFETCH(QString, filter);
    resetSettings();
    QSettings settings;
    settings.setValue("FILTERPATH", filter);
    settings.sync();
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();

    int status = -1;
    // Output that is not JSON gives an empty object, and the row count below would then differ
    // from the window's.
    const QJsonObject listed = QJsonDocument::fromJson(runCli({"controls", filter, "--json"}, &status)).object();
    QCOMPARE(status, 0);
    const QJsonArray rows = listed.value("controls").toArray();
    QCOMPARE(child<QTableView>(c, "mList")->model()->rowCount(), int(rows.size()));
    // Rows are matched by position and not by id, which is what lets a filter with duplicate ids
    // be compared.
    for (int row = 0; row < child<QTableView>(c, "mList")->model()->rowCount(); ++row) {
        const QJsonObject control = rows[row].toObject();
        QCOMPARE(c.controls().objectValueForTableColumn(ControlsPanel::kParamColumn, row).toString(),
                 control.value("label").toString());
        QCOMPARE(c.filterSession().records()[size_t(row)].controlId, control.value("id").toString());
        // What the row's From slider lets it go down to and To up to.
        const EditorPageWidgets page = editorPage(c, c.filterSession().records()[size_t(row)].controlType);
        // A page without a From field, such as a check box's, has no limits to compare.
        if (page.from) {
            // The row is switched on before it is selected, because selecting it is what sets up
            // the page's sliders for this control.
            c.filterSession().records()[size_t(row)].active = 1;
            child<QTableView>(c, "mList")->clearSelection();
            child<QTableView>(c, "mList")->selectRow(row);
            // Each page has its own slider under its own name. This one serves the types not
            // listed in the switch.
            const DoubleSlider* from = child<DoubleSlider>(c, "mSL_FromSlider");
            switch (c.filterSession().records()[size_t(row)].controlType) {
            case IntSlider: from = child<DoubleSlider>(c, "mISL_FromSlider"); break;
            case Angle: from = child<DoubleSlider>(c, "mASL_FromSlider"); break;
            case Variation: from = child<DoubleSlider>(c, "mVAR_FromSlider"); break;
            default: break;
            }
            QCOMPARE(from->minValue(), control.value("lowest").toDouble());
            QCOMPARE(from->maxValue(), control.value("highest").toDouble());
        }
    }
    QStringList menu;
    for (int i = 0; i < child<QComboBox>(c, "mPresetsPopup")->count(); ++i)
        menu << child<QComboBox>(c, "mPresetsPopup")->itemText(i);
    // The tool lists plain preset names, so they go through presetMenuTitles before they are
    // compared with the entries of the menu.
    QStringList names;
    for (const QJsonValue preset : listed.value("presets").toArray())
        names << preset.toObject().value("name").toString();
    QCOMPARE(menu, presetMenuTitles(names));
}
