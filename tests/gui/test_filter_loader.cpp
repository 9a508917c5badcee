// Reading a filter file into the controls list, the preset menu, the filter's
// name and author and the info line; the preset menu's check; and what every
// kind of bad file leaves behind.

#include "core/batch/batch_writer.h"
#include "core/filter/filter_file.h"
#include "core/filter/filter_loader.h"
#include "core/filter/filter_nodes.h"
#include "core/platform/xml_document.h"
#include "support/filter_fixtures.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/controls/parameter_table_model.h"
#include "window/main_window/main_window.h"
#include "window/run/progress_sheet.h"

#include <QComboBox>
#include <QFileInfo>
#include <QListView>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// An empty menu gives an empty list, which is what the rows whose filter has no presets compare
// with.
QStringList menuEntries(const QComboBox* popup)
{
    QStringList entries;
    for (int i = 0; i < popup->count(); ++i)
        entries << popup->itemText(i);
    return entries;
}

// `count` control elements, the four kinds in turn.
QByteArray controlElements(int count)
{
    // The index picks the kind through i % 4, so control 5 is an IntSliderControl with the id
    // "c5". Ids are unique because each contains its index.
    static const char* const kinds[] = {"SliderControl", "IntSliderControl", "AngleControl", "CheckboxControl"};
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        const char* kind = kinds[i % 4];
        bytes += QByteArray("<") + kind + " id=\"c" + QByteArray::number(i) + "\"><Name value-en=\"Control "
                 + QByteArray::number(i) + "\"/></" + kind + ">\n";
    }
    // The elements come bare, without a Components element or a root, so that manyControls and the
    // large filters can wrap them in different surroundings.
    return bytes;
}

// A filter of `count` controls, the four kinds in turn.
QByteArray manyControls(int count)
{
    return "<Filter><Components>\n" + controlElements(count)
           + "</Components><Presets><P/></Presets><Information name-en=\"Many\" author=\"Generator\"/></Filter>";
}

// Puts `levels` nested <a> elements between head and tail. With an empty head and tail the
// outermost <a> becomes the root of the document, and the wrong-root row relies on that.
QByteArray deepInside(const QByteArray& head, int levels, const QByteArray& tail)
{
    QByteArray bytes = head;
    // Seven bytes a level: three for "<a>" and four for "</a>". At 100000 levels that is 700000
    // bytes, reserved once instead of growing through the two loops.
    bytes.reserve(head.size() + levels * 7 + tail.size());
    for (int i = 0; i < levels; ++i)
        bytes += "<a>";
    for (int i = 0; i < levels; ++i)
        bytes += "</a>";
    return bytes + tail;
}

// The path has to be set before the load, which takes no argument and reads the path the session
// holds. Calling load() on the session again, as reloadGivesFreshRecords does, therefore reads the
// same file.
void load(MainWindow& c, const QString& path)
{
    c.filterSession().setPath(path);
    c.filterSession().load();
}

// What the session is expected to hold once the load is over. Data rows carry it as an int, and
// the test casts it back.
enum class Doc { None, Loaded };

}  // namespace

// Tests of what a load changes in the session and in the window's widgets. Those that need a
// window build their own MainWindow and desktop, so no filter, selection or alert passes from one
// to the next. Qt Test pairs a slot with the one of the same name ending in _data and runs it once
// for each row, so the two must be renamed together.
class TestFilterLoader : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void loadsExampleIntoWindow();
    void loadPassesOverWhatItDoesNotKnow();
    void everyComponentsReplacesTheList();
    void nameAndAuthorShowAsWritten();
    void reloadGivesFreshRecords();
    void badFileKeepsEarlierFilter_data();
    void badFileKeepsEarlierFilter();
    void partialFilterKeepsWhatItDoesNotSupply_data();
    void partialFilterKeepsWhatItDoesNotSupply();
    void presetChoiceBeyondCount_data();
    void presetChoiceBeyondCount();
    void presetChoiceFromTheMenu();
    void presetMenuNamesThePresets_data();
    void presetMenuNamesThePresets();
    void presetMenuOfMillionsOffersEveryPreset();
    void presetMenuIsRebuiltOnlyWhenItChanges_data();
    void presetMenuIsRebuiltOnlyWhenItChanges();
    void longNameIsBoundedInTheInfoLine();
    void allocationFailureIsTheLoadsAlert();

private:
    // Shared by the tests that write markup.kvxml, millions.kvxml, long-name.kvxml and
    // no-room.kvxml. The names differ, so the tests cannot overwrite each other's files. The
    // folder goes when the test object is destroyed.
    QTemporaryDir mDir;
};

// Runs once before the other slots. A failed check here makes Qt Test skip them, so none of them
// has to check mDir again.
void TestFilterLoader::initTestCase()
{
    resetSettings();
    QVERIFY(mDir.isValid());
}

