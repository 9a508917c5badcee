#include "window/batch_controller.h"

#include "core/filter/record_labels.h"
#include "core/filter/value_list.h"
#include "core/platform/int_value.h"
#include "window/editing/parameter_table_model.h"
#include "window/editing/range_values.h"
#include "window/platform/desktop.h"
#include "window/platform/double_slider.h"
#include "window/platform/number_formatter.h"

#include <algorithm>
#include <limits>

namespace {

// What is wrong, in a colour that reads on light and dark themes alike.
const QString kWarningStyle = QStringLiteral("color: #c62828;");

// Pages of ui.mParamTab.
enum Page { EmptyPage = 0, SliderPage = 1, IntSliderPage = 2, AnglePage = 3, CheckboxPage = 4, VariationsPage = 5 };

// One editor page: its mode pop-up and, but for the check box page, its
// From and To fields and sliders; but for the Variations page, the field of
// List mode's values, shown in place of From and To while List is chosen.
struct RangePage {
    QComboBox* mode = nullptr;
    DoubleSlider* fromSlider = nullptr;
    QLineEdit* fromField = nullptr;
    DoubleSlider* toSlider = nullptr;
    QLineEdit* toField = nullptr;
    // Slider and Angle save single-precision values, the others whole numbers.
    bool singlePrecision = false;
    QLineEdit* listField = nullptr;
    QWidget* listLabel = nullptr;
    QWidget* fromLabel = nullptr;
    QWidget* toLabel = nullptr;

