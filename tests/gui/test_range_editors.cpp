// The range editor pages: which page a row opens, what it shows, what a
// save stores, and the fields and sliders kept in step while the user edits.

#include "core/batch/manifest.h"
#include "core/filter/record_labels.h"
#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/controls/parameter_table_model.h"
#include "window/controls/range_values.h"
#include "window/main_window/main_window.h"
#include "window/platform/double_slider.h"
#include "window/platform/number_formatter.h"

#include <QApplication>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>
#include <algorithm>
#include <limits>

// Checks the range editing pages in two ways. Tables of inputs go straight to the helpers that
// read, round and format numbers, while the other tests build a MainWindow on a RecordingDesktop,
// put records in with showRow, edit through widgets, and read back the records, the row labels and
// the recorded beeps and alerts. The tests share no fields, only process-wide state such as the
// default locale, so a test that changes it puts it back. A test that types into a field shows its
// window and waits for it to be active first. The metatypes let both types be test data columns.
Q_DECLARE_METATYPE(ControlRecord)
Q_DECLARE_METATYPE(Number)

namespace {

// A record of `type` that counts as switched on. Without active set, selecting the row opens page
// 0 instead of an editor, as the "inactive slider" row of pageForRow expects.
ControlRecord active(int32_t type)
{
    ControlRecord record = makeControlRecord(type, QStringLiteral("c"));
    record.active = 1;
    return record;
}

// An active IntSlider record whose running value stands at From, as it does after a save. An empty
// controlMax stands for a control that names no maximum, for which the page uses 1000.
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
void showRow(MainWindow& c, std::vector<ControlRecord> records, int row = 0)
{
    // The table is reloaded after the records are replaced, so the row selected below is one of
    // the new list.
    c.filterSession().setRecords(std::move(records));
    c.controls().reloadTable();
    // Clearing first makes the selection below a change even when the same row was selected
    // before. Tests call this twice on one window with row 0, and Qt reports no change for a
    // selection that stays the same.
    child<QTableView>(c, "mList")->clearSelection();
    child<QTableView>(c, "mList")->selectRow(row);
}

// Types `text` into `field` as the user does: focus, select all, keys, Tab.
void typeInto(MainWindow& c, QLineEdit* field, const QString& text)
{
    // The check below needs the window to be active, since QApplication::focusWidget() is null
    // otherwise. That is why callers wait for qWaitForWindowActive before they type.
    field->setFocus(Qt::TabFocusReason);
    QVERIFY(QApplication::focusWidget() == field);
    // Selecting everything makes the first key replace the old text. An empty `text` sends no keys
    // at all, so the field then keeps what it had.
    field->selectAll();
    QTest::keyClicks(field, text);
    // Moving the focus to the list ends the edit: a QLineEdit reports editingFinished when it
    // loses the focus, and only then does the field show the value that was taken.
    child<QTableView>(c, "mList")->setFocus(Qt::TabFocusReason);
}

// Picks the mode at `index` of a page's pop-up from the keyboard.
void pickMode(QComboBox* mode, int index)
{
    // `index` is the entry's place in the pop-up, not the state it saves: Grid is entry 4 on the
    // slider page but entry 3 on the check box page. Home gives a known start, and each Down then
    // makes the next entry current, so the modes in between are passed through on the way.
    mode->setFocus(Qt::TabFocusReason);
    QTest::keyClick(mode, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(mode, Qt::Key_Down);
}

}  // namespace

// Qt Test runs each function ending in _data first and then the test of that name once per row it
// added, so every row gets its own window. Names must match exactly for a table to be used.
class TestRangeEditors : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, not before each, so settings a test leaves behind are still
    // there for the next.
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

    void typedValuesInTheUsersLanguage_data();
    void typedValuesInTheUsersLanguage();
    void integralSliderStepsTheWholeRange_data();
    void integralSliderStepsTheWholeRange();
    void savedNumberIsTheOneShown_data();
    void savedNumberIsTheOneShown();

    void enterSavesTheRange_data();
    void enterSavesTheRange();
    void leavingTheRowSavesIt_data();
    void leavingTheRowSavesIt();
    void changeThatCannotBeSavedKeepsItsRow_data();
    void changeThatCannotBeSavedKeepsItsRow();
    void startSavesThePagesChange();
    void sweepPreview_data();
    void sweepPreview();
    void checkboxPageIsLaidOutLikeTheOthers();
    void nothingMovesUnderThePointer_data();
    void nothingMovesUnderThePointer();

    void modePopupsOfferTheirModes_data();
    void modePopupsOfferTheirModes();
    void gridIsSetOnThePages();
    void listIsTypedOnThePage_data();
    void listIsTypedOnThePage();
    void listAndSpreadThroughABatch();
};

// The bounds expected are doubles holding the nearest single precision number: 0.2 becomes
// 0.20000000298023224. Refused rows carry zeros as bounds, which the test does not read.
void TestRangeEditors::singlePrecisionRanges_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<double>("lower");
    QTest::addColumn<double>("upper");

    QTest::newRow("0.2 to 0.8") << 0.2 << 0.8 << true << 0.20000000298023224 << 0.800000011920929;
    QTest::newRow("0 to 360") << 0.0 << 360.0 << true << 0.0 << 360.0;
    QTest::newRow("equal ends") << 0.5 << 0.5 << false << 0.0 << 0.0;
    QTest::newRow("reversed") << 0.8 << 0.2 << false << 0.0 << 0.0;
    // The two numbers differ by 1e-11, while single precision numbers near 0.3 lie about 3e-8
    // apart, so both round to the same one. The order therefore has to be checked after rounding,
    // or an empty range would be saved.
    QTest::newRow("equal once rounded") << 0.3 << 0.30000000001 << false << 0.0 << 0.0;
}

// A refused pair comes back as an empty optional, so the test returns before touching the bounds;
// reading them would dereference nothing.
void TestRangeEditors::singlePrecisionRanges()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(bool, accepted);
    const std::optional<SavedRange> range = singlePrecisionRange(from, to);
    QCOMPARE(range.has_value(), accepted);
    if (!accepted)
        return;
    QFETCH(double, lower);
    QFETCH(double, upper);
    // The alternative held matters as well as the value: whole bounds such as 0 and 360 must still
    // be stored as double and not as an integer.
    QVERIFY(std::holds_alternative<double>(range->lower));
    QVERIFY(std::holds_alternative<double>(range->upper));
    // QCOMPARE allows doubles a relative difference of about 1e-12. That is tight enough to tell
    // 0.2 from 0.20000000298023224, which are about 1.5e-8 apart, so an unrounded bound fails
    // here.
    QCOMPARE(std::get<double>(range->lower), lower);
    QCOMPARE(std::get<double>(range->upper), upper);
}

// From must be strictly below To, so equal ends are refused just as reversed ones are, and a width
// of one is enough, also below zero.
void TestRangeEditors::wholeNumberRanges_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("5 to 6") << 5 << 6 << true;
    QTest::newRow("5 to 5") << 5 << 5 << false;
    QTest::newRow("6 to 5") << 6 << 5 << false;
    QTest::newRow("negative") << -3 << -2 << true;
    // The width here is 4294967295, which does not fit in 32 bits. A check that subtracted the
    // ends as int32_t would overflow, while a plain comparison accepts the range.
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
        // Two variants are equal only when they hold the same alternative, so this also proves
        // that the bound is an int32_t; a double 5.0 would not match.
        QCOMPARE(range->lower, Number(int32_t(from)));
        QCOMPARE(range->upper, Number(int32_t(to)));
    }
}

// Each text is read against the limits 0 to `maximum`. Numbers outside are moved to the nearer
// limit, while text that is no number gives no value at all, so it cannot be mistaken for a typed
// 0.
void TestRangeEditors::typedValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<bool>("integral");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");

    QTest::newRow("exact, not the nearest tick") << "0.3" << 1.0 << false << true << 0.3;
    QTest::newRow("spaces around") << " 0.25 " << 1.0 << false << true << 0.25;
    QTest::newRow("above the range") << "2" << 1.0 << false << true << 1.0;
    QTest::newRow("below the range") << "-1" << 1.0 << false << true << 0.0;
    QTest::newRow("exponent") << "1e2" << 360.0 << false << true << 100.0;
    // The fraction is cut off, not rounded: 5.7 becomes 5. A typed list rounds instead, as
    // listIsTypedOnThePage shows.
    QTest::newRow("integral truncates") << "5.7" << 50.0 << true << true << 5.0;
    QTest::newRow("integral clamps") << "75" << 50.0 << true << true << 50.0;
    QTest::newRow("empty") << "" << 1.0 << false << false << 0.0;
    QTest::newRow("sign alone") << "-" << 1.0 << false << false << 0.0;
    QTest::newRow("letters") << "abc" << 1.0 << false << false << 0.0;
    // Holds while the default locale does not use a decimal comma. Under de_DE the same text is
    // read as 1.5, which is why tests that change the locale must put it back.
    QTest::newRow("comma is no decimal point") << "1,5" << 360.0 << false << false << 0.0;
    QTest::newRow("not a number") << "nan" << 1.0 << false << false << 0.0;
    // Infinities are numbers to the parser, but no place on a slider.
    QTest::newRow("infinity") << "inf" << 1.0 << false << false << 0.0;
    QTest::newRow("minus infinity") << "-inf" << 1.0 << false << false << 0.0;
    // The largest double is about 1.8e308, so 1e400 has no finite value. It is refused like a
    // typed infinity and not clamped to 360.
    QTest::newRow("beyond a double") << "1e400" << 360.0 << false << false << 0.0;
}

