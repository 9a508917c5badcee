// The parameter table: its labels, the check column and the selection, on
// the real window.

#include "core/filter/record_labels.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "window/batch_controller.h"
#include "window/editing/parameter_table_model.h"

#include <QtTest>

Q_DECLARE_METATYPE(ControlRecord)

namespace {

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

void install(BatchController& c, std::vector<ControlRecord> records)
{
    c.mControlsArray = std::move(records);
    c.mTableModel->reloadData();
}

QString cellText(const BatchController& c, int row, int column)
{
    return c.mTableModel->data(c.mTableModel->index(row, column), Qt::DisplayRole).toString();
}

Qt::CheckState checkState(const BatchController& c, int row)
{
    return c.mTableModel->data(c.mTableModel->index(row, BatchController::kCheckColumn), Qt::CheckStateRole)
        .value<Qt::CheckState>();
}

// What the table does when the user clicks a row's check box.
void clickCheckBox(BatchController& c, int row, Qt::CheckState state)
{
    QVERIFY(
        c.mTableModel->setData(c.mTableModel->index(row, BatchController::kCheckColumn), state, Qt::CheckStateRole));
}

}  // namespace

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
    QTest::newRow("unknown type") << named(7, "Odd") << "[Unknown] Odd";
    QTest::newRow("negative type") << named(-1, "Odd") << "[Unknown] Odd";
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
    QTest::newRow("checkbox sweeps as toggle") << toggle << "[Toggle] 0 -> 1" << true;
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
    saved.minValue = double(0.2f);
    saved.maxValue = double(0.8f);
    QTest::newRow("saved doubles") << saved << "[Random] 0.2 -> 0.8" << true;
    ControlRecord precise = makeControlRecord(Angle, "a");
    precise.minValue = double(123.456789f);
    precise.maxValue = double(1e-7f);
    QTest::newRow("float, all its digits") << precise << "[Random] 123.45679 -> 1e-07" << true;
    // A double that is no float (a setup file's 0.3) keeps the digits that
    // tell it from its neighbours.
    ControlRecord doubles = makeControlRecord(Slider, "a");
    doubles.minValue = 0.3;
    doubles.maxValue = 0.1 + 0.2;
    QTest::newRow("doubles that are no float") << doubles << "[Random] 0.3 -> 0.30000000000000004" << true;
    ControlRecord whole = makeControlRecord(Angle, "a");
    whole.minValue = -90.0;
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
    listed.listText = QStringLiteral("0.1 0.25,0.5");
    QTest::newRow("list, as the engine reads it") << listed << "[List] 0.1, 0.25, 0.5" << true;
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
    checkboxGrid.popState = Grid;
    QTest::newRow("a check box's grid") << checkboxGrid << "[Grid] off, on" << true;
    ControlRecord variationsGrid = generateVariationsSettings();
    variationsGrid.popState = Grid;
    QTest::newRow("the Variations row has no grid") << variationsGrid << QString() << false;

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
    QCOMPARE(shown.has_value(), hasLabel);
    if (hasLabel)
        QCOMPARE(*shown, label);
}

void TestParameterList::emptyBeforeFirstLoad()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    QCOMPARE(c.numberOfRowsInTableView(), 0);
    QCOMPARE(c.ui.mList->model()->rowCount(), 0);
    QCOMPARE(c.selectedRow(), -1);
    QVERIFY(!c.objectValueForTableColumn(BatchController::kParamColumn, 0).isValid());
    QCOMPARE(c.ui.mParamTab->currentIndex(), 0);
}

void TestParameterList::tableShowsEveryRecord()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    std::vector<ControlRecord> records = oneOfEach();
    records[2].popState = 7;
    install(c, records);

    QCOMPARE(c.ui.mList->model()->rowCount(), 5);
    QCOMPARE(cellText(c, 0, BatchController::kParamColumn), "[Slider] Amount");
    QCOMPARE(cellText(c, 4, BatchController::kParamColumn), "[Variation] Variations");
    QCOMPARE(cellText(c, 1, BatchController::kRandomColumn), "[Random] 1 -> 1000");
    QCOMPARE(cellText(c, 4, BatchController::kRandomColumn), "[Random] 1 -> 30000");
    // A mode the engine does not vary leaves its cell empty.
    QVERIFY(!c.objectValueForTableColumn(BatchController::kRandomColumn, 2).isValid());
    QCOMPARE(checkState(c, 0), Qt::Unchecked);
    QCOMPARE(checkState(c, 4), Qt::Checked);
    QCOMPARE(c.objectValueForTableColumn(BatchController::kCheckColumn, 4).toInt(), 1);
    QVERIFY(!c.objectValueForTableColumn(3, 0).isValid());
    QVERIFY(!c.objectValueForTableColumn(BatchController::kParamColumn, 5).isValid());
    QVERIFY(!c.objectValueForTableColumn(BatchController::kParamColumn, -1).isValid());
}