    bool listChosen() const { return listField && mode->currentIndex() == List; }
};

std::optional<RangePage> rangePage(Ui::MainWindow& ui, int32_t controlType)
{
    switch (controlType) {
    case Slider:
        return RangePage{ui.mSL_SliderMode, ui.mSL_FromSlider, ui.mSL_FromField, ui.mSL_ToSlider, ui.mSL_ToField, true,
                         ui.mSL_ListField,  ui.SLListLabel,    ui.SLFromLabel,   ui.SLToLabel};
    case Angle:
        return RangePage{
            ui.mASL_SliderMode, ui.mASL_FromSlider, ui.mASL_FromField, ui.mASL_ToSlider, ui.mASL_ToField, true,
            ui.mASL_ListField,  ui.ASLListLabel,    ui.ASLFromLabel,   ui.ASLToLabel};
    case IntSlider:
        return RangePage{
            ui.mISL_SliderMode, ui.mISL_FromSlider, ui.mISL_FromField, ui.mISL_ToSlider, ui.mISL_ToField, false,
            ui.mISL_ListField,  ui.ISLListLabel,    ui.ISLFromLabel,   ui.ISLToLabel};
    case Variation:
        return RangePage{ui.mVAR_SliderMode, ui.mVAR_FromSlider, ui.mVAR_FromField,
                         ui.mVAR_ToSlider,   ui.mVAR_ToField,    false};
    case Checkbox: {
        RangePage page{ui.mCHK_SliderMode};
        page.listField = ui.mCHK_ListField;
        page.listLabel = ui.CHKListLabel;
        return page;
    }
    default: return std::nullopt;
    }
}

void showValue(DoubleSlider* slider, QLineEdit* field, double value)
{
    slider->setDoubleValue(value);
    // The slider may have clamped it; the field shows what a save will read.
    field->setText(fieldText(slider->doubleValue()));
}

// List mode shows its values' field; the others From and To.
void showModeFields(const RangePage& page)
{
    if (!page.listField)
        return;
    const bool list = page.listChosen();
    page.listLabel->setVisible(list);
    page.listField->setVisible(list);
    for (QWidget* w : {static_cast<QWidget*>(page.fromLabel), static_cast<QWidget*>(page.fromSlider),
                       static_cast<QWidget*>(page.fromField), static_cast<QWidget*>(page.toLabel),
                       static_cast<QWidget*>(page.toSlider), static_cast<QWidget*>(page.toField)}) {
        if (w)
            w->setVisible(!list);
    }
}

void showRange(const ControlRecord& record, const RangePage& page)
{
    page.mode->setCurrentIndex(record.popState);
    if (page.listField)
        page.listField->setText(record.listText);
    showModeFields(page);
    if (!page.fromSlider)
        return;
    showValue(page.fromSlider, page.fromField, toDouble(record.minValue));
    showValue(page.toSlider, page.toField, toDouble(record.maxValue));
}

// What a save of `page` stores for `record`: its range, or none when From
// is not below To. The check box page always stores 0 to 1; List, which
// shows no range, keeps the row's.
std::optional<SavedRange> pageRange(const RangePage& page, const ControlRecord& record)
{
    if (!page.fromSlider)
        return SavedRange{0, 1};
    if (page.listChosen())
        return SavedRange{record.minValue, record.maxValue};
    if (page.singlePrecision)
        return singlePrecisionRange(page.fromSlider->doubleValue(), page.toSlider->doubleValue());
    return wholeNumberRange(page.fromSlider->intValue(), page.toSlider->intValue());
}

// `record` as a save of `page` leaves it. The running value starts again:
// at From, or at a List's first value.
void storePage(ControlRecord& record, const RangePage& page, const SavedRange& range)
{
    record.popState = page.mode->currentIndex();
    record.minValue = range.lower;
    record.startValue = range.lower;
    record.maxValue = range.upper;
    if (page.listField)
        record.listText = page.listField->text();
    if (record.popState == List)
        record.startValue = std::holds_alternative<double>(range.lower) ? Number(0.0) : Number(0);
}

// Why the values typed for List cannot be saved, or "": each must be a
// number the page's sliders could be set to.
QString listProblem(const RangePage& page, int32_t controlType)
{
    const ValueList list = readValueList(page.listField->text(), controlType);
    if (!list.problem.isEmpty())
        return QStringLiteral("Values: ") + list.problem;
    if (!page.fromSlider)
        return QString();
    const double lowest = page.fromSlider->minValue();
    const double highest = page.fromSlider->maxValue();
    for (const double value : list.values) {
        if (value < lowest || value > highest)
            return QStringLiteral("Values: %1 is not from %2 to %3")
                .arg(shortestNumberText(value), shortestNumberText(lowest), shortestNumberText(highest));
    }
    return QString();
}

bool isNumberText(const QString& text)
{
    return typedSliderValue(text, std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max(), false)
        .has_value();
}

// Why `page` cannot be saved into `record` as it stands, or "".
QString pageProblem(const RangePage& page, const ControlRecord& record)
{
    if (page.listChosen())
        return listProblem(page, record.controlType);
    if (!page.fromSlider)
        return QString();
    for (const auto& [name, field] : {std::pair{"From", page.fromField}, std::pair{"To", page.toField}}) {
        if (!isNumberText(field->text()))
            return QStringLiteral("%1: \"%2\" is not a number").arg(QLatin1String(name), field->text());
    }
    return pageRange(page, record) ? QString() : QStringLiteral("From must be less than To");
}

void showRangeMessage(BatchController& c, const QString& message)
{
    c.ui.mRangeMessageField->setText(message);
    c.ui.mRangeMessageField->setVisible(!message.isEmpty());
}

// The user changed the page: it has something to save, an earlier message
// no longer holds, and the preview follows.
void noteRangeEdit(BatchController& c)
{
    c.mRangeEdited = true;
    showRangeMessage(c, QString());
    c.showSweepPreview();
}

// The field drives the slider while the user types, the slider drives the
// field while it is dragged, and a finished edit shows the value a save
// stores (a single-precision page rounds to it), so what the field says is
// what the row will hold. Text that is no number is put back, with the
// reason beside the fields; Enter saves as the page's save button does.
void keepInStep(BatchController& c, QLineEdit* field, DoubleSlider* slider, const char* name, bool singlePrecision,
                QPushButton* save)
{
    QObject::connect(field, &QLineEdit::textEdited, &c, [&c, field, slider](const QString& text) {
        double maximum = slider->maxValue();
        if (const NumberFormatter* formatter = NumberFormatter::of(field); formatter && formatter->maximum())
            maximum = std::min(maximum, *formatter->maximum());
        if (const auto value = typedSliderValue(text, slider->minValue(), maximum, slider->integral()))
            slider->setDoubleValue(*value);
        noteRangeEdit(c);
    });
    QObject::connect(field, &QLineEdit::editingFinished, &c, [&c, field, slider, name, singlePrecision] {
        const QString typed = field->text();
        if (singlePrecision)
            slider->setDoubleValue(static_cast<float>(slider->doubleValue()));
        field->setText(fieldText(slider->doubleValue()));
        if (!isNumberText(typed)) {
            showRangeMessage(c, QStringLiteral("%1: \"%2\" is not a number, so it is back at %3")
                                    .arg(QLatin1String(name), typed, field->text()));
        }
        c.showSweepPreview();
    });
    QObject::connect(field, &QLineEdit::returnPressed, save, &QPushButton::click);
    QObject::connect(slider, &DoubleSlider::doubleValueChanged, &c, [&c, field](double value) {
        field->setText(fieldText(value));
        noteRangeEdit(c);
    });
}

}  // namespace

