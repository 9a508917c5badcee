// The parameter table: its labels, the check column and the selection, on
// the real window.

#include "core/filter/record_labels.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/controls/parameter_table_model.h"
#include "window/main_window/main_window.h"

#include <QtTest>

// Lets a ControlRecord travel inside a QVariant, which is how Qt Test stores the columns that
// QFETCH reads back. The macro has to stand outside any namespace and before the first use of the
// type as a column.
Q_DECLARE_METATYPE(ControlRecord)

namespace {

// The id is made from the name but differs from it, "id-Amount" for "Amount", so a label that
// showed the id in place of the name would fail its comparison.
ControlRecord named(int32_t type, const QString& name)
{
    ControlRecord record = makeControlRecord(type, QStringLiteral("id-") + name);
    record.controlName = name;
    return record;
}

// A filter with one control of each kind, then the Variations row.
std::vector<ControlRecord> oneOfEach()
{
    return {named(Slider, QStringLiteral("Amount")), named(IntSlider, QStringLiteral("Steps")),
            named(Angle, QStringLiteral("Turn")), named(Checkbox, QStringLiteral("Invert")),
            generateVariationsSettings()};
}

// The records go in before the table is told to reload; the other way round the table would still
// show the old list. setRecords() replaces the whole list, so references to records taken earlier
// must not be used afterwards.
void install(MainWindow& c, std::vector<ControlRecord> records)
{
    c.filterSession().setRecords(std::move(records));
    c.controls().reloadTable();
}

// Reads through the model, as the view does. A cell with no value comes back as an empty string
// here, so tests that must tell the two apart ask the panel whether the value is valid.
QString cellText(const MainWindow& c, int row, int column)
{
    return child<QTableView>(c, "mList")
        ->model()
        ->data(child<QTableView>(c, "mList")->model()->index(row, column), Qt::DisplayRole)
        .toString();
}

// The state is stored under a role of its own, apart from the cell's text, so cellText() cannot
// stand in for this.
Qt::CheckState checkState(const MainWindow& c, int row)
{
    return child<QTableView>(c, "mList")
        ->model()
        ->data(child<QTableView>(c, "mList")->model()->index(row, ControlsPanel::kCheckColumn), Qt::CheckStateRole)
        .value<Qt::CheckState>();
}

// What the table does when the user clicks a row's check box.
void clickCheckBox(MainWindow& c, int row, Qt::CheckState state)
{
    QVERIFY(child<QTableView>(c, "mList")
                ->model()
                ->setData(child<QTableView>(c, "mList")->model()->index(row, ControlsPanel::kCheckColumn), state,
                          Qt::CheckStateRole));
}

}  // namespace

// Tests the labels as plain functions first, then the table on a loaded window. The window tests
// put records into the filter session, act through the view or its model, and check three things
// that have to agree: the record, the cell and the editor page. In those tests page 0 appears when
// no row is selected or the selected row is off, and the pages 1, 3 and 5 belong to the Slider,
// the Angle and the Variations rows.
class TestParameterList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { resetSettings(); }

    void typeLabels_data();
    void typeLabels();
    void modeLabels_data();
    void modeLabels();

    void emptyBeforeFirstLoad();
    void tableShowsEveryRecord();
    void checkColumnSwitchesRowAndEditorPage();
    void editsOfTextColumnsAreDropped();
    void selectionSurvivesReload();
    void selectionBeyondShorterListIsCleared();
    void spaceSwitchesTheCurrentRow_data();
    void spaceSwitchesTheCurrentRow();
};

void TestParameterList::typeLabels_data()
{
    QTest::addColumn<ControlRecord>("record");
    QTest::addColumn<QString>("label");

    QTest::newRow("variations") << generateVariationsSettings() << "[Variation] Variations";
    QTest::newRow("slider") << named(Slider, "Amount") << "[Slider] Amount";
    QTest::newRow("int slider") << named(IntSlider, "Steps") << "[IntSlider] Steps";
    QTest::newRow("angle") << named(Angle, "Turn") << "[Angle] Turn";
    QTest::newRow("checkbox") << named(Checkbox, "Invert") << "[Checkbox] Invert";
    // 7 and -1 are no known types. The label says so but still shows the name, so the row can be
    // recognised.
    QTest::newRow("unknown type") << named(7, "Odd") << "[Unknown] Odd";
    QTest::newRow("negative type") << named(-1, "Odd") << "[Unknown] Odd";
    // makeControlRecord() leaves the name unset, and the id in angle brackets takes its place. An
    // empty name, as in the last row, is a name that was set, and it is shown as nothing.
    QTest::newRow("no name shows the id") << makeControlRecord(Slider, "blur2") << "[Slider] <blur2>";
    // A name that holds a placeholder is shown as it is, not filled again.
    QTest::newRow("name with %1") << named(Angle, "%1 %2") << "[Angle] %1 %2";
    QTest::newRow("empty name") << named(Slider, "") << "[Slider] ";
}