// The value column is read only for rows that are numbers; the 0.0 in the other rows just fills
// the column.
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
    // 0.2f widened to a double is 0.20000000298023224. The field has to show the short text that
    // names the same single precision number, or each saved range would come back with a tail of
    // digits.
    QTest::newRow("saved single precision") << double(0.2f) << "0.2";
    QTest::newRow("angle") << 123.456 << "123.456";
    QTest::newRow("negative") << -0.5 << "-0.5";
    // Single precision cannot hold this number; the nearest is 2147483648. Whole numbers therefore
    // need all their digits kept and must not be shortened the way 0.2f is.
    QTest::newRow("large whole") << 2147483647.0 << "2147483647";
}

void TestRangeEditors::fieldTexts()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(fieldText(value), text);
}

// `page` is the index in the mParamTab stack. Page 0 is the one shown when no row is selected, and
// also for a row that is switched off or whose type has no editor.
void TestRangeEditors::pageForRow_data()
{
    QTest::addColumn<ControlRecord>("record");
    QTest::addColumn<int>("page");

    QTest::newRow("slider") << active(Slider) << 1;
    QTest::newRow("int slider") << active(IntSlider) << 2;
    QTest::newRow("angle") << active(Angle) << 3;
    QTest::newRow("checkbox") << active(Checkbox) << 4;
    QTest::newRow("variations") << generateVariationsSettings() << 5;
    QTest::newRow("inactive slider") << makeControlRecord(Slider, "c") << 0;
    QTest::newRow("unknown type") << active(7) << 0;
    ControlRecord switchedOn = makeControlRecord(Angle, "c");
    switchedOn.active = -1;
    // The switch is tested against zero and not against 1, so -1 opens the Angle page too.
    QTest::newRow("any non-zero is on") << switchedOn << 3;
}

// Follows the selection through three states: a check box row, the row under test, and no row.
void TestRangeEditors::pageForRow()
{
    QFETCH(ControlRecord, record);
    QFETCH(int, page);
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    // An earlier row opened another page; the new row replaces it.
    showRow(c, {active(Checkbox), record}, 0);
    // Makes sure a page other than 0 was open first. Without this, the rows that expect page 0
    // would pass even if selecting never opened a page.
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), 4);
    // Selects directly and not through showRow, so the step from one row to another is tested with
    // no cleared selection in between.
    child<QTableView>(c, "mList")->selectRow(1);
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), page);
    child<QTableView>(c, "mList")->clearSelection();
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), 0);
}

// Shows several records in turn in one window, so values an earlier row left on a page have to be
// replaced by the new row's.
void TestRangeEditors::pageShowsSavedRange()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    showRow(c, {generateVariationsSettings()});
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), 5);
    QCOMPARE(child<QComboBox>(c, "mVAR_SliderMode")->currentIndex(), 0);
    QCOMPARE(child<QLineEdit>(c, "mVAR_FromField")->text(), "1");
    QCOMPARE(child<QLineEdit>(c, "mVAR_ToField")->text(), "30000");
    QCOMPARE(child<DoubleSlider>(c, "mVAR_FromSlider")->doubleValue(), 1.0);
    QCOMPARE(child<DoubleSlider>(c, "mVAR_ToSlider")->doubleValue(), 30000.0);

    ControlRecord angle = active(Angle);
    angle.popState = Sweep;
    // Stored in single precision, as a save would leave it. The slider must hold
    // 0.30000001192092896 unchanged while the field shows the short form 0.3.
    angle.minValue = double(0.3f);
    angle.maxValue = 270.0;
    showRow(c, {angle});
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), 3);
    QCOMPARE(child<QComboBox>(c, "mASL_SliderMode")->currentIndex(), 1);
    QCOMPARE(child<DoubleSlider>(c, "mASL_FromSlider")->doubleValue(), double(0.3f));
    QCOMPARE(child<QLineEdit>(c, "mASL_FromField")->text(), "0.3");
    QCOMPARE(child<QLineEdit>(c, "mASL_ToField")->text(), "270");

    // A check box page has no range to show, so its mode is the only thing checked.
    ControlRecord toggle = active(Checkbox);
    toggle.popState = Sweep;
    showRow(c, {toggle});
    QCOMPARE(child<QComboBox>(c, "mCHK_SliderMode")->currentIndex(), 1);
}

// Guards the order in which a row is put on the page: limit first, then values. With the earlier
// limit of 1000 still in place, 1200 and 1500 would both end up as 1000.
void TestRangeEditors::intSliderLimitIsInPlaceBeforeValues()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    // Beyond the page's earlier limit of 1000: set before the limit, the
    // values would be clamped.
    showRow(c, {intSlider(2000, 1200, 1500)});
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), 2);
    QCOMPARE(child<DoubleSlider>(c, "mISL_FromSlider")->maxValue(), 2000.0);
    QCOMPARE(child<DoubleSlider>(c, "mISL_ToSlider")->doubleValue(), 1500.0);
    QCOMPARE(child<QLineEdit>(c, "mISL_FromField")->text(), "1200");
    QCOMPARE(child<QLineEdit>(c, "mISL_ToField")->text(), "1500");

    // Now the limit goes down, from 2000 to 50. The slider and the field's formatter each keep a
    // maximum of their own, so both are checked; if one kept 2000, dragging and typing would allow
    // different values.
    showRow(c, {intSlider(50, 1, 50)});
    for (const DoubleSlider* slider :
         {child<DoubleSlider>(c, "mISL_FromSlider"), child<DoubleSlider>(c, "mISL_ToSlider")})
        QCOMPARE(slider->maxValue(), 50.0);
    for (const QLineEdit* field : {child<QLineEdit>(c, "mISL_FromField"), child<QLineEdit>(c, "mISL_ToField")})
        QCOMPARE(NumberFormatter::of(field)->maximum(), std::optional<double>(50.0));
    QCOMPARE(child<DoubleSlider>(c, "mISL_ToSlider")->doubleValue(), 50.0);
}

// The limit belongs to the row and not to the page. When a record names none, the page falls back
// to 1000 for the slider and for the field.
void TestRangeEditors::intSliderWithoutMaximumGetsDefaultLimit()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    showRow(c, {intSlider(50, 1, 50)});
    // The next IntSlider has no maximum of its own; the earlier one's 50 must
    // not hold it back.
    showRow(c, {intSlider(std::nullopt, 1, 1000)});
    QCOMPARE(child<DoubleSlider>(c, "mISL_ToSlider")->maxValue(), 1000.0);
    QCOMPARE(NumberFormatter::of(child<QLineEdit>(c, "mISL_ToField"))->maximum(), std::optional<double>(1000.0));
    QCOMPARE(child<QLineEdit>(c, "mISL_ToField")->text(), "1000");
    QCOMPARE(child<DoubleSlider>(c, "mISL_FromSlider")->doubleValue(), 1.0);
}

// `mode` is used both as the entry to choose and as the state expected in the record. This works
// because the entries used here, 0, 1 and 3, have the same number in both roles; for modes in
// general they are two different things.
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

    // Fills the bound columns of refused rows, which the test leaves before reading them.
    const Number none = 0;
    QTest::newRow("slider") << active(Slider) << 1 << "0.2"
                            << "0.8" << true << Number(0.20000000298023224) << Number(0.800000011920929)
                            << "[Sweep] 0.2 -> 0.8";
    QTest::newRow("slider, equal ends") << active(Slider) << 0 << "0.5"
                                        << "0.5" << false << none << none << "";
    // The typed 7 is moved to the slider's end at 1 before the ends are compared, so the range 0.5
    // to 1 is accepted.
    QTest::newRow("slider, typed past its end") << active(Slider) << 0 << "0.5"
                                                << "7" << true << Number(0.5) << Number(1.0) << "[Random] 0.5 -> 1";
    QTest::newRow("angle, equal once rounded") << active(Angle) << 0 << "0.3"
                                               << "0.30000000001" << false << none << none << "";
    QTest::newRow("angle") << active(Angle) << 0 << "90"
                           << "180.5" << true << Number(90.0) << Number(180.5) << "[Random] 90 -> 180.5";
    QTest::newRow("int slider, equal ends") << active(IntSlider) << 0 << "5"
                                            << "5" << false << none << none << "";
    QTest::newRow("int slider") << active(IntSlider) << 1 << "5"
                                << "6" << true << Number(5) << Number(6) << "[Sweep] 5 -> 6";
    // Both fractions are cut off when the fields are left, giving 5 and 6, still a valid range.
    // The numbers expected are whole number variants, so a stored 5.0 would fail.
    QTest::newRow("int slider, fraction typed") << active(IntSlider) << 0 << "5.9"
                                                << "6.9" << true << Number(5) << Number(6) << "[Random] 5 -> 6";
    QTest::newRow("variations, reversed") << generateVariationsSettings() << 0 << "200"
                                          << "100" << false << none << none << "";
    QTest::newRow("variations") << generateVariationsSettings() << 1 << "100"
                                << "200" << true << Number(100) << Number(200) << "[Sweep] 100 -> 200";
    QTest::newRow("slider, spread") << active(Slider) << 3 << "0.2"
                                    << "0.8" << true << Number(0.20000000298023224) << Number(0.800000011920929)
                                    << "[Spread] 0.2 -> 0.8";
    // Spread needs a real range just as Random and Sweep do, so equal ends are refused in that
    // mode too.
    QTest::newRow("int slider, spread, equal ends") << active(IntSlider) << 3 << "5"
                                                    << "5" << false << none << none << "";
    QTest::newRow("angle, spread") << active(Angle) << 3 << "90"
                                   << "180.5" << true << Number(90.0) << Number(180.5) << "[Spread] 90 -> 180.5";
}