void TestParameterList::checkColumnSwitchesRowAndEditorPage()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    install(c, oneOfEach());
    ControlRecord& variations = c.mControlsArray[4];
    variations.popState = Sweep;
    variations.minValue = 10;
    variations.startValue = 17;
    variations.maxValue = 20;
    c.ui.mList->selectRow(4);
    QCOMPARE(c.ui.mParamTab->currentIndex(), 5);

    clickCheckBox(c, 4, Qt::Unchecked);
    QCOMPARE(variations.active, 0);
    QCOMPARE(checkState(c, 4), Qt::Unchecked);
    QCOMPARE(c.ui.mParamTab->currentIndex(), 0);

    clickCheckBox(c, 4, Qt::Checked);
    QCOMPARE(variations.active, 1);
    QCOMPARE(c.ui.mParamTab->currentIndex(), 5);
    QCOMPARE(c.ui.mVAR_SliderMode->currentIndex(), 1);
    QCOMPARE(c.ui.mVAR_FromField->text(), "10");
    QCOMPARE(c.ui.mVAR_ToField->text(), "20");
    // Switching a row changes nothing else in it.
    QCOMPARE(variations.startValue, Number(17));
    QCOMPARE(variations.popState, int32_t(Sweep));

    // Switching on a row that is not selected selects it: the page is the
    // one of the row just switched on.
    clickCheckBox(c, 0, Qt::Checked);
    QCOMPARE(c.mControlsArray[0].active, 1);
    QCOMPARE(c.selectedRow(), 0);
    QCOMPARE(c.ui.mParamTab->currentIndex(), 1);
    QCOMPARE(c.ui.rangeGroup->title(), QStringLiteral("Range: [Slider] Amount"));
}

void TestParameterList::editsOfTextColumnsAreDropped()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    install(c, oneOfEach());
    c.setObjectValue(1, BatchController::kParamColumn, 0);
    c.setObjectValue(1, BatchController::kRandomColumn, 0);
    c.setObjectValue(1, BatchController::kCheckColumn, 9);
    QCOMPARE(c.mControlsArray[0].active, 0);
    QVERIFY(!c.mTableModel->setData(c.mTableModel->index(0, BatchController::kParamColumn), "x", Qt::EditRole));
    QCOMPARE(cellText(c, 0, BatchController::kParamColumn), "[Slider] Amount");
    QVERIFY(!(c.mTableModel->flags(c.mTableModel->index(0, BatchController::kRandomColumn)) & Qt::ItemIsEditable));
}

void TestParameterList::selectionSurvivesReload()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    install(c, oneOfEach());
    c.mControlsArray[2].active = 1;
    c.ui.mList->selectRow(2);
    QCOMPARE(c.ui.mParamTab->currentIndex(), 3);
    c.ui.mASL_FromSlider->setDoubleValue(10);
    c.ui.mASL_ToSlider->setDoubleValue(20);
    c.saveASL();
    QCOMPARE(c.selectedRow(), 2);
    QCOMPARE(cellText(c, 2, BatchController::kRandomColumn), "[Random] 10 -> 20");
    // A new list of the same length keeps the selected row.
    install(c, oneOfEach());
    QCOMPARE(c.selectedRow(), 2);
}

void TestParameterList::selectionBeyondShorterListIsCleared()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    install(c, oneOfEach());
    c.ui.mList->selectRow(4);
    QCOMPARE(c.ui.mParamTab->currentIndex(), 5);
    install(c, {generateVariationsSettings()});
    QCOMPARE(c.ui.mList->model()->rowCount(), 1);
    QCOMPARE(c.selectedRow(), -1);
    // The editor follows: no row, no page.
    QCOMPARE(c.ui.mParamTab->currentIndex(), 0);
}

void TestParameterList::spaceSwitchesTheCurrentRow_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("On column") << int(BatchController::kCheckColumn);
    QTest::newRow("Control column") << int(BatchController::kParamColumn);
    QTest::newRow("Mode column") << int(BatchController::kRandomColumn);
}

void TestParameterList::spaceSwitchesTheCurrentRow()
{
    QFETCH(int, column);
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    c.show();
    QVERIFY(QTest::qWaitForWindowActive(&c));
    install(c, oneOfEach());
    c.ui.mList->setFocus();
    c.ui.mList->setCurrentIndex(c.mTableModel->index(2, column));
    QCOMPARE(c.selectedRow(), 2);
    QCOMPARE(c.ui.mParamTab->currentIndex(), 0);

    QTest::keyClick(c.ui.mList, Qt::Key_Space);
    QCOMPARE(c.mControlsArray[2].active, 1);
    QCOMPARE(checkState(c, 2), Qt::Checked);
    QCOMPARE(c.ui.mParamTab->currentIndex(), 3);
    QCOMPARE(c.ui.rangeGroup->title(), QStringLiteral("Range: [Angle] Turn"));
    // Once, not twice: the cell's own handling does not switch it back.
    QTest::keyClick(c.ui.mList, Qt::Key_Space);
    QCOMPARE(c.mControlsArray[2].active, 0);
    QCOMPARE(c.ui.mParamTab->currentIndex(), 0);
    // No other row changed, and the selection stayed.
    for (size_t row : {0u, 1u, 3u})
        QCOMPARE(c.mControlsArray[row].active, 0);
    QCOMPARE(c.selectedRow(), 2);
}

QTEST_MAIN(TestParameterList)
#include "test_parameter_list.moc"
