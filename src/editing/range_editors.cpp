/*
 * Moves ranges between the control records and the editor pages of mParamTab. listClick picks the
 * page for the selected record's type and fills it; the save methods read their page's sliders,
 * build a range and hand it to saveRange, which writes the record and reloads the table. The
 * sliders hold the values that count, while the fields feed and mirror them through the
 * connections made in connectRangeEditors. An edit reaches the record only through a save.
 */
#include "app/batch_controller.h"

#include "editing/parameter_table_model.h"
#include "editing/range_values.h"
#include "platform/desktop.h"
#include "platform/double_slider.h"
#include "platform/number_formatter.h"

#include <algorithm>

namespace {

// Pages of mParamTab.
enum Page { EmptyPage = 0, SliderPage = 1, IntSliderPage = 2, AnglePage = 3, CheckboxPage = 4, VariationsPage = 5 };

void showValue(DoubleSlider* slider, QLineEdit* field, double value)
{
    slider->setDoubleValue(value);
    // The slider may have clamped it; the field shows what a save will read.
    field->setText(fieldText(slider->doubleValue()));
}

void showRange(const ControlRecord& record, QComboBox* mode, DoubleSlider* fromSlider, QLineEdit* fromField,
               DoubleSlider* toSlider, QLineEdit* toField)
{
    mode->setCurrentIndex(record.popState);
    showValue(fromSlider, fromField, toDouble(record.minValue));
    showValue(toSlider, toField, toDouble(record.maxValue));
}

// The field drives the slider while the user types, the slider drives the
// field while it is dragged, and a finished edit shows the slider's value,
// so what the field says is what a save reads.
void keepInStep(BatchController& c, QLineEdit* field, DoubleSlider* slider)
{
    // textEdited fires for typing but not for setText, so the two handlers below can rewrite the
    // field without coming back here.
    QObject::connect(field, &QLineEdit::textEdited, &c, [field, slider](const QString& text) {
        // Both limits are read at each edit because listClick changes them for integer sliders.
        // The smaller maximum wins: slider 100 and formatter 40 give 40, and without a formatter
        // maximum it stays 100.
        double maximum = slider->maxValue();
        if (const NumberFormatter* formatter = NumberFormatter::of(field); formatter && formatter->maximum())
            maximum = std::min(maximum, *formatter->maximum());
        // Text that yields no value leaves the slider where it was; once editing finishes, the
        // slider's value replaces that text.
        if (const auto value = typedSliderValue(text, slider->minValue(), maximum, slider->integral()))
            slider->setDoubleValue(*value);
    });
    QObject::connect(field, &QLineEdit::editingFinished, &c,
                     [field, slider] { field->setText(fieldText(slider->doubleValue())); });
    QObject::connect(slider, &DoubleSlider::doubleValueChanged, &c,
                     [field](double value) { field->setText(fieldText(value)); });
}

// The frame every save shares: the selected record gets the page's mode and
// `range`, restarting its running value at the lower end.
void saveRange(BatchController& c, const QComboBox* mode, const std::optional<SavedRange>& range)
{
    const int row = c.selectedRow();
    // Tested before the cast below: -1 as size_t would index far outside mControlsArray.
    if (row < 0) {
        c.desktop().beep();
        c.desktop().log(QStringLiteral("Opps - tried to save with no row selected"));
        return;
    }
    // Without a range nothing is stored: the record keeps its mode and its old values.
    if (!range) {
        c.desktop().beep();
        return;
    }
    ControlRecord& record = c.mControlsArray[size_t(row)];
    record.popState = mode->currentIndex();
    record.minValue = range->lower;
    record.startValue = range->lower;
    record.maxValue = range->upper;
    c.mTableModel->reloadData();
}

} // namespace

// Shows the empty page first, so the early returns and the control types without a case end there.
// processComponentsNode also calls this after replacing the records.
void BatchController::listClick()
{
    const int row = selectedRow();
    mParamTab->setCurrentIndex(EmptyPage);
    if (row < 0)
        return;
    const ControlRecord& record = mControlsArray[size_t(row)];
    if (!record.isActive())
        return;

    switch (record.controlType) {
    case Slider:
        mParamTab->setCurrentIndex(SliderPage);
        showRange(record, mSL_SliderMode, mSL_FromSlider, mSL_FromField, mSL_ToSlider, mSL_ToField);
        break;
    case Angle:
        mParamTab->setCurrentIndex(AnglePage);
        showRange(record, mASL_SliderMode, mASL_FromSlider, mASL_FromField, mASL_ToSlider, mASL_ToField);
        break;
    case Variation:
        mParamTab->setCurrentIndex(VariationsPage);
        showRange(record, mVAR_SliderMode, mVAR_FromSlider, mVAR_FromField, mVAR_ToSlider, mVAR_ToField);
        break;
    case IntSlider: {
        mParamTab->setCurrentIndex(IntSliderPage);
        // The limit first, so the values below are taken within it.
        const double limit = intSliderLimit(record);
        mISL_FromSlider->setMaxValue(limit);
        mISL_ToSlider->setMaxValue(limit);
        // Both fields must already have a NumberFormatter, as the pointer is used untested.
        // keepInStep holds typed text to this same maximum.
        NumberFormatter::of(mISL_FromField)->setMaximum(limit);
        NumberFormatter::of(mISL_ToField)->setMaximum(limit);
        showRange(record, mISL_SliderMode, mISL_FromSlider, mISL_FromField, mISL_ToSlider, mISL_ToField);
        break;
    }
    // A checkbox has only a mode to edit; saveCHK supplies its fixed range of 0 to 1.
    case Checkbox:
        mParamTab->setCurrentIndex(CheckboxPage);
        mCHK_SliderMode->setCurrentIndex(record.popState);
        break;
    default:
        break;
    }
}

void BatchController::saveSL()
{
    saveRange(*this, mSL_SliderMode, singlePrecisionRange(mSL_FromSlider->doubleValue(), mSL_ToSlider->doubleValue()));
}

void BatchController::saveISL()
{
    saveRange(*this, mISL_SliderMode, wholeNumberRange(mISL_FromSlider->intValue(), mISL_ToSlider->intValue()));
}

void BatchController::saveASL()
{
    saveRange(*this, mASL_SliderMode,
              singlePrecisionRange(mASL_FromSlider->doubleValue(), mASL_ToSlider->doubleValue()));
}

void BatchController::saveCHK()
{
    saveRange(*this, mCHK_SliderMode, SavedRange{0, 1});
}

// The page is filled with doubles like the slider pages but read through intValue(), so whole
// numbers are stored.
void BatchController::saveVAR()
{
    saveRange(*this, mVAR_SliderMode, wholeNumberRange(mVAR_FromSlider->intValue(), mVAR_ToSlider->intValue()));
}

// Call once, after the widgets exist: a second call would connect each pair again and run the
// handlers twice.
void BatchController::connectRangeEditors()
{
    keepInStep(*this, mSL_FromField, mSL_FromSlider);
    keepInStep(*this, mSL_ToField, mSL_ToSlider);
    keepInStep(*this, mISL_FromField, mISL_FromSlider);
    keepInStep(*this, mISL_ToField, mISL_ToSlider);
    keepInStep(*this, mASL_FromField, mASL_FromSlider);
    keepInStep(*this, mASL_ToField, mASL_ToSlider);
    keepInStep(*this, mVAR_FromField, mVAR_FromSlider);
    keepInStep(*this, mVAR_ToField, mVAR_ToSlider);
}