bool BatchController::saveRangeInto(int row)
{
    if (row < 0 || row >= numberOfRowsInTableView())
        return false;
    ControlRecord& record = mControlsArray[size_t(row)];
    const std::optional<RangePage> page = rangePage(ui, record.controlType);
    if (!page)
        return false;
    const QString problem = pageProblem(*page, record);
    const std::optional<SavedRange> range = pageRange(*page, record);
    if (!problem.isEmpty() || !range) {
        mDesktop.beep();
        showRangeMessage(*this, problem);
        return false;
    }
    storePage(record, *page, *range);
    mRangeEdited = false;
    showRangeMessage(*this, QString());
    mTableModel->reloadData();
    showSweepPreview();
    return true;
}

bool BatchController::saveRangeEdit()
{
    if (mRangeRow < 0 || !mRangeEdited)
        return true;
    if (!saveRangeInto(mRangeRow))
        return false;
    noteSetupChange();
    return true;
}

void BatchController::forgetRangeEdit()
{
    mRangeRow = -1;
    mRangeEdited = false;
}

void BatchController::showEditorForSelection()
{
    const int row = selectedRow();
    forgetRangeEdit();
    showRangeMessage(*this, QString());
    ui.mParamTab->setCurrentIndex(EmptyPage);
    if (row < 0) {
        ui.rangeGroup->setTitle(QStringLiteral("Range"));
        ui.emptyPageLabel->setText(
            numberOfRowsInTableView() == 0
                ? QStringLiteral("No rows yet: choose a filter, and its controls are listed "
                                 "on the left.")
                : QStringLiteral("Switch a row on and select it to give it a mode and a range."));
        showSweepPreview();
        return;
    }
    const ControlRecord& record = mControlsArray[size_t(row)];
    // The pane names the row it edits, so a range never lands on another
    // control than the user believes.
    ui.rangeGroup->setTitle(QStringLiteral("Range: ") + typeLabel(record));
    const std::optional<RangePage> page = rangePage(ui, record.controlType);
    if (!record.isActive() || !page) {
        ui.emptyPageLabel->setText(record.isActive() ? QString()
                                                     : QStringLiteral("Switch this row on to give it a mode and a "
                                                                      "range."));
        showSweepPreview();
        return;
    }

    switch (record.controlType) {
    case Slider: ui.mParamTab->setCurrentIndex(SliderPage); break;
    case Angle: ui.mParamTab->setCurrentIndex(AnglePage); break;
    case Variation: ui.mParamTab->setCurrentIndex(VariationsPage); break;
    case Checkbox: ui.mParamTab->setCurrentIndex(CheckboxPage); break;
    case IntSlider: ui.mParamTab->setCurrentIndex(IntSliderPage); break;
    default: break;
    }
    // The limits first, so the values below are taken within them. They
    // are the ones a setup file's values are held to when it is opened.
    if (page->fromSlider) {
        const auto [lowest, highest] = controlLimits(record);
        for (DoubleSlider* slider : {page->fromSlider, page->toSlider}) {
            slider->setMinValue(lowest);
            slider->setMaxValue(highest);
        }
        for (const QLineEdit* field : {page->fromField, page->toField}) {
            if (NumberFormatter* formatter = NumberFormatter::of(field))
                formatter->setMaximum(highest);
        }
    }
    showRange(record, *page);
    mRangeRow = row;
    showSweepPreview();
}