void TestFilterLoader::loadsExampleIntoWindow()
{
    // Declared before the window, so it is destroyed after it and can still take calls while the
    // window is torn down.
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    load(c, examplePath(QStringLiteral("ripple.kvxml")));

    // Checked first, so that a load that failed shows up as its alert and not as a puzzling
    // difference in the records below.
    QCOMPARE(desktop.alerts, {});
    QVERIFY(c.filterSession().document());
    QCOMPARE(c.filterSession().document()->document_element().name(), "Filter");
    QVERIFY(c.filterSession().document()->document_element().child("Presets"));
    // Five controls from the file and one record that the loader adds at the end, kVariationsId.
    // That is why the row counts in these tests are one more than the number of controls.
    QCOMPARE(idsOf(c.filterSession().records()),
             (QStringList{"amplitude", "rings", "phase", "blur", "invert", kVariationsId}));
    QCOMPARE(child<QTableView>(c, "mList")->model()->rowCount(), 6);
    // Index 1 is "rings" and index 3 is "blur" in the order checked above. These two show that
    // limits are read from the file as well as ids.
    QCOMPARE(c.filterSession().records()[1].controlMax, std::optional<int32_t>(40));
    QCOMPARE(c.filterSession().records()[3].maxValue, Number(1000));
    QCOMPARE(c.filterSession().presetCount(), 3);
    QCOMPARE(menuEntries(child<QComboBox>(c, "mPresetsPopup")),
             (QStringList{"Preset 0: Gentle", "Preset 1: Storm", "Preset 2: Negative"}));
    QCOMPARE(child<QComboBox>(c, "mPresetsPopup")->currentIndex(), 0);
    QCOMPARE(c.filterSession().name(), std::optional<QString>("Ripple"));
    QCOMPARE(c.filterSession().author(), std::optional<QString>("kvbatch examples"));
    QCOMPARE(child<ElidingLabel>(c, "mFilterInfoField")->text(), QStringLiteral("Ripple by:kvbatch examples"));
}

void TestFilterLoader::loadPassesOverWhatItDoesNotKnow()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    // The fixture mixes controls the loader takes with elements it does not, such as
    // GradientControl and Extra. Two controls and the variations record make the three rows.
    load(c, fixturePath(QStringLiteral("filter/mixed_components.kvxml")));

    QCOMPARE(desktop.alerts, {});
    QCOMPARE(idsOf(c.filterSession().records()), (QStringList{"gain", "steps", kVariationsId}));
    QCOMPARE(child<QTableView>(c, "mList")->model()->rowCount(), 3);
    QCOMPARE(c.filterSession().presetCount(), 3);
    QCOMPARE(child<ElidingLabel>(c, "mFilterInfoField")->text(), QStringLiteral("Mixed by:Tester"));
    // The document keeps what the loader passed over, for the run files.
    QCOMPARE(c.filterSession().document()->document_element().child("Extra").attribute("note").value(), "passed over");
    QCOMPARE(c.filterSession()
                 .document()
                 ->document_element()
                 .child("Components")
                 .child("GradientControl")
                 .attribute("id")
                 .value(),
             "ramp");
}

// A second Components element does not add to the first one: its controls take their place.
// Presets work the other way round, where the first element counts.
void TestFilterLoader::everyComponentsReplacesTheList()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    // Attached after loadWindow, so changes made while the window is set up are not counted, and
    // before the load, so its own are.
    QSignalSpy reloads(child<QTableView>(c, "mList")->model(), &QAbstractItemModel::dataChanged);
    load(c, fixturePath(QStringLiteral("filter/two_components.kvxml")));

    QCOMPARE(desktop.alerts, {});
    QCOMPARE(idsOf(c.filterSession().records()), (QStringList{"third", kVariationsId}));
    QCOMPARE(child<QTableView>(c, "mList")->model()->rowCount(), 2);
    // The table shows the list once, as the last Components element made it.
    QCOMPARE(reloads.count(), 1);
    // The author is absent from the expected text's source, so the line falls back to "unknown".
    QCOMPARE(child<ElidingLabel>(c, "mFilterInfoField")->text(), QStringLiteral("Twice by:unknown"));
}

// The name and author come from a file and may contain tags. This checks both the text in the info
// line and the format of the labels that show such text.
void TestFilterLoader::nameAndAuthorShowAsWritten()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    const QString path = mDir.filePath(QStringLiteral("markup.kvxml"));
    // The entities &lt; and &gt; become real angle brackets when the XML is parsed, so the window
    // receives "<b>Bold</b>" and has to show the brackets.
    writeTestFile(path,
                  "<Filter><Information name-en=\"&lt;b&gt;Bold&lt;/b&gt;\" author=\"&lt;i&gt;Ann\"/>"
                  "<Components/></Filter>");
    load(c, path);

    const QString info = QStringLiteral("<b>Bold</b> by:<i>Ann");
    QCOMPARE(child<ElidingLabel>(c, "mFilterInfoField")->text(), info);
    // A label would draw text like this as markup and hide the tags.
    QVERIFY(Qt::mightBeRichText(info));
    QCOMPARE(child<ElidingLabel>(c, "mFilterInfoField")->textFormat(), Qt::PlainText);
    // No batch is started here, so for the two labels on the sheet it is the format that is
    // checked and not their text.
    QCOMPARE(child<QLabel>(*c.batchRun().sheet(), "mFilternameField")->textFormat(), Qt::PlainText);
    QCOMPARE(child<QLabel>(*c.batchRun().sheet(), "mAuthorField")->textFormat(), Qt::PlainText);
}

void TestFilterLoader::reloadGivesFreshRecords()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    load(c, examplePath(QStringLiteral("grain.kvxml")));
    QCOMPARE(c.filterSession().records().size(), size_t(4));
    // Each value is set to something a fresh record does not have: the first record is made active
    // and the last inactive. If the reload carried any of them over, the comparisons below would
    // fail.
    c.filterSession().records()[0].active = 1;
    c.filterSession().records()[0].popState = Sweep;
    c.filterSession().records()[0].startValue = 0.75;
    c.filterSession().records()[3].active = 0;

    c.filterSession().load();
    // The expected start value comes from a newly made slider record, so the test follows that
    // default if it changes. The other three expectations are written out.
    const ControlRecord fresh = makeControlRecord(Slider, QStringLiteral("strength"));
    QCOMPARE(c.filterSession().records()[0].isActive(), false);
    QCOMPARE(c.filterSession().records()[0].popState, int(Random));
    QCOMPARE(c.filterSession().records()[0].startValue, fresh.startValue);
    QCOMPARE(c.filterSession().records()[3].isActive(), true);
}

