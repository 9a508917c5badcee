// The range editor pages: which page a row opens, what it shows, what a
// save stores, and the fields and sliders kept in step while the user edits.

#include "window/batch_controller.h"
#include "window/editing/parameter_table_model.h"
#include "window/editing/range_values.h"
#include "window/platform/double_slider.h"
#include "window/platform/number_formatter.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"

#include <QApplication>
#include <QtTest>

// Q_DECLARE_METATYPE lets the data tables below carry these types in addColumn, newRow and QFETCH.
// It has to stand at global scope, before the first use of the types as a column.
Q_DECLARE_METATYPE(ControlRecord)
Q_DECLARE_METATYPE(Number)

namespace {

// makeControlRecord alone gives a record that is off and opens no page, as the "inactive slider"
// row of pageForRow_data shows, so tests that need a page for a row start from this one.
ControlRecord active(int32_t type)
{
    ControlRecord record = makeControlRecord(type, QStringLiteral("c"));
    record.active = 1;
    return record;
}

// Passing std::nullopt as controlMax gives a record without a maximum of its own. startValue
// begins at the lower end, which is also where a save puts it.
ControlRecord intSlider(std::optional<int32_t> controlMax, int32_t from, int32_t to)
{
    ControlRecord record = active(IntSlider);
    record.controlMax = controlMax;
    record.minValue = from;
    record.startValue = from;
    record.maxValue = to;
    return record;
}

// The controller with `records` as its list and row 0 selected.
void showRow(BatchController& c, std::vector<ControlRecord> records, int row = 0)
{
    // The array is replaced before the reload so that the table reads the new records. Clearing
    // the selection before selecting makes the select a real change even when the same row was
    // selected already; Qt signals nothing for a selection that stays as it was.
    c.mControlsArray = std::move(records);
    c.mTableModel->reloadData();
    c.ui.mList->clearSelection();
    c.ui.mList->selectRow(row);
}

// Types `text` into `field` as the user does: focus, select all, keys, Tab.
void typeInto(BatchController& c, QLineEdit* field, const QString& text)
{
    // The edit ends when the focus leaves the field, so the field must first really have it. Qt
    // gives keyboard focus only within an active window, so callers show the window and wait for
    // it before they type.
    field->setFocus(Qt::TabFocusReason);
    QVERIFY(QApplication::focusWidget() == field);
    field->selectAll();
    // The first key replaces the selected text. An empty `text` would send no key and leave the
    // old content in place, so this helper cannot be used to empty a field.
    QTest::keyClicks(field, text);
    c.ui.mList->setFocus(Qt::TabFocusReason);
}

// The widgets of one editor page, borrowed from the controller's ui and usable only while that
// controller lives. `from` and `to` are null for the checkbox page, which has a mode but no range
// to type.
struct Page {
    QComboBox* mode;
    QLineEdit* from;
    QLineEdit* to;
    QPushButton* save;
};

// Every type without a case of its own falls to the variations page, so an unknown type gets that
// page too. A Checkbox result must not go to typeInto, because its fields are null.
Page pageFor(BatchController& c, int32_t type)
{
    switch (type) {
    case Slider: return {c.ui.mSL_SliderMode, c.ui.mSL_FromField, c.ui.mSL_ToField, c.ui.saveSLButton};
    case IntSlider: return {c.ui.mISL_SliderMode, c.ui.mISL_FromField, c.ui.mISL_ToField, c.ui.saveISLButton};
    case Angle: return {c.ui.mASL_SliderMode, c.ui.mASL_FromField, c.ui.mASL_ToField, c.ui.saveASLButton};
    case Checkbox: return {c.ui.mCHK_SliderMode, nullptr, nullptr, c.ui.saveCHKButton};
    default: return {c.ui.mVAR_SliderMode, c.ui.mVAR_FromField, c.ui.mVAR_ToField, c.ui.saveVARButton};
    }
}

} // namespace