void TestParameterList::typeLabels()
{
    QFETCH(ControlRecord, record);
    QFETCH(QString, label);
    QCOMPARE(typeLabel(record), label);
}

// The hasLabel column is needed because "no label" is not the same as an empty one: modeLabel()
// returns an optional, and the rows with false expect it to hold nothing.
void TestParameterList::modeLabels_data()
{
    QTest::addColumn<ControlRecord>("record");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("hasLabel");

    // Freshly loaded records, Random over their initial ranges.
    QTest::newRow("slider") << makeControlRecord(Slider, "a") << "[Random] 0 -> 1" << true;
    QTest::newRow("angle") << makeControlRecord(Angle, "a") << "[Random] 0 -> 360" << true;
    QTest::newRow("int slider") << makeControlRecord(IntSlider, "a") << "[Random] 1 -> 1000" << true;
    QTest::newRow("checkbox") << makeControlRecord(Checkbox, "a") << "[Random] 0 -> 1" << true;
    QTest::newRow("variations") << generateVariationsSettings() << "[Random] 1 -> 30000" << true;

    ControlRecord toggle = makeControlRecord(Checkbox, "a");
    toggle.popState = Sweep;
    // A check box has two states, so its Sweep is shown as Toggle. That is why the loop below
    // leaves the check box out.
    QTest::newRow("checkbox sweeps as toggle") << toggle << "[Toggle] 0 -> 1" << true;
    // Includes 7, a type that does not exist: the wording of a sweep does not depend on knowing
    // the type. The ends 2 and 9 differ from the initial ranges above, so the label has to come
    // from the record.
    for (int32_t type : {int32_t(Variation), int32_t(Slider), int32_t(IntSlider), int32_t(Angle), 7}) {
        ControlRecord sweep = makeControlRecord(type, "a");
        sweep.popState = Sweep;
        sweep.minValue = 2;
        sweep.maxValue = 9;
        QTest::addRow("sweep, type %d", type) << sweep << "[Sweep] 2 -> 9" << true;
    }

    // Single-precision ends, as the Slider and Angle pages save them, print
    // as typed: the shortest text that reads back as the same float.
    ControlRecord saved = makeControlRecord(Slider, "a");
    // 0.2 has no exact binary form. The float nearest to it, widened to double, is about
    // 0.200000003, and printing that double in full would show digits the user never typed.
    saved.minValue = double(0.2f);
    saved.maxValue = double(0.8f);
    QTest::newRow("saved doubles") << saved << "[Random] 0.2 -> 0.8" << true;
    ControlRecord precise = makeControlRecord(Angle, "a");
    // A float keeps about nine digits at most, and 123.45679 is the shortest text that leads back
    // to this one. The other end shows that a very small number is written with an exponent.
    precise.minValue = double(123.456789f);
    precise.maxValue = double(1e-7f);
    QTest::newRow("float, all its digits") << precise << "[Random] 123.45679 -> 1e-07" << true;
    // A double that is no float (a setup file's 0.3) keeps the digits that
    // tell it from its neighbours.
    ControlRecord doubles = makeControlRecord(Slider, "a");
    doubles.minValue = 0.3;
    // In double arithmetic this sum is the next number above 0.3, not 0.3 itself. The two ends
    // therefore need different texts, and the second needs 17 digits to be told apart.
    doubles.maxValue = 0.1 + 0.2;
    QTest::newRow("doubles that are no float") << doubles << "[Random] 0.3 -> 0.30000000000000004" << true;
    ControlRecord whole = makeControlRecord(Angle, "a");
    whole.minValue = -90.0;
    // Too large for a 64-bit integer, which ends near 9.2e18, so a whole number cannot simply be
    // converted to one for printing. The other end shows that whole numbers have no decimal point.
    whole.maxValue = 3e20;
    QTest::newRow("whole doubles") << whole << "[Random] -90 -> 3e+20" << true;

    for (int32_t type : {int32_t(Slider), int32_t(IntSlider), int32_t(Angle)}) {
        ControlRecord spread = makeControlRecord(type, "a");
        spread.popState = Spread;
        spread.minValue = 2;
        spread.maxValue = 9;
        QTest::addRow("spread, type %d", type) << spread << "[Spread] 2 -> 9" << true;
    }
    ControlRecord listed = makeControlRecord(Angle, "a");
    listed.popState = List;
    // Blanks and commas both separate values. The label is built from the values read, not from
    // the text as typed, so it shows one kind of separator throughout.
    listed.listText = QStringLiteral("0.1 0.25,0.5");
    QTest::newRow("list, as the engine reads it") << listed << "[List] 0.1, 0.25, 0.5" << true;
    // One entry that is no number spoils the list: there is no label at all, not one with just the
    // 0.1.
    listed.listText = QStringLiteral("0.1, x");
    QTest::newRow("list that reads as no values") << listed << QString() << false;
    ControlRecord checkboxSpread = makeControlRecord(Checkbox, "a");
    checkboxSpread.popState = Spread;
    QTest::newRow("a check box does not spread") << checkboxSpread << QString() << false;

    ControlRecord grid = makeControlRecord(IntSlider, "a");
    grid.popState = Grid;
    grid.minValue = 2;
    grid.maxValue = 9;
    grid.gridSteps = 8;
    QTest::newRow("grid") << grid << "[Grid] 2 -> 9 in 8 steps" << true;
    ControlRecord checkboxGrid = makeControlRecord(Checkbox, "a");
    // The grid of a check box is its two states. Its label names them and shows neither a range
    // nor a number of steps.
    checkboxGrid.popState = Grid;
    QTest::newRow("a check box's grid") << checkboxGrid << "[Grid] off, on" << true;
    ControlRecord variationsGrid = generateVariationsSettings();
    variationsGrid.popState = Grid;
    QTest::newRow("the Variations row has no grid") << variationsGrid << QString() << false;

    // Unlike an unknown type, an unknown mode gets no text of its own, and the table leaves the
    // cell empty.
    for (int32_t mode : {7, -1}) {
        ControlRecord other = makeControlRecord(Slider, "a");
        other.popState = mode;
        QTest::addRow("mode %d", mode) << other << QString() << false;
    }
}