// In most rows the second file is refused. Those rows expect no document, yet the 6 records and
// table rows of the ripple filter loaded before it. Rows that load expect their own controls plus
// one. The message is compared as a beginning, so a bare prefix stands for any parse error.
void TestFilterLoader::badFileKeepsEarlierFilter_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("path");     // empty: a file holding `bytes`
    QTest::addColumn<QString>("message");  // the alert's message starts so; empty: no alert
    QTest::addColumn<int>("doc");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("info");  // after a load that passes; one that fails names its file

    const QString parseError = QStringLiteral("XML doc parse error:");
    const QString ripple = QStringLiteral("Ripple by:kvbatch examples");
    const int none = int(Doc::None);
    const int loaded = int(Doc::Loaded);

    // The names in this row and the next three are turned into real paths by the test. Opening a
    // pipe with no writer normally blocks, and /dev/zero never ends, so these rows would hang if
    // the loader simply opened and read what it was given.
    QTest::newRow("missing") << QByteArray() << "missing.kvxml" << parseError << none << 6 << ripple;
    QTest::newRow("folder") << QByteArray() << "a-folder" << parseError << none << 6 << ripple;
    QTest::newRow("pipe") << QByteArray() << "a-pipe" << parseError << none << 6 << ripple;
    QTest::newRow("device") << QByteArray() << "/dev/zero" << parseError << none << 6 << ripple;
    QTest::newRow("empty") << QByteArray() << "" << parseError << none << 6 << ripple;
    // The length is passed because the bytes begin with a zero: without it the array would be cut
    // to nothing and repeat the row for an empty file. Six single bytes and the nine of
    // "<Filter/>" make 15.
    QTest::newRow("binary") << QByteArray("\x00\x01\x02\xfe\xff\x00<Filter/>", 15) << "" << parseError << none << 6
                            << ripple;
    QTest::newRow("not XML") << QByteArray("name = Ripple\nauthor = nobody\n") << "" << parseError << none << 6
                             << ripple;
    QTest::newRow("cut short") << QByteArray("<Filter><Components><SliderControl id=\"s\">") << "" << parseError << none
                               << 6 << ripple;
    // The column counts from 1: <Filter> takes 8 columns, "<Information " 13, name-en= 8 and the
    // quote 1, which makes 30. "Caf" fills 31 to 33, and the bad byte stands at 34.
    QTest::newRow("not UTF-8") << QByteArray("<Filter><Information name-en=\"Caf\xe9\"/></Filter>") << ""
                               << parseError + "bytes that are not valid UTF-8 at line 1, column 34" << none << 6
                               << ripple;
    // Well-formed XML with the wrong root is refused too, with a message of its own instead of the
    // parse error. Element names are case-sensitive, so "filter" is not "Filter".
    QTest::newRow("lower-case root") << readTestFile(fixturePath(QStringLiteral("filter/lower_case_root.kvxml"))) << ""
                                     << "Expected root=<Filter>, got <filter>, bailing out" << none << 6 << ripple;
    // Nested 100000 levels deep, so code that recursed once a level could run out of stack. The
    // load must get as far as naming the root, <a>.
    QTest::newRow("other root, deep") << deepInside("", 100000, "") << ""
                                      << "Expected root=<Filter>, got <a>, bailing out" << none << 6 << ripple;
    // The same depth inside a control that is accepted: the nested elements add no rows, so the
    // slider and the variations record make 2, and the Information after them is still read.
    QTest::newRow("deep inside a control")
        << deepInside("<Filter><Components><SliderControl id=\"deep\">", 100000,
                      "</SliderControl></Components><Information name-en=\"Deep\" author=\"x\"/></Filter>")
        << ""
        << "" << loaded << 2 << "Deep by:x";
    QTest::newRow("10000 controls") << manyControls(10000) << ""
                                    << "" << loaded << 10001 << "Many by:Generator";
    // Past a megabyte the controls are read while the last checks run; what
    // a check then finds leaves the rows of the filter before.
    QTest::newRow("large") << largeFilter(controlElements(10)) << ""
                           << "" << loaded << 11 << "Large by:Generator";
    // XML forbids the same attribute twice in one element. The expected position is worked out
    // from the bytes by positionOf, so it stays right if the size of the large filter changes.
    const QByteArray twice = largeFilter(controlElements(10), "<P a=\"1\" a=\"2\"/>");
    QTest::newRow("large, an attribute twice after the controls")
        << twice << "" << parseError + "attribute \"a\" appears twice at " + positionOf(twice, "P a=") << none << 6
        << ripple;
    const QByteArray control = largeFilter(controlElements(10), "<P a=\"\x02\"/>");
    QTest::newRow("large, a control character after the controls")
        << control << "" << parseError + "a character XML does not allow at " + positionOf(control, "\x02") << none << 6
        << ripple;
    // "Filters" begins with "Filter", so a comparison of the beginning alone would let this root
    // through.
    QTest::newRow("large, other root") << largeFilter(controlElements(10), "<P/>", "Filters") << ""
                                       << "Expected root=<Filter>, got <Filters>, bailing out" << none << 6 << ripple;
    // Neither expanded (a bomb) nor kept (the run files would say
    // "&amp;b;"): refused, where it is used.
    QTest::newRow("entity declarations")
        << QByteArray(
               "<!DOCTYPE Filter [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
               "<!ENTITY f SYSTEM \"file:///etc/passwd\">]>\n"
               "<Filter><Information name-en=\"&b;&f;\" author=\"&lt;me&gt;\"/></Filter>")
        << "" << parseError + "a reference to the entity \"b\", which kvbatch does not expand, at line 2, column 31"
        << none << 6 << ripple;
    QTest::newRow("control character") << QByteArray("<Filter><Information name-en=\"a\x01b\"/></Filter>") << ""
                                       << parseError + "a character XML does not allow at line 1, column 32" << none
                                       << 6 << ripple;
    // A sparse file: nothing of it is read.
    QTest::newRow("larger than 1 GiB") << QByteArray() << "sparse" << parseError + "" << none << 6 << ripple;
}