// Types both ends, presses the page's Save button, and then checks one of two outcomes: the row
// fully updated, or a beep with the row untouched.
void TestRangeEditors::saveTypedRange()
{
    QFETCH(ControlRecord, record);
    QFETCH(int, mode);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, accepted);
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowActive(c.window()));
    showRow(c, {record});
    // Taken before any edit, so the refused rows can show that the label in the table did not
    // change either.
    const QString labelBefore = c.controls().objectValueForTableColumn(ControlsPanel::kRandomColumn, 0).toString();

    const EditorPageWidgets page = editorPage(c, record.controlType);
    page.mode->setCurrentIndex(mode);
    typeInto(c, page.from, from);
    typeInto(c, page.to, to);
    QTest::mouseClick(page.save, Qt::LeftButton);

    const ControlRecord& saved = c.filterSession().records()[0];
    const QString shownLabel = c.controls().objectValueForTableColumn(ControlsPanel::kRandomColumn, 0).toString();
    if (!accepted) {
        // A refused range beeps but logs nothing. The log line belongs to a save with no row
        // selected, so an entry here would mean the wrong path was taken.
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
    QCOMPARE(saved.popState, mode);
    QCOMPARE(saved.minValue, lower);
    // A save also moves the running value to From, so a sweep begins again at the new range's
    // start and not at a place that may lie outside it.
    QCOMPARE(saved.startValue, lower);
    QCOMPARE(saved.maxValue, upper);
    QCOMPARE(shownLabel, label);
    // The label changed in the table, yet the row must still be selected, or the page would close
    // after each save.
    QCOMPARE(c.controls().selectedRow(), 0);
}

// A check box has no fields for a range, so a save writes 0 to 1 itself. The state stored for
// Toggle is Sweep; only the label and the pop-up use the other word.
void TestRangeEditors::checkboxSaveStoresFixedRange()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    ControlRecord odd = active(Checkbox);
    // 4, 7 and 9 differ from anything a save writes, so a bound or running value that was left
    // alone would show.
    odd.minValue = 4;
    odd.startValue = 7;
    odd.maxValue = 9;
    showRow(c, {odd});
    child<QComboBox>(c, "mCHK_SliderMode")->setCurrentIndex(1);
    QTest::mouseClick(child<QPushButton>(c, "saveCHKButton"), Qt::LeftButton);
    const ControlRecord& saved = c.filterSession().records()[0];
    QCOMPARE(saved.popState, int32_t(Sweep));
    QCOMPARE(saved.minValue, Number(0));
    QCOMPARE(saved.startValue, Number(0));
    QCOMPARE(saved.maxValue, Number(1));
    QCOMPARE(c.controls().objectValueForTableColumn(ControlsPanel::kRandomColumn, 0).toString(), "[Toggle] 0 -> 1");
    QCOMPARE(desktop.beeps, 0);
}

// Every attempt has to be refused on its own, not only the first: five calls give five beeps and
// five log lines.
void TestRangeEditors::saveWithoutSelectionBeepsAndLogs()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    showRow(c, {active(Slider), generateVariationsSettings()});
    child<QTableView>(c, "mList")->clearSelection();
    // The sliders are moved away from the rows' values. If a save went to a row after all, its
    // maximum would become 0.9 and the checks at the end would fail.
    child<DoubleSlider>(c, "mSL_FromSlider")->setDoubleValue(0.1);
    child<DoubleSlider>(c, "mSL_ToSlider")->setDoubleValue(0.9);
    c.controls().saveSelectedRange();
    c.controls().saveSelectedRange();
    c.controls().saveSelectedRange();
    c.controls().saveSelectedRange();
    c.controls().saveSelectedRange();
    QCOMPARE(desktop.beeps, 5);
    QCOMPARE(desktop.logLines, QStringList(5, "Opps - tried to save with no row selected"));
    QCOMPARE(c.filterSession().records()[0].maxValue, Number(1.0));
    QCOMPARE(c.filterSession().records()[1].maxValue, Number(30000));
}

// Nothing is edited, and the save still writes the row: the range stays 0 to 1 while the running
// value goes from 0.75 back to 0.
void TestRangeEditors::saveRestartsSweep()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    ControlRecord swept = active(Slider);
    swept.popState = Sweep;
    swept.startValue = 0.75;
    showRow(c, {swept});
    c.controls().saveSelectedRange();
    QCOMPARE(c.filterSession().records()[0].startValue, Number(0.0));
    QCOMPARE(c.filterSession().records()[0].maxValue, Number(1.0));
}

// Covers a slider moved without typing. The field follows at once, and a save takes the new
// position although no field was edited.
void TestRangeEditors::sliderMoveShowsInField()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    showRow(c, {generateVariationsSettings()});
    // The thumb as the user drags it: one tick per whole number from 1.
    child<DoubleSlider>(c, "mVAR_ToSlider")->setValue(499);
    // The slider starts at 1, so tick 0 is the value 1 and tick 499 is 500.
    QCOMPARE(child<DoubleSlider>(c, "mVAR_ToSlider")->doubleValue(), 500.0);
    QCOMPARE(child<QLineEdit>(c, "mVAR_ToField")->text(), "500");
    c.controls().saveSelectedRange();
    QCOMPARE(c.filterSession().records()[0].maxValue, Number(500));

    showRow(c, {active(Slider)});
    // Sets the position as a share of the tick count and so needs no fixed number: a quarter of
    // the way along 0 to 1 is 0.25.
    child<DoubleSlider>(c, "mSL_FromSlider")->setValue(child<DoubleSlider>(c, "mSL_FromSlider")->maximum() / 4);
    QCOMPARE(child<QLineEdit>(c, "mSL_FromField")->text(), "0.25");
}

// Follows a value through the field, its formatter and the slider: the number is clamped first,
// and the field then shows the value that was really taken.
void TestRangeEditors::typedValueIsClampedToLimit()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowActive(c.window()));
    showRow(c, {intSlider(50, 1, 50)});
    typeInto(c, child<QLineEdit>(c, "mISL_FromField"), "75");
    QCOMPARE(child<DoubleSlider>(c, "mISL_FromSlider")->doubleValue(), 50.0);
    // A finished edit shows what the slider took.
    QCOMPARE(child<QLineEdit>(c, "mISL_FromField")->text(), "50");
    // Text that is no number changes nothing: the slider stays at 50, and the field returns to 50
    // when the edit ends.
    typeInto(c, child<QLineEdit>(c, "mISL_FromField"), "x");
    QCOMPARE(child<DoubleSlider>(c, "mISL_FromSlider")->doubleValue(), 50.0);
    QCOMPARE(child<QLineEdit>(c, "mISL_FromField")->text(), "50");

    // The formatter's limit holds even where the slider would go further.
    NumberFormatter::of(child<QLineEdit>(c, "mISL_ToField"))->setMaximum(20);
    typeInto(c, child<QLineEdit>(c, "mISL_ToField"), "30");
    QCOMPARE(child<DoubleSlider>(c, "mISL_ToSlider")->doubleValue(), 20.0);
}

// A number may use the user's decimal sign or a plain point, but group separators are refused.
// Guessing at them could turn one number into another of a very different size.
void TestRangeEditors::typedValuesInTheUsersLanguage_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("value");

    QTest::newRow("German comma") << "de_DE"
                                  << "1,5" << true << 1.5;
    QTest::newRow("German, a point too") << "de_DE"
                                         << "1.5" << true << 1.5;
    QTest::newRow("German, negative") << "de_DE"
                                      << "-0,25" << true << -0.25;
    // 1000.5 lies above the limit of 10 used by the test. It still gives no value and not 10,
    // because text that cannot be read is refused before clamping is considered.
    QTest::newRow("German group separator") << "de_DE"
                                            << "1.000,5" << false << 0.0;
    QTest::newRow("French comma") << "fr_FR"
                                  << "2,75" << true << 2.75;
    // Where the comma groups thousands, "1,5" is neither 1.5 nor 15.
    QTest::newRow("English comma") << "en_US"
                                   << "1,5" << false << 0.0;
    QTest::newRow("English point") << "en_US"
                                   << "1.5" << true << 1.5;
}

