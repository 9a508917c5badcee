#include "window/batch_controller.h"

#include "window/editing/parameter_table_model.h"
#include "window/editing/range_values.h"
#include "window/platform/desktop.h"
#include "window/platform/double_slider.h"
#include "window/platform/number_formatter.h"

#include <algorithm>

namespace {

// Pages of ui.mParamTab.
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
    QObject::connect(field, &QLineEdit::textEdited, &c, [field, slider](const QString& text) {
        double maximum = slider->maxValue();
        if (const NumberFormatter* formatter = NumberFormatter::of(field); formatter && formatter->maximum())
            maximum = std::min(maximum, *formatter->maximum());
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
    if (row < 0) {
        c.desktop().beep();
        c.desktop().log(QStringLiteral("Opps - tried to save with no row selected"));
        return;
    }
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

void BatchController::showEditorForSelection()
{
    const int row = selectedRow();
    ui.mParamTab->setCurrentIndex(EmptyPage);
    if (row < 0)
        return;
    const ControlRecord& record = mControlsArray[size_t(row)];
    if (!record.isActive())
        return;

    switch (record.controlType) {
    case Slider:
        ui.mParamTab->setCurrentIndex(SliderPage);
        showRange(record, ui.mSL_SliderMode, ui.mSL_FromSlider, ui.mSL_FromField, ui.mSL_ToSlider, ui.mSL_ToField);
        break;
    case Angle:
        ui.mParamTab->setCurrentIndex(AnglePage);
        showRange(record, ui.mASL_SliderMode, ui.mASL_FromSlider, ui.mASL_FromField, ui.mASL_ToSlider, ui.mASL_ToField);
        break;
    case Variation:
        ui.mParamTab->setCurrentIndex(VariationsPage);
        showRange(record, ui.mVAR_SliderMode, ui.mVAR_FromSlider, ui.mVAR_FromField, ui.mVAR_ToSlider, ui.mVAR_ToField);
        break;
    case IntSlider: {
        ui.mParamTab->setCurrentIndex(IntSliderPage);
        // The limit first, so the values below are taken within it.
        const double limit = intSliderLimit(record);
        ui.mISL_FromSlider->setMaxValue(limit);
        ui.mISL_ToSlider->setMaxValue(limit);
        NumberFormatter::of(ui.mISL_FromField)->setMaximum(limit);
        NumberFormatter::of(ui.mISL_ToField)->setMaximum(limit);
        showRange(record, ui.mISL_SliderMode, ui.mISL_FromSlider, ui.mISL_FromField, ui.mISL_ToSlider, ui.mISL_ToField);
        break;
    }
    case Checkbox:
        ui.mParamTab->setCurrentIndex(CheckboxPage);
        ui.mCHK_SliderMode->setCurrentIndex(record.popState);
        break;
    default:
        break;
    }
}

void BatchController::saveSL()
{
    saveRange(*this, ui.mSL_SliderMode, singlePrecisionRange(ui.mSL_FromSlider->doubleValue(), ui.mSL_ToSlider->doubleValue()));
}

void BatchController::saveISL()
{
    saveRange(*this, ui.mISL_SliderMode, wholeNumberRange(ui.mISL_FromSlider->intValue(), ui.mISL_ToSlider->intValue()));
}

void BatchController::saveASL()
{
    saveRange(*this, ui.mASL_SliderMode,
              singlePrecisionRange(ui.mASL_FromSlider->doubleValue(), ui.mASL_ToSlider->doubleValue()));
}

void BatchController::saveCHK()
{
    saveRange(*this, ui.mCHK_SliderMode, SavedRange{0, 1});
}

void BatchController::saveVAR()
{
    saveRange(*this, ui.mVAR_SliderMode, wholeNumberRange(ui.mVAR_FromSlider->intValue(), ui.mVAR_ToSlider->intValue()));
}

void BatchController::connectRangeEditors()
{
    keepInStep(*this, ui.mSL_FromField, ui.mSL_FromSlider);
    keepInStep(*this, ui.mSL_ToField, ui.mSL_ToSlider);
    keepInStep(*this, ui.mISL_FromField, ui.mISL_FromSlider);
    keepInStep(*this, ui.mISL_ToField, ui.mISL_ToSlider);
    keepInStep(*this, ui.mASL_FromField, ui.mASL_FromSlider);
    keepInStep(*this, ui.mASL_ToField, ui.mASL_ToSlider);
    keepInStep(*this, ui.mVAR_FromField, ui.mVAR_FromSlider);
    keepInStep(*this, ui.mVAR_ToField, ui.mVAR_ToSlider);
}
