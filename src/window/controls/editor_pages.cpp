/*
 * Moves one row's mode and range between a ControlRecord and the widgets of a form. A page's
 * constructor builds its form and hands the widgets to takeWidgets, which connects them; null
 * pointers there switch off the parts a form lacks. loadRecord then fills the widgets, and edits
 * flow between field and slider through keepInStep. The sliders, not the fields' text, hold the
 * range that saveInto stores, so problem looks at the text separately and then tries saveInto on a
 * copy.
 */
#include "window/controls/editor_pages.h"

#include "core/filter/record_labels.h"
#include "core/filter/value_list.h"
#include "ui_angle_page.h"
#include "ui_checkbox_page.h"
#include "ui_int_slider_page.h"
#include "ui_slider_page.h"
#include "ui_variations_page.h"
#include "window/controls/range_values.h"
#include "window/platform/double_slider.h"
#include "window/platform/number_formatter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <algorithm>
#include <limits>

namespace {

// The slider's limits must be set before this is called, since the field is filled from what the
// slider kept, not from `value`.
void showValue(DoubleSlider* slider, QLineEdit* field, double value)
{
    slider->setDoubleValue(value);
    // The slider may have clamped it; the field shows what a save will read.
    field->setText(fieldText(slider->doubleValue()));
}

// The widest range of a double is passed, and whole numbers are not asked for, so this judges only
// whether the text reads as a number; the row's limits play no part.
bool isNumberText(const QString& text)
{
    return typedSliderValue(text, std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max(), false)
        .has_value();
}

}  // namespace

// Needs the form built already, and `mode` and `save` set, as they are used without a null check.
// A set fromSlider stands for both sliders and both fields.
void RangePage::takeWidgets(const Widgets& widgets)
{
    w = widgets;
    // The entries name their modes; Toggle is a check box's Sweep.
    for (int i = 0; i < w.mode->count(); ++i) {
        // The match is on the exact text in the form, so an entry that is reworded or translated
        // would silently become Sweep.
        const QString text = w.mode->itemText(i);
        const int32_t mode = text == QLatin1String("Random")   ? Random
                             : text == QLatin1String("List")   ? List
                             : text == QLatin1String("Spread") ? Spread
                             : text == QLatin1String("Grid")   ? Grid
                                                               : Sweep;
        w.mode->setItemData(i, mode);
    }
    if (w.stepsField) {
        // QSpinBox clamps what it is given to its range, so the maximum has to be in place before
        // loadRecord sets a row's steps.
        w.stepsField->setMaximum(kGridStepsMax);
        connect(w.stepsField, &QSpinBox::valueChanged, this, &EditorPage::edited);
    }
    // Choosing a mode is a change of the page; List shows its values' field.
    connect(w.mode, &QComboBox::activated, this, &EditorPage::edited);
    // activated comes only from the user's choice, so loading a row does not count as one. Slots
    // run in the order they were connected, which is why edited goes out before modeChosen.
    connect(w.mode, &QComboBox::activated, this, &EditorPage::modeChosen);
    connect(w.save, &QPushButton::clicked, this, &EditorPage::saveClicked);
    // Unlike activated, this also follows a mode set by loadRecord.
    connect(w.mode, &QComboBox::currentIndexChanged, this, &RangePage::showModeFields);
    if (w.listField) {
        connect(w.listField, &QLineEdit::textEdited, this, &EditorPage::edited);
        connect(w.listField, &QLineEdit::returnPressed, w.save, &QPushButton::click);
        // No index change has been seen yet, so the fields are matched to the form's initial mode
        // here.
        showModeFields();
    }
    if (w.fromSlider) {
        keepInStep(w.fromField, w.fromSlider, "From");
        keepInStep(w.toField, w.toSlider, "To");
    }
}

// With no entry current the data is an invalid QVariant, and the result is 0.
int32_t RangePage::chosenMode() const
{
    return w.mode->currentData().toInt();
}

bool RangePage::listChosen() const
{
    return w.listField && chosenMode() == List;
}