// Loads the ripple example, then the row's file over it in the same window. After a refusal the
// session has no document although its records, presets and table rows remain, so code that works
// on the records cannot take a document for granted.
void TestFilterLoader::badFileKeepsEarlierFilter()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, path);
    QFETCH(QString, message);
    QFETCH(int, doc);
    QFETCH(int, rows);
    QFETCH(QString, info);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An empty path means a file made from `bytes`; the known names get a folder, a sparse file or
    // a pipe. Of the rest, /dev/zero is absolute and is used as it stands, while missing.kvxml is
    // joined to the folder and never created.
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("input.kvxml"));
        writeTestFile(path, bytes);
    } else if (path == QLatin1String("a-folder")) {
        path = dir.filePath(path);
        QVERIFY(QDir().mkdir(path));
    } else if (path == QLatin1String("sparse")) {
        path = dir.filePath(QStringLiteral("huge.kvxml"));
        QFile huge(path);
        // One byte more than 1 GiB, the smallest size that is over the limit. Resizing leaves a
        // hole, so on most file systems it takes hardly any disk space.
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize((qint64(1) << 30) + 1));
        // The path is known only once the temporary folder exists, so the row supplies the prefix
        // and the rest of the message is added here.
        message += path + QStringLiteral(" is larger than 1 GiB");
    } else if (path == QLatin1String("a-pipe")) {
        path = dir.filePath(path);
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (!path.startsWith(u'/')) {
        path = dir.filePath(path);
    }

    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    load(c, examplePath(QStringLiteral("ripple.kvxml")));
    QCOMPARE(desktop.alerts, {});
    // Made after the first load and before the second, so that the check at the end can tell
    // whether the second load moved the selection.
    child<QTableView>(c, "mList")->selectRow(2);

    load(c, path);

    if (message.isEmpty()) {
        QCOMPARE(desktop.alerts, {});
    } else {
        // Exactly one: a refusal must not be reported again by a later step of the same load.
        QCOMPARE(desktop.alerts.size(), 1);
        QCOMPARE(desktop.alerts[0].title, QStringLiteral("Error:"));
        QVERIFY2(desktop.alerts[0].message.startsWith(message), qPrintable(desktop.alerts[0].message));
        // Rows that expect just the prefix would pass the check above with nothing after it. This
        // one asks for more text than the prefix.
        QVERIFY2(desktop.alerts[0].message.size() > QStringLiteral("XML doc parse error:").size(),
                 "the parser's description is missing");
        QCOMPARE(desktop.alertWindows[0], c.window());
        QCOMPARE(desktop.beeps, 1);
    }
    switch (Doc(doc)) {
    case Doc::None: QVERIFY(!c.filterSession().document()); break;
    case Doc::Loaded:
        QVERIFY(c.filterSession().document());
        QCOMPARE(c.filterSession().document()->document_element().name(), "Filter");
        break;
    }
    QCOMPARE(int(c.filterSession().records().size()), rows);
    QCOMPARE(child<QTableView>(c, "mList")->model()->rowCount(), rows);
    if (message.isEmpty()) {
        QCOMPARE(child<ElidingLabel>(c, "mFilterInfoField")->text(), info);
    } else {
        // The rows and presets of the filter before stay, but the info line
        // says the file did not load, and the alert names it.
        QCOMPARE(child<ElidingLabel>(c, "mFilterInfoField")->text(),
                 QFileInfo(path).fileName() + QStringLiteral(" could not be loaded"));
        // The alert ends with the full path, while the info line has the file name alone.
        QVERIFY2(desktop.alerts[0].message.endsWith(QStringLiteral("\n\n%1 could not be loaded.").arg(path)),
                 qPrintable(desktop.alerts[0].message));
        QCOMPARE(c.windowTitle(), QStringLiteral("kvbatch"));
    }
    // Limited to refused files, because a file that loads brings records of its own and may bring
    // presets.
    if (doc != int(Doc::Loaded)) {
        QCOMPARE(menuEntries(child<QComboBox>(c, "mPresetsPopup")),
                 (QStringList{"Preset 0: Gentle", "Preset 1: Storm", "Preset 2: Negative"}));
        QCOMPARE(c.filterSession().presetCount(), 3);
        QCOMPARE(c.filterSession().records()[0].controlId, QStringLiteral("amplitude"));
        // A load does not touch the table's selection.
        QCOMPARE(c.controls().selectedRow(), 2);
    }
}