void TestParameterList::modeLabels()
{
    QFETCH(ControlRecord, record);
    QFETCH(QString, label);
    QFETCH(bool, hasLabel);
    const std::optional<QString> shown = modeLabel(record);
    // Compared before the label is read: a missing label fails here and ends the test, so the
    // optional is never read while empty.
    QCOMPARE(shown.has_value(), hasLabel);
    if (hasLabel)
        QCOMPARE(*shown, label);
}

void TestParameterList::emptyBeforeFirstLoad()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    // Asked twice, of the panel and of the model the view uses, because both have to agree that
    // there are no rows.
    QCOMPARE(c.controls().numberOfRowsInTableView(), 0);
    QCOMPARE(child<QTableView>(c, "mList")->model()->rowCount(), 0);
    QCOMPARE(c.controls().selectedRow(), -1);
    // Row 0 does not exist yet. The panel answers with an invalid value, which a view draws as an
    // empty cell.
    QVERIFY(!c.controls().objectValueForTableColumn(ControlsPanel::kParamColumn, 0).isValid());
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), 0);
}

void TestParameterList::tableShowsEveryRecord()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    std::vector<ControlRecord> records = oneOfEach();
    // Changed before install(), so the table sees the unknown mode from its first reload.
    records[2].popState = 7;
    install(c, records);

    QCOMPARE(child<QTableView>(c, "mList")->model()->rowCount(), 5);
    QCOMPARE(cellText(c, 0, ControlsPanel::kParamColumn), "[Slider] Amount");
    QCOMPARE(cellText(c, 4, ControlsPanel::kParamColumn), "[Variation] Variations");
    QCOMPARE(cellText(c, 1, ControlsPanel::kRandomColumn), "[Random] 1 -> 1000");
    QCOMPARE(cellText(c, 4, ControlsPanel::kRandomColumn), "[Random] 1 -> 30000");
    // A mode the engine does not vary leaves its cell empty.
    QVERIFY(!c.controls().objectValueForTableColumn(ControlsPanel::kRandomColumn, 2).isValid());
    QCOMPARE(checkState(c, 0), Qt::Unchecked);
    // The Variations row starts switched on, while the Slider row above starts off.
    QCOMPARE(checkState(c, 4), Qt::Checked);
    QCOMPARE(c.controls().objectValueForTableColumn(ControlsPanel::kCheckColumn, 4).toInt(), 1);
    // Column 3 and the rows 5 and -1 lie just outside this table. Such requests give an invalid
    // value and must not reach into the list of records.
    QVERIFY(!c.controls().objectValueForTableColumn(3, 0).isValid());
    QVERIFY(!c.controls().objectValueForTableColumn(ControlsPanel::kParamColumn, 5).isValid());
    QVERIFY(!c.controls().objectValueForTableColumn(ControlsPanel::kParamColumn, -1).isValid());
}