void BatchController::showSweepPreview()
{
    std::optional<SweepPreview> preview;
    if (mRangeRow >= 0 && mRangeRow < numberOfRowsInTableView()) {
        ControlRecord next = mControlsArray[size_t(mRangeRow)];
        const std::optional<RangePage> page = rangePage(ui, next.controlType);
        // Changes not yet saved count as saved, for they will be: the
        // running value then starts again at From.
        const std::optional<SavedRange> range = page ? pageRange(*page, next) : std::nullopt;
        if (page && mRangeEdited && range)
            storePage(next, *page, *range);
        if (page && (!mRangeEdited || range))
            preview = sweepPreview(next, intValue(ui.mFrameCountField->text()), mSweepRule);
    }
    if (!preview) {
        ui.mSweepPreviewField->clear();
        ui.mSweepPreviewField->hide();
        return;
    }
    QString text = preview->text;
    if (preview->sameEveryFrame)
        text += QStringLiteral("\nEvery frame gets the same value: widen the range or render fewer frames.");
    ui.mSweepPreviewField->setText(text);
    ui.mSweepPreviewField->setStyleSheet(preview->sameEveryFrame ? kWarningStyle : QString());
    ui.mSweepPreviewField->show();
}

void BatchController::saveSL()
{
    saveSelectedRange();
}

void BatchController::saveISL()
{
    saveSelectedRange();
}

void BatchController::saveASL()
{
    saveSelectedRange();
}

void BatchController::saveCHK()
{
    saveSelectedRange();
}

void BatchController::saveVAR()
{
    saveSelectedRange();
}

void BatchController::saveSelectedRange()
{
    const int row = selectedRow();
    if (row < 0) {
        mDesktop.beep();
        mDesktop.log(QStringLiteral("Opps - tried to save with no row selected"));
        return;
    }
    saveRangeInto(row);
}

void BatchController::connectRangeEditors()
{
    // Set once: every new style sheet polishes the label anew.
    ui.mRangeMessageField->setStyleSheet(kWarningStyle);
    keepInStep(*this, ui.mSL_FromField, ui.mSL_FromSlider, "From", true, ui.saveSLButton);
    keepInStep(*this, ui.mSL_ToField, ui.mSL_ToSlider, "To", true, ui.saveSLButton);
    keepInStep(*this, ui.mISL_FromField, ui.mISL_FromSlider, "From", false, ui.saveISLButton);
    keepInStep(*this, ui.mISL_ToField, ui.mISL_ToSlider, "To", false, ui.saveISLButton);
    keepInStep(*this, ui.mASL_FromField, ui.mASL_FromSlider, "From", true, ui.saveASLButton);
    keepInStep(*this, ui.mASL_ToField, ui.mASL_ToSlider, "To", true, ui.saveASLButton);
    keepInStep(*this, ui.mVAR_FromField, ui.mVAR_FromSlider, "From", false, ui.saveVARButton);
    keepInStep(*this, ui.mVAR_ToField, ui.mVAR_ToSlider, "To", false, ui.saveVARButton);
    for (QComboBox* mode :
         {ui.mSL_SliderMode, ui.mISL_SliderMode, ui.mASL_SliderMode, ui.mCHK_SliderMode, ui.mVAR_SliderMode})
        connect(mode, &QComboBox::activated, this, [this] { noteRangeEdit(*this); });
    // The pages that offer List, and their save buttons, which Enter in the
    // values' field presses.
    for (const auto& [type, save] : {std::pair{Slider, ui.saveSLButton}, std::pair{IntSlider, ui.saveISLButton},
                                     std::pair{Angle, ui.saveASLButton}, std::pair{Checkbox, ui.saveCHKButton}}) {
        const RangePage page = *rangePage(ui, type);
        connect(page.mode, &QComboBox::currentIndexChanged, this, [page] { showModeFields(page); });
        connect(page.listField, &QLineEdit::textEdited, this, [this] { noteRangeEdit(*this); });
        connect(page.listField, &QLineEdit::returnPressed, save, &QPushButton::click);
        showModeFields(page);
    }
    // The preview counts the frames as they stand in the field.
    connect(ui.mFrameCountField, &QLineEdit::textChanged, this, &BatchController::showSweepPreview);
}