// Each row starts from the ripple filter with four presets, the author Ann and preset 3 selected.
// What the second file leaves out must stay as it was: without a Presets element the menu and the
// selection of 3 remain, with presets the selection goes to 0, and with an empty Presets element
// it becomes -1.
void TestFilterLoader::partialFilterKeepsWhatItDoesNotSupply_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<int>("selected");  // the menu entry selected afterwards
    QTest::addColumn<QString>("info");

    const QStringList rippleIds{"amplitude", "rings", "phase", "blur", "invert", kVariationsId};
    // The fourth preset is added by the test without a name, so its entry is the number alone.
    const QStringList fourPresets{"Preset 0: Gentle", "Preset 1: Storm", "Preset 2: Negative", "Preset 3"};

    QTest::newRow("nothing but the root")
        << QByteArray("<Filter/>") << rippleIds << fourPresets << 3 << "Ripple by:Ann";
    QTest::newRow("only components")
        << QByteArray("<Filter><Components><CheckboxControl id=\"x\"/></Components></Filter>")
        << QStringList{"x", kVariationsId} << fourPresets << 3 << "Ripple by:Ann";
    // An empty Components element still replaces the list. The variations record is added even
    // when there is no control before it.
    QTest::newRow("empty components") << QByteArray("<Filter><Components/></Filter>") << QStringList{kVariationsId}
                                      << fourPresets << 3 << "Ripple by:Ann";
    // The line break inside Presets is text and not an element, so it does not count as a preset.
    QTest::newRow("empty presets") << QByteArray("<Filter><Presets>\n</Presets></Filter>") << rippleIds << QStringList()
                                   << -1 << "Ripple by:Ann";
    // Information replaces name and author together: a missing author becomes "unknown", and Ann
    // is not kept from the filter before.
    QTest::newRow("name without author") << QByteArray("<Filter><Information name-en=\"Solo\"/></Filter>") << rippleIds
                                         << fourPresets << 3 << "Solo by:unknown";
    QTest::newRow("information without attributes")
        << QByteArray("<Filter><Information/></Filter>") << rippleIds << fourPresets << 3 << "Untitled by:unknown";
    // The second element does not fill gaps in the first. The name "A" is dropped and not combined
    // with the author "C".
    QTest::newRow("last information counts")
        << QByteArray("<Filter><Information name-en=\"A\" author=\"B\"/><Information author=\"C\"/></Filter>")
        << rippleIds << fourPresets << 3 << "Untitled by:C";
    // A Presets element inside a comment is not an element, and the lower-case names do not match,
    // so this file changes as little as a bare root.
    QTest::newRow("comments and lower-case names")
        << QByteArray("<Filter><!-- <Presets/> --><presets/><components/><information name-en=\"x\"/></Filter>")
        << rippleIds << fourPresets << 3 << "Ripple by:Ann";
    // The children of Presets count whatever they are called, here A and B.
    QTest::newRow("presets again") << QByteArray("<Filter><Presets><A/><B/></Presets></Filter>") << rippleIds
                                   << QStringList{"Preset 0", "Preset 1"} << 0 << "Ripple by:Ann";
    // The run files take the preset from the first Presets, by element.
    QTest::newRow("two Presets: the first counts")
        << QByteArray("<Filter><Presets><A/></Presets><Presets><B/><C/></Presets></Filter>") << rippleIds
        << QStringList{"Preset 0"} << 0 << "Ripple by:Ann";
    QTest::newRow("comments and text among the presets")
        << QByteArray("<Filter><Presets><!-- old -->loose<A/><!-- B was here --><C/></Presets></Filter>") << rippleIds
        << QStringList{"Preset 0", "Preset 1"} << 0 << "Ripple by:Ann";
}

void TestFilterLoader::partialFilterKeepsWhatItDoesNotSupply()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, menu);
    QFETCH(int, selected);
    QFETCH(QString, info);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The first filter: the ripple example with four presets and an author.
    QByteArray first = readTestFile(examplePath(QStringLiteral("ripple.kvxml")));
    // The author is changed so that "Ann" in the info line can have come from this file alone.
    first.replace("author=\"kvbatch examples\"", "author=\"Ann\"");
    // One more preset makes four. The count checked after the first load fails if the example no
    // longer contains the text replaced here.
    first.replace("</Presets>", "<Preset/></Presets>");
    const QString firstPath = dir.filePath(QStringLiteral("first.kvxml"));
    const QString secondPath = dir.filePath(QStringLiteral("second.kvxml"));
    writeTestFile(firstPath, first);
    writeTestFile(secondPath, bytes);

    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    load(c, firstPath);
    QCOMPARE(c.filterSession().presetCount(), 4);
    // The last entry, because a selection put back to 0 would otherwise look the same as one that
    // was kept.
    child<QComboBox>(c, "mPresetsPopup")->setCurrentIndex(3);
    load(c, secondPath);

    QCOMPARE(desktop.alerts, {});
    QCOMPARE(idsOf(c.filterSession().records()), ids);
    QCOMPARE(child<QTableView>(c, "mList")->model()->rowCount(), ids.size());
    QCOMPARE(menuEntries(child<QComboBox>(c, "mPresetsPopup")), menu);
    QCOMPARE(c.filterSession().presetCount(), menu.size());
    QCOMPARE(child<QComboBox>(c, "mPresetsPopup")->currentIndex(), selected);
    QCOMPARE(child<ElidingLabel>(c, "mFilterInfoField")->text(), info);
    QVERIFY(c.filterSession().document());
}