class TestRangeEditors : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once, before the first test and not before each one. The tests that need
    // a window build their own desktop and controller instead of sharing them.
    void initTestCase() { resetSettings(); }

    void singlePrecisionRanges_data();
    void singlePrecisionRanges();
    void wholeNumberRanges_data();
    void wholeNumberRanges();
    void typedValues_data();
    void typedValues();
    void fieldTexts_data();
    void fieldTexts();

    void pageForRow_data();
    void pageForRow();
    void pageShowsSavedRange();
    void intSliderLimitIsInPlaceBeforeValues();
    void intSliderWithoutMaximumGetsDefaultLimit();

    void saveTypedRange_data();
    void saveTypedRange();
    void checkboxSaveStoresFixedRange();
    void saveWithoutSelectionBeepsAndLogs();
    void saveRestartsSweep();

    void sliderMoveShowsInField();
    void typedValueIsClampedToLimit();
};

void TestRangeEditors::singlePrecisionRanges_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");

    // The ends are rounded to single precision and widened back to double: 0.2 becomes
    // 0.20000000298023224 and 0.8 becomes 0.800000011920929. Both 0 and 360 survive the rounding
    // unchanged.
    QTest::newRow("0.2 to 0.8") << 0.2 << 0.8 << true << 0.20000000298023224 << 0.800000011920929;
    QTest::newRow("0 to 360") << 0.0 << 360.0 << true << 0.0 << 360.0;
    QTest::newRow("equal ends") << 0.5 << 0.5 << false << 0.0 << 0.0;
    QTest::newRow("reversed") << 0.8 << 0.2 << false << 0.0 << 0.0;
    // The two doubles differ by 1e-11, but neighbouring floats near 0.3 lie about 3e-8 apart, so
    // both round to the same float. The ends must therefore be compared after rounding, not
    // before.
    QTest::newRow("equal once rounded") << 0.3 << 0.30000000001 << false << 0.0 << 0.0;
}

void TestRangeEditors::singlePrecisionRanges()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(bool, accepted);
    const std::optional<SavedRange> range = singlePrecisionRange(from, to);
    QCOMPARE(range.has_value(), accepted);
    // A refused range is an empty optional, which must not be dereferenced. The zeros in the lower
    // and upper columns of such rows are only fillers.
    if (!accepted)
        return;
    QFETCH(double, lower);
    QFETCH(double, upper);
    // Only the precision is single; the stored type must still be double. QCOMPARE on doubles
    // allows a relative difference of about 1e-12, tight enough to tell 0.2 from
    // 0.20000000298023224.
    QVERIFY(std::holds_alternative<double>(range->lower));
    QVERIFY(std::holds_alternative<double>(range->upper));
    QCOMPARE(std::get<double>(range->lower), lower);
    QCOMPARE(std::get<double>(range->upper), upper);
}

void TestRangeEditors::wholeNumberRanges_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("5 to 6") << 5 << 6 << true;
    QTest::newRow("5 to 5") << 5 << 5 << false;
    QTest::newRow("6 to 5") << 6 << 5 << false;
    QTest::newRow("negative") << -3 << -2 << true;
    // The ends have to be compared directly: INT32_MAX minus INT32_MIN does not fit in 32 bits, so
    // a test on the difference would overflow for this row.
    QTest::newRow("full range") << INT32_MIN << INT32_MAX << true;
}

void TestRangeEditors::wholeNumberRanges()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(bool, accepted);
    const std::optional<SavedRange> range = wholeNumberRange(from, to);
    QCOMPARE(range.has_value(), accepted);
    if (accepted) {
        // Comparing whole Number objects checks the type along with the value, since variants
        // holding different alternatives are never equal. A lower end stored as the double 5.0
        // would fail here.
        QCOMPARE(range->lower, Number(int32_t(from)));
        QCOMPARE(range->upper, Number(int32_t(to)));
    }
}

void TestRangeEditors::typedValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<bool>("integral");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");

    // A number outside the range is still a number and is pulled to the nearer end, so "2" gives
    // 1.0 and "-1" gives 0.0. Only text that is no number at all yields an empty result.
    QTest::newRow("exact, not the nearest tick") << "0.3" << 1.0 << false << true << 0.3;
    QTest::newRow("spaces around") << " 0.25 " << 1.0 << false << true << 0.25;
    QTest::newRow("above the range") << "2" << 1.0 << false << true << 1.0;
    QTest::newRow("below the range") << "-1" << 1.0 << false << true << 0.0;
    QTest::newRow("exponent") << "1e2" << 360.0 << false << true << 100.0;
    // The fraction is dropped, not rounded: 5.7 gives 5, where rounding would give 6.
    QTest::newRow("integral truncates") << "5.7" << 50.0 << true << true << 5.0;
    QTest::newRow("integral clamps") << "75" << 50.0 << true << true << 50.0;
    QTest::newRow("empty") << "" << 1.0 << false << false << 0.0;
    QTest::newRow("sign alone") << "-" << 1.0 << false << false << 0.0;
    QTest::newRow("letters") << "abc" << 1.0 << false << false << 0.0;
    QTest::newRow("comma is no decimal point") << "1,5" << 360.0 << false << false << 0.0;
    // Qt's own number parsing accepts "nan", and a NaN slips through clamping because comparisons
    // with it are false. It has to be refused explicitly or it could end up as a slider value.
    QTest::newRow("not a number") << "nan" << 1.0 << false << false << 0.0;
}