// Reads each text with the locale as the process default, between limits of -10 and 10 that none
// of the accepted numbers reach.
void TestRangeEditors::typedValuesInTheUsersLanguage()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, value);
    // A default constructed QLocale is a copy of the current default, so it keeps the old one when
    // setDefault is called below.
    const QLocale before;
    QLocale::setDefault(QLocale(locale));
    const std::optional<double> taken = typedSliderValue(text, -10.0, 10.0, false);
    // Put back before the first check. QCOMPARE returns from the function when it fails, and the
    // German or French locale would otherwise stay on for the tests that follow.
    QLocale::setDefault(before);
    QCOMPARE(taken.has_value(), isNumber);
    if (isNumber)
        QCOMPARE(*taken, value);
}

// A QSlider counts its positions in int. The full 32-bit range has 4294967296 whole numbers, so
// there cannot be one position for each if counting starts at 0. A step must move the value by 1
// even where the thumb cannot show it.
void TestRangeEditors::integralSliderStepsTheWholeRange_data()
{
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("action");
    QTest::addColumn<double>("value");

    const double lowest = std::numeric_limits<int32_t>::min();
    const double highest = std::numeric_limits<int32_t>::max();
    using A = QAbstractSlider::SliderAction;
    QTest::newRow("32 bits, up from 0") << lowest << highest << 0.0 << int(A::SliderSingleStepAdd) << 1.0;
    QTest::newRow("32 bits, to the top") << lowest << highest << highest - 1 << int(A::SliderSingleStepAdd) << highest;
    QTest::newRow("32 bits, to the bottom") << lowest << highest << lowest + 1 << int(A::SliderSingleStepSub) << lowest;
    // At the top there is nowhere to go: the value has to stay and must not wrap round to the
    // lowest number.
    QTest::newRow("32 bits, the top stays") << lowest << highest << highest << int(A::SliderSingleStepAdd) << highest;
    QTest::newRow("beyond 2^30") << 0.0 << highest << 1073741824.0 << int(A::SliderSingleStepAdd) << 1073741825.0;
    QTest::newRow("beyond 2^30, down") << 0.0 << highest << 2147483000.0 << int(A::SliderSingleStepSub) << 2147482999.0;
    // The range is 29999 wide; a tenth is 2999.9, and its whole part added to 1 gives 3000.
    QTest::newRow("variations, a page") << 1.0 << 30000.0 << 1.0 << int(A::SliderPageStepAdd) << 3000.0;
    // A step worked out as a small share of this range would be less than one. It still has to
    // move by a whole number, from 2 to 3.
    QTest::newRow("a narrow range") << 1.0 << 3.0 << 2.0 << int(A::SliderSingleStepAdd) << 3.0;
}

// Uses a slider by itself, without a window, since only its arithmetic is under test.
void TestRangeEditors::integralSliderStepsTheWholeRange()
{
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, start);
    QFETCH(int, action);
    QFETCH(double, value);
    DoubleSlider slider;
    slider.setIntegral(true);
    slider.setMinValue(minimum);
    slider.setMaxValue(maximum);
    // The start goes in after the limits, since a value set earlier would be clamped to the old
    // ones. The check that follows proves it was held exactly, so a wrong result later comes from
    // the step.
    slider.setDoubleValue(start);
    QCOMPARE(slider.doubleValue(), start);
    // Created after the setup, so changes caused by setting the limits and the start are not
    // counted.
    QSignalSpy moved(&slider, &DoubleSlider::doubleValueChanged);
    slider.triggerAction(QAbstractSlider::SliderAction(action));
    QCOMPARE(slider.doubleValue(), value);
    QCOMPARE(slider.intValue(), int32_t(value));
    // In the row that is already at the top nothing moves, so there is no signal to look at. Every
    // other row must report its one step once and with the new value.
    if (value != start) {
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.first().first().toDouble(), value);
    }
    // The thumb stands where the value is: the ends at the ends.
    if (value == maximum)
        QCOMPARE(slider.value(), slider.maximum());
    if (value == minimum)
        QCOMPARE(slider.value(), slider.minimum());
}

// `shown` and `saved` have to agree: the text in the field must name exactly the number the row
// stores, also after rounding, truncation or a refused entry.
void TestRangeEditors::savedNumberIsTheOneShown_data()
{
    QTest::addColumn<ControlRecord>("record");
    QTest::addColumn<QString>("locale");  // the user's language; empty: as it is
    QTest::addColumn<bool>("toField");    // typed into To, else From
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");  // the field once the edit is done
    QTest::addColumn<Number>("saved");
    QTest::addColumn<QString>("label");

    ControlRecord wide = intSlider(std::numeric_limits<int32_t>::max(), 0, 10);
    // Single precision keeps about eight digits of this number, so the field changes to 0.12345679
    // when it is left. Showing all nine typed digits would promise a precision the saved row does
    // not have.
    QTest::newRow("more digits than a float has")
        << active(Slider) << "" << false << "0.123456789"
        << "0.12345679" << Number(double(0.123456789f)) << "[Random] 0.12345679 -> 1";
    QTest::newRow("a tenth") << active(Slider) << "" << false << "0.1"
                             << "0.1" << Number(double(0.1f)) << "[Random] 0.1 -> 1";
    QTest::newRow("an angle") << active(Angle) << "" << true << "123.4567"
                              << "123.4567" << Number(double(123.4567f)) << "[Random] 0 -> 123.4567";
    // Typed with a comma, shown with a point. The edit ends while German is still the default
    // locale, so the field writes a point whatever the language is.
    QTest::newRow("decimal comma") << active(Slider) << "de_DE" << false << "0,25"
                                   << "0.25" << Number(0.25) << "[Random] 0.25 -> 1";
    // Single precision numbers near here are 128 apart, so this one would turn into 2147483648 on
    // its way through a float. It must stay a whole number from the field to the record.
    QTest::newRow("near the top of 32 bits") << wide << "" << true << "2147483646"
                                             << "2147483646" << Number(2147483646) << "[Random] 0 -> 2147483646";
    QTest::newRow("whole numbers only") << generateVariationsSettings() << "" << true << "7777.9"
                                        << "7777" << Number(7777) << "[Random] 1 -> 7777";
    QTest::newRow("infinity is put back") << active(Slider) << "" << true << "inf"
                                          << "1" << Number(1.0) << "[Random] 0 -> 1";
}

// Follows one number from the keys to the field, the record, the table label and back to the
// field.
void TestRangeEditors::savedNumberIsTheOneShown()
{
    QFETCH(ControlRecord, record);
    QFETCH(QString, locale);
    QFETCH(bool, toField);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(Number, saved);
    QFETCH(QString, label);
    const QLocale before;
    if (!locale.isEmpty())
        QLocale::setDefault(QLocale(locale));
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowActive(c.window()));
    showRow(c, {record});
    const EditorPageWidgets page = editorPage(c, record.controlType);
    QLineEdit* field = toField ? page.to : page.from;
    typeInto(c, field, typed);
    // typeInto has already ended the edit, so the language is no longer needed, and it is put back
    // before the checks below can return early.
    QLocale::setDefault(before);
    QCOMPARE(field->text(), shown);
    QTest::mouseClick(page.save, Qt::LeftButton);
    QCOMPARE(toField ? c.filterSession().records()[0].maxValue : c.filterSession().records()[0].minValue, saved);
    QCOMPARE(c.controls().objectValueForTableColumn(ControlsPanel::kRandomColumn, 0).toString(), label);
    // The row shows it again as the field did.
    child<QTableView>(c, "mList")->clearSelection();
    // Selecting the row again fills the field from the stored number, which shows that saving and
    // showing again does not change the text.
    child<QTableView>(c, "mList")->selectRow(0);
    QCOMPARE(field->text(), shown);
}

// Enter in From saves while To still has the row's own end, so the first label ends in 1, 360,
// 1000 or 30000. The second label has both typed values.
void TestRangeEditors::enterSavesTheRange_data()
{
    QTest::addColumn<ControlRecord>("record");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("fromLabel");  // after Enter in From
    QTest::addColumn<QString>("label");      // after Enter in To

    QTest::newRow("slider") << active(Slider) << "0.2"
                            << "0.8"
                            << "[Random] 0.2 -> 1"
                            << "[Random] 0.2 -> 0.8";
    QTest::newRow("angle") << active(Angle) << "10"
                           << "350.5"
                           << "[Random] 10 -> 360"
                           << "[Random] 10 -> 350.5";
    QTest::newRow("int slider") << active(IntSlider) << "5"
                                << "6"
                                << "[Random] 5 -> 1000"
                                << "[Random] 5 -> 6";
    QTest::newRow("variations") << generateVariationsSettings() << "100"
                                << "200"
                                << "[Random] 100 -> 30000"
                                << "[Random] 100 -> 200";
}