// The first three rows fill the menu by hand with no filter loaded, so the menu has entries while
// the preset count is 0. That is the mismatch the alert reports.
void TestFilterLoader::presetChoiceBeyondCount_data()
{
    QTest::addColumn<QString>("filter");  // example loaded first; empty: none
    QTest::addColumn<int>("layoutEntries");
    QTest::addColumn<int>("pick");
    QTest::addColumn<QString>("message");  // empty: no alert

    QTest::newRow("layout entry 2, no presets read") << "" << 3 << 2 << "Opps: presetIndex (2)  > mPresetCount (0)";
    QTest::newRow("layout entry 1, no presets read") << "" << 3 << 1 << "Opps: presetIndex (1)  > mPresetCount (0)";
    // With a count of 0, index 0 is not greater than the count and passes quietly, while 1 and 2
    // are reported. The -1 of an empty menu passes as well.
    QTest::newRow("layout entry 0") << "" << 3 << 0 << "";
    QTest::newRow("empty menu") << "" << 0 << -1 << "";
    QTest::newRow("last of three presets") << "ripple.kvxml" << 0 << 2 << "";
}

void TestFilterLoader::presetChoiceBeyondCount()
{
    QFETCH(QString, filter);
    QFETCH(int, layoutEntries);
    QFETCH(int, pick);
    QFETCH(QString, message);

    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    for (int i = 0; i < layoutEntries; ++i)
        child<QComboBox>(c, "mPresetsPopup")->addItem(QStringLiteral("Layout %1").arg(i));
    if (!filter.isEmpty()) {
        load(c, examplePath(filter));
    }
    child<QComboBox>(c, "mPresetsPopup")->setCurrentIndex(pick);
    // Drops whatever the set-up recorded, so the alerts and beeps below belong to setCurrentPreset
    // alone.
    desktop.clear();
    c.controls().setCurrentPreset();

    if (message.isEmpty()) {
        QCOMPARE(desktop.alerts, {});
        QCOMPARE(desktop.beeps, 0);
    } else {
        QCOMPARE(desktop.alerts, (QList<RecordedAlert>{{QStringLiteral("Opps - Bug!"), message}}));
        QCOMPARE(desktop.beeps, 1);
    }
    // The check reports and does not correct: the menu stays on the entry that was picked.
    QCOMPARE(child<QComboBox>(c, "mPresetsPopup")->currentIndex(), pick);
}

// An entry is "Preset", its index and, where there is one, ": " and the name. name-en is preferred
// over name, and a name that is blank after trimming counts as absent.
void TestFilterLoader::presetMenuNamesThePresets_data()
{
    QTest::addColumn<QByteArray>("presets");  // the children of Presets
    QTest::addColumn<QStringList>("menu");

    QTest::newRow("name-en") << QByteArray("<Preset name-en=\"Gentle\"/><Preset name-en=\"Storm\"/>")
                             << QStringList{"Preset 0: Gentle", "Preset 1: Storm"};
    QTest::newRow("name") << QByteArray("<Preset name=\"first\"/><Preset name=\"second\"/>")
                          << QStringList{"Preset 0: first", "Preset 1: second"};
    QTest::newRow("name-en before name") << QByteArray("<Preset name=\"plain\" name-en=\"English\"/>")
                                         << QStringList{"Preset 0: English"};
    QTest::newRow("an empty name-en gives way to name")
        << QByteArray("<Preset name-en=\" \" name=\"plain\"/>") << QStringList{"Preset 0: plain"};
    // An unnamed preset still takes up an index, so "Storm" is 1 here and not 0.
    QTest::newRow("unnamed keeps its number") << QByteArray("<Preset/><Preset name-en=\"Storm\"/><Preset name=\"\"/>")
                                              << QStringList{"Preset 0", "Preset 1: Storm", "Preset 2"};
    // The number stays the index the batch takes, comments not counted.
    QTest::newRow("comment between") << QByteArray("<Preset name=\"a\"/><!-- b --><Preset name=\"c\"/>")
                                     << QStringList{"Preset 0: a", "Preset 1: c"};
    // The spaces at both ends go, and the line break and the tab each become one space, so an
    // entry cannot spread over several lines.
    QTest::newRow("one line in the menu")
        << QByteArray("<Preset name-en=\"  Two&#10;lines\ttabbed  \"/>") << QStringList{"Preset 0: Two lines tabbed"};
    QTest::newRow("markup shown as written")
        << QByteArray("<Preset name-en=\"&lt;b&gt;Bold&lt;/b&gt;\"/>") << QStringList{"Preset 0: <b>Bold</b>"};
}

void TestFilterLoader::presetMenuNamesThePresets()
{
    QFETCH(QByteArray, presets);
    QFETCH(QStringList, menu);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("named.kvxml"));
    writeTestFile(path, "<Filter><Presets>" + presets + "</Presets></Filter>");
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    load(c, path);
    QCOMPARE(desktop.alerts, {});
    QCOMPARE(menuEntries(child<QComboBox>(c, "mPresetsPopup")), menu);
    QCOMPARE(c.filterSession().presetCount(), menu.size());
    // The batch takes the entry's index, as before the names.
    child<QComboBox>(c, "mPresetsPopup")->setCurrentIndex(int(menu.size()) - 1);
    // Taken for the last entry, so that in rows with several presets the index is not the 0 that a
    // load selects anyway.
    QCOMPARE(c.setupFromWindow().presetIndex, int(menu.size()) - 1);
}