void TestRangeEditors::typedValues()
{
    QFETCH(QString, text);
    QFETCH(double, maximum);
    QFETCH(bool, integral);
    QFETCH(bool, isNumber);
    const std::optional<double> taken = typedSliderValue(text, 0.0, maximum, integral);
    QCOMPARE(taken.has_value(), isNumber);
    if (isNumber) {
        QFETCH(double, value);
        QCOMPARE(*taken, value);
    }
}

void TestRangeEditors::fieldTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("whole") << 30000.0 << "30000";
    QTest::newRow("zero") << 0.0 << "0";
    // 0.2f widened to double is 0.20000000298023224, yet the field shows "0.2", so a saved value
    // reads the way it was typed. The table label in saveTypedRange_data shows the longer digits
    // instead.
    QTest::newRow("saved single precision") << double(0.2f) << "0.2";
    QTest::newRow("angle") << 123.456 << "123.456";
    QTest::newRow("negative") << -0.5 << "-0.5";
    // Qt's default number format keeps six significant digits and would give "2.14748e+09" here.
    // Field text must keep every digit of a whole number and stay free of an exponent.
    QTest::newRow("large whole") << 2147483647.0 << "2147483647";
}

void TestRangeEditors::fieldTexts()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(fieldText(value), text);
}

void TestRangeEditors::pageForRow_data()
{
    QTest::addColumn<ControlRecord>("record");
    QTest::addColumn<int>("page");

    // Page 0 is the one shown when there is nothing to edit: no selection, a record that is off,
    // or a type without an editor. The editors themselves are pages 1 to 5.
    QTest::newRow("slider") << active(Slider) << 1;
    QTest::newRow("int slider") << active(IntSlider) << 2;
    QTest::newRow("angle") << active(Angle) << 3;
    QTest::newRow("checkbox") << active(Checkbox) << 4;
    QTest::newRow("variations") << generateVariationsSettings() << 5;
    QTest::newRow("inactive slider") << makeControlRecord(Slider, "c") << 0;
    QTest::newRow("unknown type") << active(7) << 0;
    ControlRecord switchedOn = makeControlRecord(Angle, "c");
    // The flag counts as on whenever it differs from zero, so comparing it with 1 would lose this
    // row.
    switchedOn.active = -1;
    QTest::newRow("any non-zero is on") << switchedOn << 3;
}

void TestRangeEditors::pageForRow()
{
    QFETCH(ControlRecord, record);
    QFETCH(int, page);
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    // An earlier row opened another page; the new row replaces it.
    showRow(c, {active(Checkbox), record}, 0);
    QCOMPARE(c.ui.mParamTab->currentIndex(), 4);
    c.ui.mList->selectRow(1);
    QCOMPARE(c.ui.mParamTab->currentIndex(), page);
    c.ui.mList->clearSelection();
    QCOMPARE(c.ui.mParamTab->currentIndex(), 0);
}