void TestRangeEditors::enterSavesTheRange()
{
    QFETCH(ControlRecord, record);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, fromLabel);
    QFETCH(QString, label);
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowActive(c.window()));
    showRow(c, {record});
    const EditorPageWidgets page = editorPage(c, record.controlType);
    // Enter, and the keypad's Enter, in either field: the row takes the page
    // as Save Range stores it, without leaving the field.
    for (const auto& [field, text, key, expected] :
         {std::tuple{page.from, from, Qt::Key_Return, fromLabel}, std::tuple{page.to, to, Qt::Key_Enter, label}}) {
        // Typed here and not with typeInto, which would move the focus to the list and end the
        // edit. Enter alone has to take the text and save the row.
        field->setFocus(Qt::TabFocusReason);
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, key);
        QCOMPARE(c.controls().objectValueForTableColumn(ControlsPanel::kRandomColumn, 0).toString(), expected);
        // The focus stays in the field after the save, so the user can go on typing there.
        QVERIFY(QApplication::focusWidget() == field);
    }
    QCOMPARE(desktop.beeps, 0);
    QVERIFY(!child<QLabel>(c, "mRangeMessageField")->isVisible());
    QCOMPARE(c.controls().selectedRow(), 0);
}

// Empty From and To mean that only the mode is changed. This covers the check box, which has no
// such fields, and an Angle row whose range is left alone.
void TestRangeEditors::leavingTheRowSavesIt_data()
{
    QTest::addColumn<ControlRecord>("record");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("label");

    QTest::newRow("slider") << active(Slider) << 1 << "0.25"
                            << "0.75"
                            << "[Sweep] 0.25 -> 0.75";
    QTest::newRow("int slider") << intSlider(40, 1, 40) << 0 << "3"
                                << "12"
                                << "[Random] 3 -> 12";
    QTest::newRow("angle, mode only") << active(Angle) << 1 << ""
                                      << ""
                                      << "[Sweep] 0 -> 360";
    QTest::newRow("checkbox") << active(Checkbox) << 1 << ""
                              << ""
                              << "[Toggle] 0 -> 1";
}

// A change still waiting on the page goes into its row when another row is clicked, with no Save
// and no Enter.
void TestRangeEditors::leavingTheRowSavesIt()
{
    QFETCH(ControlRecord, record);
    QFETCH(int, mode);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, label);
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowActive(c.window()));
    showRow(c, {record, generateVariationsSettings()});
    const EditorPageWidgets page = editorPage(c, record.controlType);
    // The mode as the user picks it, from the keyboard.
    page.mode->setFocus(Qt::TabFocusReason);
    // In the row with mode 0 the pop-up is not touched, so the typed range alone has to count as a
    // change.
    if (mode == 1)
        QTest::keyClick(page.mode, Qt::Key_Down);
    QCOMPARE(page.mode->currentIndex(), mode);
    if (!from.isEmpty()) {
        typeInto(c, page.from, from);
        typeInto(c, page.to, to);
    }
    // Nothing is stored yet, although both fields have been left: the label is still that of the
    // original record. Leaving a field ends an edit, leaving the row saves it.
    QCOMPARE(c.controls().objectValueForTableColumn(ControlsPanel::kRandomColumn, 0).toString(), *modeLabel(record));

    // A click on the other row: the change goes into the row left.
    const QRect other = child<QTableView>(c, "mList")
                            ->visualRect(child<QTableView>(c, "mList")->model()->index(1, ControlsPanel::kParamColumn));
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the
    // table. It lands in kParamColumn, clear of kCheckColumn, whose check box switches a row on
    // and off.
    QTest::mouseClick(child<QTableView>(c, "mList")->viewport(), Qt::LeftButton, {}, other.center());
    QCOMPARE(c.controls().selectedRow(), 1);
    QCOMPARE(c.controls().objectValueForTableColumn(ControlsPanel::kRandomColumn, 0).toString(), label);
    QCOMPARE(c.filterSession().records()[0].startValue, c.filterSession().records()[0].minValue);
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), 5);
    QCOMPARE(child<QGroupBox>(c, "rangeGroup")->title(), QStringLiteral("Range: [Variation] Variations"));
    // The row gone to is as it was.
    QCOMPARE(c.filterSession().records()[1], generateVariationsSettings());
    QCOMPARE(desktop.beeps, 0);
}

// Tries three ways to finish an edit with a range or text that cannot be saved. Each must be
// refused alike: the row kept, one beep and a message beside the fields.
void TestRangeEditors::changeThatCannotBeSavedKeepsItsRow_data()
{
    QTest::addColumn<ControlRecord>("record");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("how");  // 0 a click on the other row, 1 Enter in To, 2 Save Range
    QTest::addColumn<QString>("message");
    // To as the page shows it afterwards: as typed, rounded to what a save
    // keeps once the field is left, or put back when it was no number.
    QTest::addColumn<QString>("toShown");

    const QString order = QStringLiteral("From must be less than To");
    QTest::newRow("reversed, other row") << active(Slider) << "0.8"
                                         << "0.2" << 0 << order << "0.2";
    QTest::newRow("equal, other row") << active(IntSlider) << "5"
                                      << "5" << 0 << order << "5";
    QTest::newRow("reversed, Enter") << active(Angle) << "90"
                                     << "45" << 1 << order << "45";
    QTest::newRow("reversed, Save Range") << generateVariationsSettings() << "200"
                                          << "100" << 2 << order << "100";
    // To turns into 0.3 because its text is rounded to single precision once the edit ends, and it
    // then equals From.
    QTest::newRow("equal once rounded, Save Range") << active(Slider) << "0.3"
                                                    << "0.30000000001" << 2 << order << "0.3";
    // The message quotes the text as typed, while the field has gone back to 1, the row's own end.
    // The message is then the only place where "abc" can still be seen.
    QTest::newRow("no number, Enter") << active(Slider) << "0.1"
                                      << "abc" << 1 << "To: \"abc\" is not a number"
                                      << "1";
}

// Builds an edit whose last step is still open, finishes it in the way the row names, and checks
// that nothing was lost and nothing was stored.
void TestRangeEditors::changeThatCannotBeSavedKeepsItsRow()
{
    QFETCH(ControlRecord, record);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(int, how);
    QFETCH(QString, message);
    QFETCH(QString, toShown);
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowActive(c.window()));
    // The second row has another type and so another page. If the selection moved in spite of the
    // refusal, the page index would give it away.
    ControlRecord second = active(Checkbox);
    second.controlId = QStringLiteral("other");
    showRow(c, {record, second});
    const EditorPageWidgets page = editorPage(c, record.controlType);
    const int shownPage = child<QStackedWidget>(c, "mParamTab")->currentIndex();
    typeInto(c, page.from, from);
    // To is typed without leaving it, unlike From, so the click, Enter or Save Range that follows
    // is what ends this edit.
    page.to->setFocus(Qt::TabFocusReason);
    page.to->selectAll();
    QTest::keyClicks(page.to, to);
    if (how == 1) {
        QTest::keyClick(page.to, Qt::Key_Return);
    } else if (how == 2) {
        QTest::mouseClick(page.save, Qt::LeftButton);
    } else {
        const QRect other =
            child<QTableView>(c, "mList")
                ->visualRect(child<QTableView>(c, "mList")->model()->index(1, ControlsPanel::kParamColumn));
        QTest::mouseClick(child<QTableView>(c, "mList")->viewport(), Qt::LeftButton, {}, other.center());
    }
    // Nothing saved, the row still selected, the beep, and why beside the fields.
    QCOMPARE(c.filterSession().records()[0], record);
    QCOMPARE(c.controls().selectedRow(), 0);
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), shownPage);
    QVERIFY(page.from->isVisible());
    // A click on the other row both ends the edit in To and tries to leave the row, yet the user
    // hears one beep and not two.
    QCOMPARE(desktop.beeps, 1);
    QVERIFY(child<QLabel>(c, "mRangeMessageField")->isVisible());
    QVERIFY2(child<QLabel>(c, "mRangeMessageField")->text().startsWith(message),
             qPrintable(child<QLabel>(c, "mRangeMessageField")->text()));
    // The page keeps what the user typed.
    QCOMPARE(page.from->text(), from);
    QCOMPARE(page.to->text(), toShown);

    // The message stays until the fields change.
    child<QTableView>(c, "mList")->setFocus(Qt::TabFocusReason);
    QVERIFY(child<QLabel>(c, "mRangeMessageField")->isVisible());
    page.from->setFocus(Qt::TabFocusReason);
    // Focus by Tab selects the whole text. end(false) moves the cursor to the end with nothing
    // selected, so Backspace removes a single character, and that small change is enough to hide
    // the message.
    page.from->end(false);
    QTest::keyClick(page.from, Qt::Key_Backspace);
    QVERIFY(!child<QLabel>(c, "mRangeMessageField")->isVisible());
}