// A load puts the first preset in front; its menu is made anew only when
// its entries change, so reloading a filter does not lay it out again.
void TestFilterLoader::presetMenuIsRebuiltOnlyWhenItChanges_data()
{
    QTest::addColumn<QByteArray>("next");  // the Presets of the filter loaded second
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<bool>("rebuilt");

    // These must stay the same presets as in the file the test loads first, or the row that
    // expects no rebuild would see one.
    const QByteArray first = "<P name-en=\"Calm\"/><P name-en=\"Loud\"/><P/>";
    const QStringList menu = {"Preset 0: Calm", "Preset 1: Loud", "Preset 2"};
    QTest::newRow("the same presets") << first << menu << false;
    QTest::newRow("one renamed") << QByteArray("<P name-en=\"Calm\"/><P name-en=\"Soft\"/><P/>")
                                 << QStringList{"Preset 0: Calm", "Preset 1: Soft", "Preset 2"} << true;
    // An added preset also counts as a change that makes the menu anew: the test looks for removed
    // rows, which simply appending the new entry would not give.
    QTest::newRow("one more") << first + "<P/>" << menu + QStringList{"Preset 3"} << true;
    QTest::newRow("none") << QByteArray() << QStringList{} << true;
}

void TestFilterLoader::presetMenuIsRebuiltOnlyWhenItChanges()
{
    QFETCH(QByteArray, next);
    QFETCH(QStringList, menu);
    QFETCH(bool, rebuilt);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("presets.kvxml"));
    writeTestFile(path, "<Filter><Presets><P name-en=\"Calm\"/><P name-en=\"Loud\"/><P/></Presets></Filter>");
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    load(c, path);
    // Moved off the first entry, so the later check for 0 shows that the load resets the selection
    // even when the menu is left alone.
    child<QComboBox>(c, "mPresetsPopup")->setCurrentIndex(2);

    // Removed rows are the sign of a rebuild. The spy is attached after the first load, so the
    // filling of the menu by that load is not counted.
    QSignalSpy removed(child<QComboBox>(c, "mPresetsPopup")->model(), &QAbstractItemModel::rowsRemoved);
    // Written to the same path, so this is the reload of a file that was edited.
    writeTestFile(path, "<Filter><Presets>" + next + "</Presets></Filter>");
    load(c, path);
    QCOMPARE(desktop.alerts, {});
    QCOMPARE(menuEntries(child<QComboBox>(c, "mPresetsPopup")), menu);
    QCOMPARE(child<QComboBox>(c, "mPresetsPopup")->currentIndex(), menu.isEmpty() ? -1 : 0);
    QCOMPARE(!removed.isEmpty(), rebuilt);
}

// No filter is loaded, so the preset count is 0 and a choice of entry 2 must be reported. It shows
// that a user's choice reaches the check without setCurrentPreset being called by the test.
void TestFilterLoader::presetChoiceFromTheMenu()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    child<QComboBox>(c, "mPresetsPopup")->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    child<QComboBox>(c, "mPresetsPopup")->setCurrentIndex(1);
    c.window()->show();
    child<QComboBox>(c, "mPresetsPopup")->setFocus();
    // A key press counts as a choice by the user, unlike the setCurrentIndex above. The single
    // alert expected below, for index 2, shows that the earlier move to entry 1 raised none.
    QTest::keyClick(child<QComboBox>(c, "mPresetsPopup"), Qt::Key_Down);
    QCOMPARE(child<QComboBox>(c, "mPresetsPopup")->currentIndex(), 2);
    QCOMPARE(desktop.alerts, (QList<RecordedAlert>{{QStringLiteral("Opps - Bug!"),
                                                    QStringLiteral("Opps: presetIndex (2)  > mPresetCount (0)")}}));
}

// A menu of 1.6 million presets, as a generated filter had them: it opens as
// a list sized to the entries in view (measuring every entry took seconds),
// and the batch takes any of them, the last one too.
void TestFilterLoader::presetMenuOfMillionsOffersEveryPreset()
{
    const int count = 1600000;
    QByteArray bytes = "<Filter><Components/><Presets>";
    // Four bytes for each "<P/>", about 6.4 million in all, and 100 for the elements around them.
    bytes.reserve(count * 4 + 100);
    // One short of the count, because the last preset is written separately with a Last element
    // inside. That element marks it, so the run file can prove which preset was taken.
    for (int i = 0; i < count - 1; ++i)
        bytes += "<P/>";
    bytes += "<P><Last/></P></Presets></Filter>";
    const QString path = mDir.filePath(QStringLiteral("millions.kvxml"));
    writeTestFile(path, bytes);

    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    QComboBox* popup = child<QComboBox>(c, "mPresetsPopup");
    // A filter of a few presets keeps the menu's usual look.
    load(c, examplePath(QStringLiteral("ripple.kvxml")));
    QCOMPARE(popup->sizeAdjustPolicy(), QComboBox::AdjustToContents);
    QStyleOptionComboBox option;
    option.initFrom(popup);
    // The hint is asked for with the widget and without it. Equal answers mean the small menu has
    // no special treatment of its own, whichever style is in use.
    QVERIFY(popup->style()->styleHint(QStyle::SH_ComboBox_Popup, &option, popup)
            == popup->style()->styleHint(QStyle::SH_ComboBox_Popup, &option, nullptr));

    load(c, path);
    QCOMPARE(desktop.alerts, {});
    QCOMPARE(popup->count(), count);
    QCOMPARE(c.filterSession().presetCount(), count);
    // A width that adjusts to the contents needs the measure of each entry. This policy uses a
    // fixed minimum length instead.
    QCOMPARE(popup->sizeAdjustPolicy(), QComboBox::AdjustToMinimumContentsLengthWithIcon);
    option.initFrom(popup);
    // A hint of 0 makes Qt open the entries as a scrolling list and not as a menu that tries to
    // show them together.
    QCOMPARE(popup->style()->styleHint(QStyle::SH_ComboBox_Popup, &option, popup), 0);
    // Lets the view measure one entry and use its size for the others.
    QVERIFY(qobject_cast<QListView*>(popup->view())->uniformItemSizes());

    c.window()->show();
    popup->setCurrentIndex(count - 1);
    popup->showPopup();
    QVERIFY(popup->view()->isVisible());
    QCOMPARE(popup->view()->currentIndex().row(), count - 1);
    popup->hidePopup();

    // The setup is read from the window for its preset index. The folder, the single frame and the
    // absence of a manifest are set on the copy, so the batch writes little and bth-run-0.kvxml is
    // the run file to read.
    BatchSetup setup = c.setupFromWindow();
    QCOMPARE(setup.presetIndex, count - 1);
    QTemporaryDir out;
    setup.outputFolder = out.path();
    setup.frameCount = 1;
    setup.manifest = false;
    QVERIFY(writeBatch(setup, ::random).ok());
    const XmlParseResult run = parseXml(readTestFile(out.filePath(QStringLiteral("bth-run-0.kvxml"))));
    QVERIFY2(run.document, qPrintable(run.error));
    // The chosen preset's children appear under DefaultPreset in the run file, so finding Last
    // there proves that index 1599999 led to the last preset.
    QVERIFY(run.document->document_element().child("Presets").child("DefaultPreset").child("Last"));
}