void TestRangeEditors::pageShowsSavedRange()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    showRow(c, {generateVariationsSettings()});
    QCOMPARE(c.ui.mParamTab->currentIndex(), 5);
    QCOMPARE(c.ui.mVAR_SliderMode->currentIndex(), 0);
    QCOMPARE(c.ui.mVAR_FromField->text(), "1");
    QCOMPARE(c.ui.mVAR_ToField->text(), "30000");
    QCOMPARE(c.ui.mVAR_FromSlider->doubleValue(), 1.0);
    QCOMPARE(c.ui.mVAR_ToSlider->doubleValue(), 30000.0);

    ControlRecord angle = active(Angle);
    angle.popState = Sweep;
    // The slider must hold the saved value in full, about 0.3000000119, while the field shows the
    // short text "0.3". Taking the value back from the field's text would change it.
    angle.minValue = double(0.3f);
    angle.maxValue = 270.0;
    showRow(c, {angle});
    QCOMPARE(c.ui.mParamTab->currentIndex(), 3);
    QCOMPARE(c.ui.mASL_SliderMode->currentIndex(), 1);
    QCOMPARE(c.ui.mASL_FromSlider->doubleValue(), double(0.3f));
    QCOMPARE(c.ui.mASL_FromField->text(), "0.3");
    QCOMPARE(c.ui.mASL_ToField->text(), "270");

    ControlRecord toggle = active(Checkbox);
    toggle.popState = Sweep;
    showRow(c, {toggle});
    QCOMPARE(c.ui.mCHK_SliderMode->currentIndex(), 1);
}

void TestRangeEditors::intSliderLimitIsInPlaceBeforeValues()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    // Beyond the page's earlier limit of 1000: set before the limit, the
    // values would be clamped.
    showRow(c, {intSlider(2000, 1200, 1500)});
    QCOMPARE(c.ui.mParamTab->currentIndex(), 2);
    QCOMPARE(c.ui.mISL_FromSlider->maxValue(), 2000.0);
    QCOMPARE(c.ui.mISL_ToSlider->doubleValue(), 1500.0);
    QCOMPARE(c.ui.mISL_FromField->text(), "1200");
    QCOMPARE(c.ui.mISL_ToField->text(), "1500");

    showRow(c, {intSlider(50, 1, 50)});
    // The limit is kept in two places, the slider and the field's formatter, and both must follow
    // the record. Here they come down from 2000 to 50, and the value 50, equal to the limit, is
    // still allowed.
    for (const DoubleSlider* slider : {c.ui.mISL_FromSlider, c.ui.mISL_ToSlider})
        QCOMPARE(slider->maxValue(), 50.0);
    for (const QLineEdit* field : {c.ui.mISL_FromField, c.ui.mISL_ToField})
        QCOMPARE(NumberFormatter::of(field)->maximum(), std::optional<double>(50.0));
    QCOMPARE(c.ui.mISL_ToSlider->doubleValue(), 50.0);
}

void TestRangeEditors::intSliderWithoutMaximumGetsDefaultLimit()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    showRow(c, {intSlider(50, 1, 50)});
    // The next IntSlider has no maximum of its own; the earlier one's 50 must
    // not hold it back.
    showRow(c, {intSlider(std::nullopt, 1, 1000)});
    // With no maximum in the record the limit falls back to 1000. Were the earlier 50 still in
    // force, the saved 1000 would be clamped and the field would read "50".
    QCOMPARE(c.ui.mISL_ToSlider->maxValue(), 1000.0);
    QCOMPARE(NumberFormatter::of(c.ui.mISL_ToField)->maximum(), std::optional<double>(1000.0));
    QCOMPARE(c.ui.mISL_ToField->text(), "1000");
    QCOMPARE(c.ui.mISL_FromSlider->doubleValue(), 1.0);
}