// Start saves the page's open change before anything else, so a batch cannot run with a range
// other than the one on screen.
void TestRangeEditors::startSavesThePagesChange()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowActive(c.window()));
    showRow(c, {active(Angle)});
    typeInto(c, child<QLineEdit>(c, "mASL_FromField"), QStringLiteral("30"));
    // Start goes on to its checks (here: no render tool) with the range saved.
    QTest::mouseClick(child<QPushButton>(c, "startButton"), Qt::LeftButton);
    QCOMPARE(c.controls().objectValueForTableColumn(ControlsPanel::kRandomColumn, 0).toString(), "[Random] 30 -> 360");
    // The alert shows that Start got past the save and as far as its own checks.
    QCOMPARE(desktop.alerts, (QList<RecordedAlert>{{"Error:", "No Batch render tool choosen"}}));

    // A change that cannot be saved stops Start before its checks.
    desktop.clear();
    // From goes to 359 first, which is still below To at 360. Only the 1 typed next reverses the
    // range.
    typeInto(c, child<QLineEdit>(c, "mASL_FromField"), QStringLiteral("359"));
    typeInto(c, child<QLineEdit>(c, "mASL_ToField"), QStringLiteral("1"));
    QTest::mouseClick(child<QPushButton>(c, "startButton"), Qt::LeftButton);
    // No alert about the tool this time: the refused range ended Start before its first check. The
    // label below still has the range saved earlier, 30 to 360.
    QVERIFY(desktop.alerts.isEmpty());
    QCOMPARE(desktop.beeps, 1);
    QCOMPARE(child<QLabel>(c, "mRangeMessageField")->text(), QStringLiteral("From must be less than To"));
    QCOMPARE(c.controls().objectValueForTableColumn(ControlsPanel::kRandomColumn, 0).toString(), "[Random] 30 -> 360");
}

// A sweep adds its step before each frame's value is taken. The step is the width of the range
// divided by the number of frames, and for whole numbers it is rounded.
void TestRangeEditors::sweepPreview_data()
{
    QTest::addColumn<ControlRecord>("record");
    QTest::addColumn<bool>("typed");  // the range typed on the page, not yet saved
    QTest::addColumn<QString>("frames");
    QTest::addColumn<QString>("preview");  // empty: none shown
    QTest::addColumn<bool>("same");

    ControlRecord rings = intSlider(40, 1, 3);
    rings.popState = Sweep;
    // The width 2 over ten frames is 0.2, which rounds to a step of 0, so every frame stays at 1.
    // With more than four frames the text gives the first three and the last.
    QTest::newRow("every frame the same")
        << rings << false << "10" << QString::fromUtf8("next batch: 1, 1, 1, … 1") << true;
    // The same range over two frames has a step of 1, so the frames get 2 and 3.
    QTest::newRow("fewer frames, steps") << rings << false << "2"
                                         << "next batch: 2, 3" << false;
    ControlRecord amount = active(Slider);
    amount.popState = Sweep;
    QTest::newRow("four frames, all shown") << amount << false << "4"
                                            << "next batch: 0.250, 0.500, 0.750, 1.000" << false;
    ControlRecord variations = generateVariationsSettings();
    variations.popState = Sweep;
    // 29999 over ten frames is 2999.9, rounded to 3000. The ninth frame gets 27001; the tenth
    // would get 30001, which is past 30000, and so starts again at 1.
    QTest::newRow("starts over past To") << variations << false << "10"
                                         << QString::fromUtf8("next batch: 3001, 6001, 9001, … 1") << false;
    ControlRecord toggle = active(Checkbox);
    toggle.popState = Sweep;
    QTest::newRow("toggle") << toggle << false << "3"
                            << "next batch: on, off, on" << false;
    ControlRecord turn = active(Angle);
    turn.popState = Sweep;
    // Three frames over 360 degrees give a step of 120. Starting from From and not from the stored
    // running value shows that the preview treats the typed range as if it had been saved.
    QTest::newRow("typed, not saved") << turn << true << "3"
                                      << "next batch: 120.000, 240.000, 360.000" << false;
    // With a single frame the step is the whole width, so that frame gets To.
    QTest::newRow("one frame") << amount << false << "1"
                               << "next batch: 1.000" << false;
    QTest::newRow("no frames") << amount << false << ""
                               << "" << false;
    QTest::newRow("random") << active(Slider) << false << "10"
                            << "" << false;
    // Where the last batch left the sweep, the next one goes on.
    ControlRecord goingOn = rings;
    goingOn.maxValue = 10;
    goingOn.startValue = 9;
    QTest::newRow("goes on from the running value") << goingOn << false << "3"
                                                    << "next batch: 1, 4, 7" << false;
}

// Compares the line under the page with the values worked out in the table, and makes sure that
// showing them changes nothing in the row.
void TestRangeEditors::sweepPreview()
{
    QFETCH(ControlRecord, record);
    QFETCH(bool, typed);
    QFETCH(QString, frames);
    QFETCH(QString, preview);
    QFETCH(bool, same);
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowActive(c.window()));
    child<QLineEdit>(c, "mFrameCountField")->setText(frames);
    ControlRecord shown = record;
    // The stored range, 90 to 100 with a running value of 200, shares nothing with the one typed
    // below. The expected preview can then come only from what is on the page.
    if (typed) {
        shown.minValue = 90.0;
        shown.startValue = 200.0;
        shown.maxValue = 100.0;
    }
    showRow(c, {shown});
    if (typed) {
        const EditorPageWidgets page = editorPage(c, record.controlType);
        typeInto(c, page.from, QStringLiteral("0"));
        typeInto(c, page.to, QStringLiteral("360"));
    }
    QCOMPARE(child<QLabel>(c, "mSweepPreviewField")->isVisible(), !preview.isEmpty());
    if (preview.isEmpty())
        return;
    // Added on a second line under the values when all frames are equal, so the user learns of it
    // before starting the batch.
    const QString warning =
        QStringLiteral("\nEvery frame gets the same value: widen the range or render fewer frames.");
    QCOMPARE(child<QLabel>(c, "mSweepPreviewField")->text(), same ? preview + warning : preview);
    // The engine ran on a copy: the row's running value is untouched.
    QCOMPARE(c.filterSession().records()[0].startValue, shown.startValue);
}

// Measures the space between the Mode label and its pop-up on two pages and allows a difference of
// two pixels.
void TestRangeEditors::checkboxPageIsLaidOutLikeTheOthers()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(c.window()));
    // From the label's right edge to the pop-up's left edge. Both points are mapped to the window
    // because x() is relative to the parent, and the two widgets may have different ones.
    auto gap = [](const QWidget* label, const QWidget* popup) {
        return popup->mapTo(popup->window(), QPoint()).x()
               - label->mapTo(label->window(), QPoint(label->width(), 0)).x();
    };
    showRow(c, {active(Slider)});
    // Each page is measured while it is the current one, since a page that has not been shown may
    // not have its layout done yet.
    const int sliderGap = gap(child<QLabel>(c, "SLModeLabel"), child<QComboBox>(c, "mSL_SliderMode"));
    showRow(c, {active(Checkbox)});
    QCOMPARE(child<QStackedWidget>(c, "mParamTab")->currentIndex(), 4);
    const int checkboxGap = gap(child<QLabel>(c, "CHKModeLabel"), child<QComboBox>(c, "mCHK_SliderMode"));
    QVERIFY2(std::abs(checkboxGap - sliderGap) <= 2,
             qPrintable(QStringLiteral("%1 vs %2").arg(checkboxGap).arg(sliderGap)));
    // And the labels start where the others do.
    QCOMPARE(child<QLabel>(c, "CHKModeLabel")->x(), child<QLabel>(c, "SLModeLabel")->x());
}

void TestRangeEditors::nothingMovesUnderThePointer_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("slider") << int(Slider);
    QTest::newRow("int slider") << int(IntSlider);
    QTest::newRow("angle") << int(Angle);
    QTest::newRow("checkbox") << int(Checkbox);
    QTest::newRow("variations") << int(Variation);
}

// The Mode pop-up and the Save button stay where they are in every mode of
// the page (List hides From and To), when the next batch's values show
// under the page, and when a range that cannot be saved says why.
void TestRangeEditors::nothingMovesUnderThePointer()
{
    QFETCH(int, type);
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(c.window()));
    showRow(c, {active(type)});
    const EditorPageWidgets page = editorPage(c, type);
    // Layout changes are posted as events and not made at once. Sending them first makes the
    // rectangle the final one and not the one from before the mode changed.
    const auto place = [&c](const QWidget* widget) {
        QCoreApplication::sendPostedEvents();
        return QRect(widget->mapTo(c.window(), QPoint()), widget->size());
    };
    QCoreApplication::processEvents();
    const QRect mode = place(page.mode);
    const QRect save = place(page.save);
    bool previewShown = false;
    // Starts at 1 because the places for entry 0 are the ones taken above.
    for (int index = 1; index < page.mode->count(); ++index) {
        pickMode(page.mode, index);
        // Remembers whether the preview was visible in some mode, since it comes and goes as the
        // loop moves through them.
        previewShown = previewShown || child<QLabel>(c, "mSweepPreviewField")->isVisible();
        QCOMPARE(place(page.mode), mode);
        QCOMPARE(place(page.save), save);
    }
    // A Sweep or a Toggle shows its values under the page.
    QVERIFY(previewShown || type == Variation);
    // The check box page has no From and To, so it has no range that could be refused.
    if (page.from) {
        // Goes back to the first mode, because List, the last entry on the variations page, hides
        // both fields.
        pickMode(page.mode, 0);
        // Reversed on the slider and angle pages. On the whole number pages both texts come down
        // to the same number, which makes the ends equal, so the save is refused there too.
        typeInto(c, page.from, QStringLiteral("0.9"));
        typeInto(c, page.to, QStringLiteral("0.1"));
        page.save->click();
        QVERIFY(child<QLabel>(c, "mRangeMessageField")->isVisible());
        QCOMPARE(place(page.save), save);
    }
}