// A name of megabytes held the window up for seconds in one label.
void TestFilterLoader::longNameIsBoundedInTheInfoLine()
{
    const QString path = mDir.filePath(QStringLiteral("long-name.kvxml"));
    writeTestFile(path, "<Filter><Information name-en=\"" + QByteArray(1000000, 'n') + "\" author=\"Ann\"/></Filter>");
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    load(c, path);

    QCOMPARE(desktop.alerts, {});
    // The session keeps the whole name; the limits apply to what the widget shows.
    QCOMPARE(c.filterSession().name()->size(), 1000000);
    const QString shown = child<ElidingLabel>(c, "mFilterInfoField")->text();
    QCOMPARE(shown.size(), kInfoLineLength);
    // The ellipsis counts towards the limit: kInfoLineLength - 1 letters and one U+2026. The
    // author falls beyond the cut and is not shown.
    QCOMPARE(shown, QString(kInfoLineLength - 1, u'n') + QChar(0x2026));
    const QString tip = child<ElidingLabel>(c, "mFilterInfoField")->toolTip();
    // The tool tip has a limit of its own, separate from that of the line.
    QCOMPARE(tip.size(), kInfoToolTipLength);
    QVERIFY(tip.startsWith(QString(kInfoToolTipLength - 1, u'n')));

    // A name of any real length is there whole.
    writeTestFile(path, "<Filter><Information name-en=\"" + QByteArray(150, 'n') + "\" author=\"Ann\"/></Filter>");
    load(c, path);
    // 150 letters and the 7 characters of " by:Ann" make 157, which must fit within
    // kInfoToolTipLength for the tip to be shown uncut. Lowering that constant below 157 breaks
    // this.
    QCOMPARE(child<ElidingLabel>(c, "mFilterInfoField")->toolTip(), QString(150, u'n') + QStringLiteral(" by:Ann"));
}

// A file read into memory that has no room for it: the load's alert, as any
// other reason the file cannot be read, never an end of kvbatch.
void TestFilterLoader::allocationFailureIsTheLoadsAlert()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves more address space than the limit here leaves");
#endif
    // Sparse: it costs no disk, and its size is far beyond what the limit
    // below lets the child allocate.
    const QString path = mDir.filePath(QStringLiteral("no-room.kvxml"));
    QFile file(path);
    // 900 MiB is under the 1 GiB at which a file is refused for its size, so the load gets as far
    // as asking for memory, and it is well over the 256 MiB the child is given.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(900) << 20));
    file.close();

    // The limit is set in a child process, because it covers the whole process and would otherwise
    // starve the test program and the tests after it.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        QFile status(QStringLiteral("/proc/self/statm"));
        status.open(QIODevice::ReadOnly);
        // The first number in statm is the size of the address space in pages. Multiplied by the
        // page size it gives the bytes already in use, on top of which the room is added. A fixed
        // limit could lie below what the process already has.
        const rlim_t used = rlim_t(status.readAll().split(' ').value(0).toULongLong()) * rlim_t(getpagesize());
        const rlimit room{used + (rlim_t(256) << 20), used + (rlim_t(256) << 20)};
        setrlimit(RLIMIT_AS, &room);
        // Called directly and not through a window, so the child touches no widgets inherited from
        // the parent.
        const LoadedFilter loaded = loadFilter(path);
        // Checks that there is no document before it compares the message, and that there is an
        // error before it reads one.
        const bool said = !loaded.document && loaded.error
                          && loaded.error->message
                                 == QStringLiteral("XML doc parse error:not enough memory to read ") + path;
        // Ends the child at once, without the exit handlers and buffered output it inherited from
        // the parent. Returning would go on with the remaining tests in a second process. The
        // status 3 tells a wrong result from a crash.
        _exit(said ? 0 : 3);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // A child ended by a signal, as after an uncaught allocation failure, has no exit status. This
    // has to be checked before the status is read.
    QVERIFY2(WIFEXITED(status), "the load ended the process");
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_MAIN(TestFilterLoader)
#include "test_filter_loader.moc"