void TestRangeEditors::saveTypedRange_data()
{
    QTest::addColumn<ControlRecord>("record");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<Number>("lower");
    QTest::addColumn<Number>("upper");
    QTest::addColumn<QString>("label");

    // Fills the lower and upper columns of refused rows; saveTypedRange returns before it fetches
    // them.
    const Number none = 0;
    QTest::newRow("slider") << active(Slider) << 1 << "0.2" << "0.8" << true << Number(0.20000000298023224)
                            << Number(0.800000011920929) << "[Sweep] 0.2000000029802322 -> 0.800000011920929";
    QTest::newRow("slider, equal ends") << active(Slider) << 0 << "0.5" << "0.5" << false << none << none << "";
    // The typed 7 is clamped to the slider's upper end of 1 before the save checks the range, so
    // 0.5 to 1 is stored instead of being refused.
    QTest::newRow("slider, typed past its end") << active(Slider) << 0 << "0.5" << "7" << true << Number(0.5)
                                                << Number(1.0) << "[Random] 0.5 -> 1";
    QTest::newRow("angle, equal once rounded") << active(Angle) << 0 << "0.3" << "0.30000000001" << false << none
                                               << none << "";
    QTest::newRow("angle") << active(Angle) << 0 << "90" << "180.5" << true << Number(90.0) << Number(180.5)
                           << "[Random] 90 -> 180.5";
    QTest::newRow("int slider, equal ends") << active(IntSlider) << 0 << "5" << "5" << false << none << none << "";
    QTest::newRow("int slider") << active(IntSlider) << 1 << "5" << "6" << true << Number(5) << Number(6)
                                << "[Sweep] 5 -> 6";
    // Each end is cut to a whole number before the ends are compared: 5.9 becomes 5 and 6.9
    // becomes 6, which is still a rising range.
    QTest::newRow("int slider, fraction typed") << active(IntSlider) << 0 << "5.9" << "6.9" << true << Number(5)
                                                << Number(6) << "[Random] 5 -> 6";
    QTest::newRow("variations, reversed") << generateVariationsSettings() << 0 << "200" << "100" << false << none
                                          << none << "";
    QTest::newRow("variations") << generateVariationsSettings() << 1 << "100" << "200" << true << Number(100)
                                << Number(200) << "[Sweep] 100 -> 200";
}

void TestRangeEditors::saveTypedRange()
{
    QFETCH(ControlRecord, record);
    QFETCH(int, mode);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, accepted);
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowActive(c.window()));
    showRow(c, {record});
    // Read before any edit, so that a refused save can be shown to leave the table text alone.
    const QString labelBefore = c.objectValueForTableColumn(BatchController::mRandomColumn, 0).toString();

    const Page page = pageFor(c, record.controlType);
    page.mode->setCurrentIndex(mode);
    typeInto(c, page.from, from);
    typeInto(c, page.to, to);
    QTest::mouseClick(page.save, Qt::LeftButton);

    // Looked up after the click, because a reference taken earlier would dangle if the save
    // replaced the array.
    const ControlRecord& saved = c.mControlsArray[0];
    const QString shownLabel = c.objectValueForTableColumn(BatchController::mRandomColumn, 0).toString();
    if (!accepted) {
        // A refused range beeps once and logs nothing, unlike a save without a selected row, which
        // also writes a log line. The refusal is all or nothing: the chosen mode is not stored
        // either.
        QCOMPARE(desktop.beeps, 1);
        QVERIFY(desktop.logLines.isEmpty());
        QCOMPARE(saved.minValue, record.minValue);
        QCOMPARE(saved.maxValue, record.maxValue);
        QCOMPARE(saved.popState, record.popState);
        QCOMPARE(shownLabel, labelBefore);
        // The page keeps what the user set.
        QCOMPARE(page.from->text(), from);
        return;
    }
    QFETCH(Number, lower);
    QFETCH(Number, upper);
    QFETCH(QString, label);
    QCOMPARE(desktop.beeps, 0);
    // The index in the mode box is stored as it is: 0 is labelled "[Random]" and 1 "[Sweep]", so
    // the order of the box's entries must match the stored values.
    QCOMPARE(saved.popState, mode);
    QCOMPARE(saved.minValue, lower);
    QCOMPARE(saved.startValue, lower);
    QCOMPARE(saved.maxValue, upper);
    QCOMPARE(shownLabel, label);
    // The save changes the text of the row in the table, and the row has to stay selected through
    // that, or the page would close under the user.
    QCOMPARE(c.selectedRow(), 0);
}

void TestRangeEditors::checkboxSaveStoresFixedRange()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    ControlRecord odd = active(Checkbox);
    // None of 4, 7 and 9 is a value the save writes, so the checks below pass only if all three
    // are overwritten with 0, 0 and 1. The page has no range fields to take them from.
    odd.minValue = 4;
    odd.startValue = 7;
    odd.maxValue = 9;
    showRow(c, {odd});
    c.ui.mCHK_SliderMode->setCurrentIndex(1);
    QTest::mouseClick(c.ui.saveCHKButton, Qt::LeftButton);
    const ControlRecord& saved = c.mControlsArray[0];
    QCOMPARE(saved.popState, int32_t(Sweep));
    QCOMPARE(saved.minValue, Number(0));
    QCOMPARE(saved.startValue, Number(0));
    QCOMPARE(saved.maxValue, Number(1));
    QCOMPARE(c.objectValueForTableColumn(BatchController::mRandomColumn, 0).toString(), "[Toggle] 0 -> 1");
    QCOMPARE(desktop.beeps, 0);
}