// An entry's text is for the user and its data is the state that gets saved. Both lists are
// compared in order, because the check box page skips Spread and its positions and states no
// longer match.
void TestRangeEditors::modePopupsOfferTheirModes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("modes");
    QTest::addColumn<QList<int>>("states");  // the POPSTATE each entry saves
    const QStringList ranged{"Random", "Sweep", "List", "Spread", "Grid"};
    const QList<int> rangedStates{Random, Sweep, List, Spread, Grid};
    QTest::newRow("slider") << int(Slider) << ranged << rangedStates;
    QTest::newRow("int slider") << int(IntSlider) << ranged << rangedStates;
    QTest::newRow("angle") << int(Angle) << ranged << rangedStates;
    // A check box has no range to spread; its Grid is off and on.
    QTest::newRow("checkbox") << int(Checkbox) << QStringList{"Random", "Toggle", "List", "Grid"}
                              << QList<int>{Random, Sweep, List, Grid};
    // List keeps the one variation number Vary Around This takes from a frame.
    QTest::newRow("variations") << int(Variation) << QStringList{"Random", "Sweep", "List"}
                                << QList<int>{Random, Sweep, List};
}

void TestRangeEditors::modePopupsOfferTheirModes()
{
    QFETCH(int, type);
    QFETCH(QStringList, modes);
    QFETCH(QList<int>, states);
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    const QComboBox* popup = editorPage(c, type).mode;
    QStringList items;
    QList<int> saved;
    for (int i = 0; i < popup->count(); ++i) {
        items << popup->itemText(i);
        saved << popup->itemData(i).toInt();
    }
    QCOMPARE(items, modes);
    QCOMPARE(saved, states);
}

// Grid: its steps beside the range, and the frames every combination of the
// Grid rows, shown and not typed.
void TestRangeEditors::gridIsSetOnThePages()
{
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowActive(c.window()));
    QLineEdit* frames = child<QLineEdit>(c, "mFrameCountField");
    // Typed by the user before there is a grid. The field must drop this 4 and show the number of
    // combinations as soon as a Grid row is saved.
    frames->setText(QStringLiteral("4"));
    showRow(c, {active(Slider), active(Checkbox), generateVariationsSettings()});
    const EditorPageWidgets slider = editorPage(c, Slider);
    QSpinBox* steps = child<QSpinBox>(c, "mSL_StepsField");
    // The steps mean something only in Grid, so the field stays hidden in the mode the page opens
    // with.
    QVERIFY(!steps->isVisible());

    pickMode(slider.mode, 4);
    QCOMPARE(slider.mode->currentText(), QStringLiteral("Grid"));
    QVERIFY(steps->isVisible());
    steps->setFocus(Qt::TabFocusReason);
    steps->selectAll();
    QTest::keyClicks(steps, QStringLiteral("5"));
    QTest::mouseClick(slider.save, Qt::LeftButton);
    QCOMPARE(c.filterSession().records()[0].popState, int(Grid));
    QCOMPARE(c.filterSession().records()[0].gridSteps, 5);
    QCOMPARE(c.controls().objectValueForTableColumn(ControlsPanel::kRandomColumn, 0).toString(),
             QStringLiteral("[Grid] 0 -> 1 in 5 steps"));
    QVERIFY(frames->isReadOnly());
    QCOMPARE(frames->text(), QStringLiteral("5"));
    QCOMPARE(child<QLabel>(c, "mFrameMaxField")->text(), QStringLiteral("(grid, at most 999)"));
    QCOMPARE(child<QLabel>(c, "mFrameMaxField")->toolTip(), QStringLiteral("Every combination of the Grid rows: 5"));

    // A check box's grid is off and on: twice the frames.
    child<QTableView>(c, "mList")->selectRow(1);
    const EditorPageWidgets box = editorPage(c, Checkbox);
    pickMode(box.mode, 3);
    QCOMPARE(box.mode->currentText(), QStringLiteral("Grid"));
    QTest::mouseClick(box.save, Qt::LeftButton);
    QCOMPARE(c.filterSession().records()[1].popState, int(Grid));
    // 5 slider steps times 2 check box states make 10. The variations row is not in Grid and so
    // adds no factor.
    QCOMPARE(frames->text(), QStringLiteral("10"));
    QCOMPARE(child<QLabel>(c, "mFrameMaxField")->toolTip(),
             QStringLiteral("Every combination of the Grid rows: 5 × 2"));
    // The setup taken from the window has the calculated count too, not the 4 typed at the
    // beginning.
    QCOMPARE(c.setupFromWindow().frameCount, 10);

    // Without Grid rows the frames are the user's to type again.
    child<QTableView>(c, "mList")->selectRow(0);
    // pickMode wants a position, and Random can be passed as one because it is the first entry,
    // number 0, on both pages.
    pickMode(slider.mode, Random);
    QTest::mouseClick(slider.save, Qt::LeftButton);
    child<QTableView>(c, "mList")->selectRow(1);
    pickMode(box.mode, Random);
    QTest::mouseClick(box.save, Qt::LeftButton);
    QVERIFY(!frames->isReadOnly());
    QCOMPARE(child<QLabel>(c, "mFrameMaxField")->text(), QStringLiteral("(at most 999)"));
    QCOMPARE(desktop.beeps, 0);
}

// Values may be separated by commas, spaces or both. Unlike From and To, a value outside the
// limits is refused and not moved to the limit, and a single bad value refuses the whole list.
void TestRangeEditors::listIsTypedOnThePage_data()
{
    QTest::addColumn<ControlRecord>("record");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");    // empty: refused
    QTest::addColumn<QString>("message");  // beside the fields when refused

    QTest::newRow("slider") << active(Slider) << "0.1, 0.25, 0.5"
                            << "[List] 0.1, 0.25, 0.5"
                            << "";
    QTest::newRow("int slider up to its limit") << intSlider(40, 1, 40) << "3 12 40"
                                                << "[List] 3, 12, 40"
                                                << "";
    // 2.5 is rounded up to 3 here, while a fraction typed into From or To is cut off.
    QTest::newRow("int slider rounds") << intSlider(40, 1, 40) << "2.5,7"
                                       << "[List] 3, 7"
                                       << "";
    QTest::newRow("check box") << active(Checkbox) << "1 0 0"
                               << "[List] 1, 0, 0"
                               << "";
    // The message gives the control's limits, 0 to 40, and not the row's range of 1 to 40. A list
    // may go below From, since the range plays no part in this mode.
    QTest::newRow("int slider past its limit") << intSlider(40, 1, 40) << "3 41"
                                               << ""
                                               << "Values: 41 is not from 0 to 40";
    QTest::newRow("angle past a turn") << active(Angle) << "90, 400"
                                       << ""
                                       << "Values: 400 is not from 0 to 360";
    QTest::newRow("slider below 0") << active(Slider) << "-0.5"
                                    << ""
                                    << "Values: -0.5 is not from 0 to 1";
    QTest::newRow("check box half on") << active(Checkbox) << "1 0.5"
                                       << ""
                                       << "Values: \"0.5\" is neither 0 (off) nor 1 (on)";
    QTest::newRow("a word") << active(Slider) << "0.5, abc"
                            << ""
                            << "Values: \"abc\" is not a number";
    QTest::newRow("nothing typed") << active(Angle) << ""
                                   << ""
                                   << "Values: no values: type them separated by commas, such as \"0.1, 0.25, 0.5\"";
}