void RangePage::showModeFields()
{
    if (w.stepsField) {
        const bool grid = chosenMode() == Grid;
        w.stepsLabel->setVisible(grid);
        w.stepsField->setVisible(grid);
    }
    if (!w.listField)
        return;
    const bool list = listChosen();
    w.listLabel->setVisible(list);
    w.listField->setVisible(list);
    for (QWidget* widget :
         {static_cast<QWidget*>(w.fromLabel), static_cast<QWidget*>(w.fromSlider), static_cast<QWidget*>(w.fromField),
          static_cast<QWidget*>(w.toLabel), static_cast<QWidget*>(w.toSlider), static_cast<QWidget*>(w.toField)}) {
        if (widget)
            widget->setVisible(!list);
    }
    // The Mode pop-up stays where it is in every mode, beside its label:
    // the labels' column is as wide as its widest label, shown or not, and
    // with From and To hidden the values' column takes the width their
    // sliders' column had (the check box page has no such column).
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!grid)
        return;
    // A grid layout leaves hidden widgets out of its column widths, but their size hints can still
    // be read. With labels 40 and 60 wide and the wider one hidden, the column stays at 60.
    int labels = 0;
    for (int i = 0; i < grid->count(); ++i) {
        int row = 0, column = 0, rows = 0, columns = 0;
        grid->getItemPosition(i, &row, &column, &rows, &columns);
        // Items that span columns would make the label column too wide, and spacers or nested
        // layouts have no widget to measure.
        if (column == 0 && columns == 1 && grid->itemAt(i)->widget())
            labels = std::max(labels, grid->itemAt(i)->widget()->sizeHint().width());
    }
    grid->setColumnMinimumWidth(0, labels);
    if (w.fromSlider)
        grid->setColumnStretch(2, list ? 1 : 0);
}

void RangePage::loadRecord(const ControlRecord& record)
{
    // The limits first, so the values below are taken within them.
    if (w.fromSlider) {
        const auto [lowest, highest] = controlLimits(record);
        for (DoubleSlider* slider : {w.fromSlider, w.toSlider}) {
            slider->setMinValue(lowest);
            slider->setMaxValue(highest);
        }
        // keepInStep takes the lower of the slider's and the formatter's maximum. After a row that
        // ends at 10, a row that ends at 100 would still be held to 10 if the formatter were not
        // moved along.
        for (const QLineEdit* field : {w.fromField, w.toField}) {
            if (NumberFormatter* formatter = NumberFormatter::of(field))
                formatter->setMaximum(highest);
        }
    }
    // A mode the pop-up does not offer gives index -1, which leaves no entry chosen.
    w.mode->setCurrentIndex(w.mode->findData(record.popState));
    if (w.stepsField) {
        // valueChanged also fires for values set by code, and would report the loaded steps as the
        // user's edit.
        const QSignalBlocker quiet(w.stepsField);
        w.stepsField->setValue(record.gridSteps);
    }
    if (w.listField)
        w.listField->setText(record.listText);
    // currentIndexChanged stays silent when the new row has the mode already shown, so the fields
    // are matched here in either case.
    showModeFields();
    if (!w.fromSlider)
        return;
    showValue(w.fromSlider, w.fromField, toDouble(record.minValue));
    showValue(w.toSlider, w.toField, toDouble(record.maxValue));
}

// The record is written only once a range is found, so a false return leaves it as it was. The
// list's text is stored without being judged; that is problem's part.
bool RangePage::saveInto(ControlRecord& record) const
{
    // The check box page always stores 0 to 1; List, which shows no range,
    // keeps the row's.
    std::optional<SavedRange> range;
    if (!w.fromSlider)
        range = SavedRange{0, 1};
    else if (listChosen())
        range = SavedRange{record.minValue, record.maxValue};
    else if (w.singlePrecision)
        range = singlePrecisionRange(w.fromSlider->doubleValue(), w.toSlider->doubleValue());
    else
        range = wholeNumberRange(w.fromSlider->intValue(), w.toSlider->intValue());
    // Empty when From is not below To, for example 5 and 5. The check box and List branches always
    // give a range.
    if (!range)
        return false;
    // The running value starts again: at From, or at a List's first value.
    record.popState = chosenMode();
    record.minValue = range->lower;
    record.startValue = range->lower;
    record.maxValue = range->upper;
    // The list and the steps are stored in every mode, so a row switched to Sweep still has them
    // when it goes back to List or Grid.
    if (w.listField)
        record.listText = w.listField->text();
    if (w.stepsField)
        record.gridSteps = w.stepsField->value();
    // Must follow the assignment of startValue above. A List over a row ranging from 2 to 8 starts
    // at 0, not at 2, and the zero takes the same number type as the row's range.
    if (record.popState == List)
        record.startValue = std::holds_alternative<double>(range->lower) ? Number(0.0) : Number(0);
    return true;
}