void TestRangeEditors::saveWithoutSelectionBeepsAndLogs()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    showRow(c, {active(Slider), generateVariationsSettings()});
    c.ui.mList->clearSelection();
    // The sliders hold a valid range, 0.1 to 0.9, so the missing selection is the only ground for
    // refusing the slider save. If it were stored anywhere, the first record's maximum would no
    // longer be 1.0.
    c.ui.mSL_FromSlider->setDoubleValue(0.1);
    c.ui.mSL_ToSlider->setDoubleValue(0.9);
    c.saveSL();
    c.saveISL();
    c.saveASL();
    c.saveCHK();
    c.saveVAR();
    // One beep and one log line for each of the five save methods, so each must check the
    // selection itself.
    QCOMPARE(desktop.beeps, 5);
    QCOMPARE(desktop.logLines, QStringList(5, "Opps - tried to save with no row selected"));
    QCOMPARE(c.mControlsArray[0].maxValue, Number(1.0));
    QCOMPARE(c.mControlsArray[1].maxValue, Number(30000));
}

void TestRangeEditors::saveRestartsSweep()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    ControlRecord swept = active(Slider);
    swept.popState = Sweep;
    // Stands for a sweep that is already part of the way through its range. Saving without
    // touching the page must put the start back to the lower end, from 0.75 to 0, and leave the
    // range as it was.
    swept.startValue = 0.75;
    showRow(c, {swept});
    c.saveSL();
    QCOMPARE(c.mControlsArray[0].startValue, Number(0.0));
    QCOMPARE(c.mControlsArray[0].maxValue, Number(1.0));
}

void TestRangeEditors::sliderMoveShowsInField()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    showRow(c, {generateVariationsSettings()});
    // The thumb as the user drags it: one tick per whole number from 1.
    c.ui.mVAR_ToSlider->setValue(499);
    // Ticks count from 0 while the range starts at 1, so tick 499 stands for 1 + 499 = 500. Moving
    // the thumb must update the field as well, and the save then stores the whole number 500.
    QCOMPARE(c.ui.mVAR_ToSlider->doubleValue(), 500.0);
    QCOMPARE(c.ui.mVAR_ToField->text(), "500");
    c.saveVAR();
    QCOMPARE(c.mControlsArray[0].maxValue, Number(500));

    showRow(c, {active(Slider)});
    // A quarter of the top tick on a range from 0 to 1 is 0.25, so the test does not depend on how
    // many ticks the slider has.
    c.ui.mSL_FromSlider->setValue(c.ui.mSL_FromSlider->maximum() / 4);
    QCOMPARE(c.ui.mSL_FromField->text(), "0.25");
}

void TestRangeEditors::typedValueIsClampedToLimit()
{
    RecordingDesktop desktop;
    BatchController c(desktop);
    c.loadWindow();
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowActive(c.window()));
    showRow(c, {intSlider(50, 1, 50)});
    typeInto(c, c.ui.mISL_FromField, "75");
    QCOMPARE(c.ui.mISL_FromSlider->doubleValue(), 50.0);
    // A finished edit shows what the slider took.
    QCOMPARE(c.ui.mISL_FromField->text(), "50");
    // Text that is no number leaves the slider where it was, and the end of the edit puts the
    // slider's value back in the field: "x" gives way to "50".
    typeInto(c, c.ui.mISL_FromField, "x");
    QCOMPARE(c.ui.mISL_FromSlider->doubleValue(), 50.0);
    QCOMPARE(c.ui.mISL_FromField->text(), "50");

    // The formatter's limit holds even where the slider would go further.
    NumberFormatter::of(c.ui.mISL_ToField)->setMaximum(20);
    // The slider itself would accept 30, as its own limit is 50. The formatter clamps the typed
    // value to 20 first, and that is what reaches the slider.
    typeInto(c, c.ui.mISL_ToField, "30");
    QCOMPARE(c.ui.mISL_ToSlider->doubleValue(), 20.0);
}

// Creates the QApplication that the widgets need and runs the private slots as tests. The moc
// output is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestRangeEditors)
#include "test_range_editors.moc"