// Types a list and saves it with Enter, then checks either the refusal or the stored list, its
// label, its preview and its return when the row is selected again.
void TestRangeEditors::listIsTypedOnThePage()
{
    QFETCH(ControlRecord, record);
    QFETCH(QString, text);
    QFETCH(QString, label);
    QFETCH(QString, message);
    RecordingDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    c.window()->show();
    QVERIFY(QTest::qWaitForWindowActive(c.window()));
    child<QLineEdit>(c, "mFrameCountField")->setText(QStringLiteral("4"));
    showRow(c, {record, generateVariationsSettings()});
    const EditorPageWidgets page = editorPage(c, record.controlType);
    QLineEdit* list = editorPage(c, record.controlType).list;
    QVERIFY(!list->isVisible());

    // List shows the values' field in place of From and To.
    pickMode(page.mode, List);
    QCOMPARE(page.mode->currentIndex(), int(List));
    QVERIFY(list->isVisible());
    // The check box page has a list field but no From and To, so there is nothing to hide.
    if (page.from) {
        QVERIFY(!page.from->isVisible());
        QVERIFY(!page.to->isVisible());
    }
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(list, text);
    QTest::keyClick(list, Qt::Key_Return);

    // A reference into the session's list. It is used only up to the showRow calls further down,
    // which replace the records it points into.
    const ControlRecord& saved = c.filterSession().records()[0];
    if (label.isEmpty()) {
        QCOMPARE(desktop.beeps, 1);
        // The whole record is compared, so the mode must not have changed to List either when the
        // values are refused.
        QCOMPARE(saved, record);
        QVERIFY(child<QLabel>(c, "mRangeMessageField")->isVisible());
        QCOMPARE(child<QLabel>(c, "mRangeMessageField")->text(), message);
        QCOMPARE(list->text(), text);
        QCOMPARE(c.controls().selectedRow(), 0);
        return;
    }
    QCOMPARE(desktop.beeps, 0);
    QVERIFY(!child<QLabel>(c, "mRangeMessageField")->isVisible());
    QCOMPARE(saved.popState, int32_t(List));
    // The text is kept exactly as typed, while the label has the values as they were read: "2.5,7"
    // stays in the record and the label says 3, 7.
    QCOMPARE(saved.listText, text);
    // The list starts at its first value; the range stays for the other modes.
    QCOMPARE(toDouble(saved.startValue), 0.0);
    QCOMPARE(saved.minValue, record.minValue);
    QCOMPARE(saved.maxValue, record.maxValue);
    QCOMPARE(c.controls().objectValueForTableColumn(ControlsPanel::kRandomColumn, 0).toString(), label);
    // What the next batch of four frames takes from the list.
    QVERIFY(child<QLabel>(c, "mSweepPreviewField")->isVisible());
    QVERIFY2(child<QLabel>(c, "mSweepPreviewField")->text().startsWith(QStringLiteral("next batch: ")),
             qPrintable(child<QLabel>(c, "mSweepPreviewField")->text()));

    // Back on the row, the page shows the list again; another mode, the range.
    showRow(c, c.filterSession().records(), 1);
    showRow(c, c.filterSession().records(), 0);
    QCOMPARE(page.mode->currentIndex(), int(List));
    QCOMPARE(list->text(), text);
    QVERIFY(list->isVisible());
    pickMode(page.mode, Random);
    QVERIFY(!list->isVisible());
    if (page.from)
        QVERIFY(page.from->isVisible());
}

// Runs a real batch of four frames with two List rows and a Spread row, then reads the values back
// from the files it wrote.
void TestRangeEditors::listAndSpreadThroughABatch()
{
    // The folder and the desktop are declared before the window, so they are destroyed after it
    // and outlast everything the window does with them.
    std::unique_ptr<QTemporaryDir> dir;
    const QString out = freshBatchFolder(dir);
    QVERIFY(!out.isEmpty());
    RecordingDesktop desktop;
    const std::unique_ptr<MainWindow> c = startBatchWindow(desktop, demoRenderPath(), out);
    QVERIFY(QTest::qWaitForWindowActive(c->window()));
    child<QLineEdit>(*c, "mFrameCountField")->setText(QStringLiteral("4"));
    // The run files are read once the batch has ended, so the cleanup is switched off before it
    // starts.
    child<QCheckBox>(*c, "mOS_Cleanup")->setChecked(false);
    child<QCheckBox>(*c, "mOS_Manifest")->setChecked(true);
    // Rows: 0 glow (Slider), 1 rings (IntSlider), 2 turn (Angle), 3 invert
    // (Checkbox), 4 Variations.
    QCOMPARE(c->filterSession().records().size(), size_t(5));
    for (const int row : {0, 2, 3})
        QVERIFY(child<QTableView>(*c, "mList")
                    ->model()
                    ->setData(child<QTableView>(*c, "mList")->model()->index(row, ControlsPanel::kCheckColumn),
                              Qt::Checked, Qt::CheckStateRole));

    child<QTableView>(*c, "mList")->selectRow(0);
    pickMode(child<QComboBox>(*c, "mSL_SliderMode"), List);
    typeInto(*c, child<QLineEdit>(*c, "mSL_ListField"), QStringLiteral("0.9 0.1 0.5"));
    QTest::mouseClick(child<QPushButton>(*c, "saveSLButton"), Qt::LeftButton);
    child<QTableView>(*c, "mList")->selectRow(2);
    // Only the mode is changed; the save takes the range the page already shows, 0 to 360.
    pickMode(child<QComboBox>(*c, "mASL_SliderMode"), Spread);
    QTest::mouseClick(child<QPushButton>(*c, "saveASLButton"), Qt::LeftButton);
    child<QTableView>(*c, "mList")->selectRow(3);
    pickMode(child<QComboBox>(*c, "mCHK_SliderMode"), List);
    // This list is saved with the keypad's Enter, while the slider's was saved with its button, so
    // the batch uses rows saved both ways.
    child<QLineEdit>(*c, "mCHK_ListField")->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(child<QLineEdit>(*c, "mCHK_ListField"), QStringLiteral("1, 1, 0"));
    QTest::keyClick(child<QLineEdit>(*c, "mCHK_ListField"), Qt::Key_Enter);
    QCOMPARE(c->controls().objectValueForTableColumn(ControlsPanel::kRandomColumn, 0).toString(),
             "[List] 0.9, 0.1, 0.5");
    QCOMPARE(c->controls().objectValueForTableColumn(ControlsPanel::kRandomColumn, 2).toString(), "[Spread] 0 -> 360");
    QCOMPARE(c->controls().objectValueForTableColumn(ControlsPanel::kRandomColumn, 3).toString(), "[List] 1, 1, 0");
    QCOMPARE(desktop.beeps, 0);

    QTest::mouseClick(child<QPushButton>(*c, "startButton"), Qt::LeftButton);
    // Looked at before waiting for the batch: if Start was refused, its message explains the
    // failure straight away, where the wait would only fail.
    QVERIFY2(desktop.alerts.isEmpty(), qPrintable(desktop.alerts.value(0).message));
    QVERIFY(runUntilBatchEnds(*c));
    QVERIFY(!c->batchRun().sheet()->isVisible());
    QVERIFY2(desktop.alerts.isEmpty(), qPrintable(desktop.alerts.value(0).message));

    QStringList glow;
    QStringList invert;
    QList<int> quarters;
    // Run files are numbered from 0 and images from 1, so frame k belongs to bth-run-k and
    // img-(k+1).
    for (int k = 0; k < 4; ++k) {
        const QByteArray run = readTestFile(QDir(out).filePath(QStringLiteral("bth-run-%1.kvxml").arg(k)));
        // Finds the quoted value of one control. The search begins at the DefaultPreset element,
        // so a mention of the same id further up is passed over.
        const auto value = [&run](const QByteArray& id, const QByteArray& child) {
            const qsizetype at = run.indexOf("id=\"" + id + "\"", run.indexOf("<DefaultPreset"));
            // The 9 is the opening bracket plus the eight characters of the value attribute's
            // name, with its leading space, equals sign and quote. For Value the start is 5 + 9 =
            // 14 characters on, at the first character inside the quotes.
            const qsizetype start = run.indexOf("<" + child + " value=\"", at) + child.size() + 9;
            return QString::fromUtf8(run.mid(start, run.indexOf('"', start) - start));
        };
        glow << value("glow", "Value");
        invert << value("invert", "Checked");
        // Four frames divide 360 degrees into parts of 90, so the whole part of angle / 90 tells
        // which part a value is in: 200 gives 2.
        quarters << int(value("turn", "Value").toDouble() / 90.0);
        QVERIFY(QFile::exists(QDir(out).filePath(QStringLiteral("img-%1.png").arg(k + 1))));
    }
    // The list has three values for four frames, so the last frame starts again with the first.
    // The check box list 1, 1, 0 wraps in the same way and ends on true.
    QCOMPARE(glow, (QStringList{"0.900", "0.100", "0.500", "0.900"}));
    QCOMPARE(invert, (QStringList{"true", "true", "false", "true"}));
    // Spread promises one value in each part but not in what order, so the parts are sorted before
    // they are compared. Two values in one part would still show as a repeated number.
    std::sort(quarters.begin(), quarters.end());
    QCOMPARE(quarters, (QList<int>{0, 1, 2, 3}));
    const QByteArray manifest = readTestFile(QDir(out).filePath(kManifestFileName));
    // The line break at the front ties the match to the start of a line: frame 3 with its image,
    // its run file and the value glow had in it.
    QVERIFY2(manifest.contains("\r\n3,img-4.png,bth-run-3.kvxml,0.900,"), manifest.constData());

    // The row keeps its place in the list: the next batch goes on from there.
    child<QTableView>(*c, "mList")->selectRow(0);
    // The batch used places 0, 1, 2 and 0 of the list, so the next one begins at place 1: 0.1,
    // 0.5, 0.9 and then 0.1 again.
    QCOMPARE(child<QLabel>(*c, "mSweepPreviewField")->text(), QStringLiteral("next batch: 0.100, 0.500, 0.900, 0.100"));
}

QTEST_MAIN(TestRangeEditors)
#include "test_range_editors.moc"