// Checks in an order that gives the most exact reason first, and leaves `record` and the page
// unchanged.
QString RangePage::problem(const ControlRecord& record) const
{
    if (listChosen()) {
        // Each value must be a number the page's sliders could be set to.
        const ValueList list = readValueList(w.listField->text(), record.controlType);
        if (!list.problem.isEmpty())
            return QStringLiteral("Values: ") + list.problem;
        if (!w.fromSlider)
            return QString();
        const double lowest = w.fromSlider->minValue();
        const double highest = w.fromSlider->maxValue();
        // The limits themselves are allowed, and the first value outside them is named. With
        // limits 0 to 100, the values 5 and 250 give "Values: 250 is not from 0 to 100".
        for (const double value : list.values) {
            if (value < lowest || value > highest)
                return QStringLiteral("Values: %1 is not from %2 to %3")
                    .arg(shortestNumberText(value), shortestNumberText(lowest), shortestNumberText(highest));
        }
        return QString();
    }
    if (!w.fromSlider)
        return QString();
    // Text that is no number leaves the slider at its last value, and saveInto would store that
    // value without a word. The text is therefore checked before the trial save.
    for (const auto& [name, field] : {std::pair{"From", w.fromField}, std::pair{"To", w.toField}}) {
        if (!isNumberText(field->text()))
            return QStringLiteral("%1: \"%2\" is not a number").arg(QLatin1String(name), field->text());
    }
    // A copy takes the trial save. Outside List mode a missing range is the only way it fails, so
    // one message is enough.
    ControlRecord saved = record;
    return saveInto(saved) ? QString() : QStringLiteral("From must be less than To");
}

// `name` is kept as a bare pointer for the page's lifetime, so it has to be a string literal or
// last as long.
void RangePage::keepInStep(QLineEdit* field, DoubleSlider* slider, const char* name)
{
    // The field drives the slider while the user types, the slider drives
    // the field while it is dragged, and a finished edit shows the value a
    // save stores (a single-precision page rounds to it), so what the field
    // says is what the row will hold. Text that is no number is put back,
    // with the reason; Enter saves as the page's save button does.
    connect(field, &QLineEdit::textEdited, this, [this, field, slider](const QString& text) {
        double maximum = slider->maxValue();
        if (const NumberFormatter* formatter = NumberFormatter::of(field); formatter && formatter->maximum())
            maximum = std::min(maximum, *formatter->maximum());
        if (const auto value = typedSliderValue(text, slider->minValue(), maximum, slider->integral()))
            slider->setDoubleValue(*value);
        // Sent even when the text gave no value and the slider did not move, so half-typed text
        // also counts as a change.
        emit edited();
    });
    connect(field, &QLineEdit::editingFinished, this, [this, field, slider, name] {
        // Taken before the field is overwritten, because the message quotes it.
        const QString typed = field->text();
        // Typing 0.1 moves the slider to the nearest float, about 0.1000000015, before the field
        // is filled from it.
        if (w.singlePrecision)
            slider->setDoubleValue(static_cast<float>(slider->doubleValue()));
        field->setText(fieldText(slider->doubleValue()));
        emit fieldFinished(isNumberText(typed) ? QString()
                                               : QStringLiteral("%1: \"%2\" is not a number, so it is back at %3")
                                                     .arg(QLatin1String(name), typed, field->text()));
    });
    connect(field, &QLineEdit::returnPressed, w.save, &QPushButton::click);
    // setText does not emit textEdited, so filling the field here does not drive the slider again.
    connect(slider, &DoubleSlider::doubleValueChanged, this, [this, field](double value) {
        field->setText(fieldText(value));
        emit edited();
    });
}