void TestParameterList::checkColumnSwitchesRowAndEditorPage()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    install(c, oneOfEach());
    // A reference into the session's own list, so the checks below see what the table writes. It
    // holds as long as the list is not replaced, which is why install() is not called again in
    // this test.
    ControlRecord& variations = c.filterSession().records()[4];
    variations.popState = Sweep;
    variations.minValue = 10;
    variations.startValue = 17;
    variations.maxValue = 20;
    // Selected after the record was changed, so the editor page is filled from the new values.
    child<QTableView>(c, "mList")->selectRow(4);
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), 5);

    clickCheckBox(c, 4, Qt::Unchecked);
    QCOMPARE(variations.active, 0);
    QCOMPARE(checkState(c, 4), Qt::Unchecked);
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), 0);

    clickCheckBox(c, 4, Qt::Checked);
    QCOMPARE(variations.active, 1);
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), 5);
    // The page is filled again from the record when the row is switched back on: index 1 stands
    // for Sweep, and the two fields show its ends, 10 and 20.
    QCOMPARE(child<QComboBox>(c, "mVAR_SliderMode")->currentIndex(), 1);
    QCOMPARE(child<QLineEdit>(c, "mVAR_FromField")->text(), "10");
    QCOMPARE(child<QLineEdit>(c, "mVAR_ToField")->text(), "20");
    // Switching a row changes nothing else in it.
    QCOMPARE(variations.startValue, Number(17));
    QCOMPARE(variations.popState, int32_t(Sweep));

    // Switching on a row that is not selected selects it: the page is the
    // one of the row just switched on.
    clickCheckBox(c, 0, Qt::Checked);
    // The record and the selection are checked apart: the click changes the first through the
    // model, and the second has to follow, away from row 4.
    QCOMPARE(c.filterSession().records()[0].active, 1);
    QCOMPARE(c.controls().selectedRow(), 0);
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), 1);
    // The title repeats the row's label, so the page says which control its range belongs to.
    QCOMPARE(child<QGroupBox>(c, "rangeGroup")->title(), QStringLiteral("Range: [Slider] Amount"));
}

void TestParameterList::editsOfTextColumnsAreDropped()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    install(c, oneOfEach());
    // The arguments are value, column and row. The first two calls aim at text columns of row 0;
    // the third aims at the check column of row 9, past the five rows. None may switch a record
    // on.
    c.controls().setObjectValue(1, ControlsPanel::kParamColumn, 0);
    c.controls().setObjectValue(1, ControlsPanel::kRandomColumn, 0);
    c.controls().setObjectValue(1, ControlsPanel::kCheckColumn, 9);
    QCOMPARE(c.filterSession().records()[0].active, 0);
    // setData() returns false for a refused edit, and the text is compared afterwards to show that
    // the refusal was real. The flags below keep a view from opening an editor in the first place.
    QVERIFY(!child<QTableView>(c, "mList")
                 ->model()
                 ->setData(child<QTableView>(c, "mList")->model()->index(0, ControlsPanel::kParamColumn), "x",
                           Qt::EditRole));
    QCOMPARE(cellText(c, 0, ControlsPanel::kParamColumn), "[Slider] Amount");
    QVERIFY(!(child<QTableView>(c, "mList")
                  ->model()
                  ->flags(child<QTableView>(c, "mList")->model()->index(0, ControlsPanel::kRandomColumn))
              & Qt::ItemIsEditable));
}