SliderPage::SliderPage(QWidget* parent)
    : RangePage(parent)
    , ui(std::make_unique<Ui::SliderPage>())
{
    ui->setupUi(this);
    // The values are matched to Widgets by position. The three labels share one type, so swapping
    // them would compile and hide the wrong one. The final true selects single precision.
    takeWidgets({ui->mSL_SliderMode, ui->saveSLButton, ui->mSL_FromSlider, ui->mSL_FromField, ui->mSL_ToSlider,
                 ui->mSL_ToField, ui->mSL_ListField, ui->SLListLabel, ui->SLFromLabel, ui->SLToLabel,
                 ui->mSL_StepsField, ui->SLStepsLabel, true});
}

// Defined here because unique_ptr needs the complete form class to delete it, and the header only
// declares that class.
SliderPage::~SliderPage() = default;

IntSliderPage::IntSliderPage(QWidget* parent)
    : RangePage(parent)
    , ui(std::make_unique<Ui::IntSliderPage>())
{
    ui->setupUi(this);
    // The pointer is not kept; loadRecord and keepInStep find the formatter again through
    // NumberFormatter::of.
    new NumberFormatter(ui->mISL_FromField);
    new NumberFormatter(ui->mISL_ToField);
    takeWidgets({ui->mISL_SliderMode, ui->saveISLButton, ui->mISL_FromSlider, ui->mISL_FromField, ui->mISL_ToSlider,
                 ui->mISL_ToField, ui->mISL_ListField, ui->ISLListLabel, ui->ISLFromLabel, ui->ISLToLabel,
                 ui->mISL_StepsField, ui->ISLStepsLabel, false});
}

IntSliderPage::~IntSliderPage() = default;

AnglePage::AnglePage(QWidget* parent)
    : RangePage(parent)
    , ui(std::make_unique<Ui::AnglePage>())
{
    ui->setupUi(this);
    takeWidgets({ui->mASL_SliderMode, ui->saveASLButton, ui->mASL_FromSlider, ui->mASL_FromField, ui->mASL_ToSlider,
                 ui->mASL_ToField, ui->mASL_ListField, ui->ASLListLabel, ui->ASLFromLabel, ui->ASLToLabel,
                 ui->mASL_StepsField, ui->ASLStepsLabel, true});
}

AnglePage::~AnglePage() = default;

CheckboxPage::CheckboxPage(QWidget* parent)
    : RangePage(parent)
    , ui(std::make_unique<Ui::CheckboxPage>())
{
    ui->setupUi(this);
    // Set by name because most members stay null. Without sliders keepInStep is not used, a List
    // has no limits to meet, and the row's gridSteps is left alone.
    Widgets widgets;
    widgets.mode = ui->mCHK_SliderMode;
    widgets.save = ui->saveCHKButton;
    widgets.listField = ui->mCHK_ListField;
    widgets.listLabel = ui->CHKListLabel;
    takeWidgets(widgets);
}

CheckboxPage::~CheckboxPage() = default;

VariationsPage::VariationsPage(QWidget* parent)
    : RangePage(parent)
    , ui(std::make_unique<Ui::VariationsPage>())
{
    ui->setupUi(this);
    // The two nulls mean there is no steps box, so a save keeps the gridSteps the row already had;
    // the final false selects whole numbers.
    takeWidgets({ui->mVAR_SliderMode, ui->saveVARButton, ui->mVAR_FromSlider, ui->mVAR_FromField, ui->mVAR_ToSlider,
                 ui->mVAR_ToField, ui->mVAR_ListField, ui->VARListLabel, ui->VARFromLabel, ui->VARToLabel, nullptr,
                 nullptr, false});
}

VariationsPage::~VariationsPage() = default;