void TestParameterList::selectionSurvivesReload()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    install(c, oneOfEach());
    // Angle rows start switched off, and a row that is off shows page 0 when selected. Setting the
    // flag first brings up page 3 with the sliders used below.
    c.filterSession().records()[2].active = 1;
    child<QTableView>(c, "mList")->selectRow(2);
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), 3);
    child<DoubleSlider>(c, "mASL_FromSlider")->setDoubleValue(10);
    child<DoubleSlider>(c, "mASL_ToSlider")->setDoubleValue(20);
    // Writes the ends set on the sliders into the selected record. The cell then shows 10 -> 20,
    // and the selection must outlast the update of the table.
    c.controls().saveSelectedRange();
    QCOMPARE(c.controls().selectedRow(), 2);
    QCOMPARE(cellText(c, 2, ControlsPanel::kRandomColumn), "[Random] 10 -> 20");
    // A new list of the same length keeps the selected row.
    install(c, oneOfEach());
    // The records are new ones, so the selection is kept by row number and not by the record it
    // pointed to.
    QCOMPARE(c.controls().selectedRow(), 2);
}

void TestParameterList::selectionBeyondShorterListIsCleared()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    install(c, oneOfEach());
    child<QTableView>(c, "mList")->selectRow(4);
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), 5);
    // The Variations row exists in both lists, at row 4 before and at row 0 now. The selection
    // does not follow it there: row 4 is gone, so nothing is selected.
    install(c, {generateVariationsSettings()});
    QCOMPARE(child<QTableView>(c, "mList")->model()->rowCount(), 1);
    QCOMPARE(c.controls().selectedRow(), -1);
    // The editor follows: no row, no page.
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), 0);
}

// The key has to work from any of the three columns. The first is the special one: a Qt view
// switches a checkable cell on Space by itself, and the program's own handling must not add a
// second switch to that.
void TestParameterList::spaceSwitchesTheCurrentRow_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("On column") << int(ControlsPanel::kCheckColumn);
    QTest::newRow("Control column") << int(ControlsPanel::kParamColumn);
    QTest::newRow("Mode column") << int(ControlsPanel::kRandomColumn);
}

void TestParameterList::spaceSwitchesTheCurrentRow()
{
    QFETCH(int, column);
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.show();
    // Keys reach the table by way of the focus, and the focus needs an active window. The tests
    // that change the model directly do without this.
    QVERIFY(QTest::qWaitForWindowActive(&c));
    install(c, oneOfEach());
    child<QTableView>(c, "mList")->setFocus();
    // Sets the current cell, not just a selected row, because Space acts on the current one. The
    // row is off at this point, so it is selected and the page is still 0.
    child<QTableView>(c, "mList")->setCurrentIndex(child<QTableView>(c, "mList")->model()->index(2, column));
    QCOMPARE(c.controls().selectedRow(), 2);
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), 0);

    QTest::keyClick(child<QTableView>(c, "mList"), Qt::Key_Space);
    QCOMPARE(c.filterSession().records()[2].active, 1);
    QCOMPARE(checkState(c, 2), Qt::Checked);
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), 3);
    QCOMPARE(child<QGroupBox>(c, "rangeGroup")->title(), QStringLiteral("Range: [Angle] Turn"));
    // Once, not twice: the cell's own handling does not switch it back.
    QTest::keyClick(child<QTableView>(c, "mList"), Qt::Key_Space);
    // A second press has to undo the first. With two switches for each press the record would end
    // where it started both times, and the check for 1 above would have failed.
    QCOMPARE(c.filterSession().records()[2].active, 0);
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), 0);
    // No other row changed, and the selection stayed.
    for (size_t row : {0u, 1u, 3u})
        QCOMPARE(c.filterSession().records()[row].active, 0);
    // The loop above passes over row 4, the Variations row, because that one starts switched on.
    QCOMPARE(c.controls().selectedRow(), 2);
}

QTEST_MAIN(TestParameterList)
#include "test_parameter_list.moc"
