#include "window/options/options_panel.h"

#include "core/batch/frame_task.h"
#include "core/batch/option_limits.h"
#include "core/batch/variation_engine.h"
#include "core/platform/int_value.h"
#include "ui_options_panel.h"
#include "window/platform/button_state.h"
#include "window/platform/desktop.h"
#include "window/platform/field_hint.h"
#include "window/platform/number_formatter.h"
#include "window/setup/setup_document.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <algorithm>

namespace {

// The radio button of `group` whose title is `title`; none when the group
// has no such button.
QAbstractButton* buttonTitled(const QButtonGroup* group, const QString& title)
{
    for (QAbstractButton* button : group->buttons()) {
        if (OptionsPanel::stringFromSelectedMatrix(button) == title)
            return button;
    }
    return nullptr;
}

void selectTitle(QButtonGroup* group, const QString& title)
{
    if (QAbstractButton* button = buttonTitled(group, title))
        button->setChecked(true);
}

}  // namespace

QString OptionsPanel::stringFromSelectedMatrix(const QAbstractButton* button)
{
    if (!button)
        return QString();
    // Button texts carry Qt's mnemonic marks; the render tool wants the
    // title the user reads: "&&" is a literal "&", a lone "&" is dropped.
    const QString text = button->text();
    QString title;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                title += u'&';
                ++i;
            }
            continue;
        }
        title += text[i];
    }
    return title;
}

QString OptionsPanel::stringFromSelectedMatrix(const QButtonGroup* group)
{
    return stringFromSelectedMatrix(group->checkedButton());
}

QStringList OptionsPanel::titlesOfMatrix(const QButtonGroup* group)
{
    QStringList titles;
    for (const QAbstractButton* button : group->buttons())
        titles << stringFromSelectedMatrix(button);
    return titles;
}

OptionsPanel::OptionsPanel(QWidget* parent)
    : QScrollArea(parent)
    , ui(std::make_unique<Ui::OptionsPanel>())
{
    ui->setupUi(this);
    mFramesFormatter = new NumberFormatter(ui->mFrameCountField);
    mFieldHint = new FieldHint(this);
    mFrameMaxFormat = ui->mFrameMaxField->text();
}

OptionsPanel::~OptionsPanel()
{
    for (QObject* watched : filteredFields())
        watched->removeEventFilter(this);
}

QList<QLineEdit*> OptionsPanel::filteredFields() const
{
    return {ui->mFileNamePrefixField, ui->mFrameCountField, ui->mWidthField, ui->mHeightField, ui->mSeedField};
}

void OptionsPanel::attach(Desktop& desktop, SetupDocument& setup)
{
    mDesktop = &desktop;
    connect(ui->mFileNameSuffixPopup, &QComboBox::activated, this, &OptionsPanel::suffixStyleChanged);
    connect(ui->mSeedModePopup, &QComboBox::activated, this, &OptionsPanel::seedModeChanged);
    // Only the user's own edits are checked (textEdited); texts that kvbatch
    // sets itself are not.
    for (QLineEdit* field : filteredFields()) {
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
    }
    // What the images will be called follows every field that names them.
    for (QLineEdit* field : {ui->mFrameCountField, ui->mFileNamePrefixField})
        connect(field, &QLineEdit::textChanged, this, &OptionsPanel::showImageNames);
    for (QComboBox* popup : {ui->mFileNameSuffixPopup, ui->mFileTypePopup})
        connect(popup, &QComboBox::currentIndexChanged, this, &OptionsPanel::showImageNames);
    connect(ui->mFrameCountField, &QLineEdit::textChanged, this, [this] { emit frameCountChanged(frameCount()); });

    // Only the user's own changes emit these, never kvbatch's setText or
    // setChecked. They are connected after each widget's own handler, so a
    // rejected keystroke has been put back when the setup is compared.
    const auto changed = [&setup] { setup.noteSetupChange(); };
    for (QLineEdit* field : {ui->mFrameCountField, ui->mWidthField, ui->mHeightField, ui->mFileNamePrefixField,
                             ui->mSeedField, ui->mJPEG_QualityField})
        connect(field, &QLineEdit::textEdited, this, changed);
    for (QComboBox* popup : {ui->mFileNameSuffixPopup, ui->mFileTypePopup, ui->mSeedModePopup})
        connect(popup, &QComboBox::activated, this, changed);
    for (QCheckBox* box : {ui->mJPEG_FullPrecision, ui->mPNG_TransparencyCheckbox, ui->mTIFF_TransparencyCheckbox,
                           ui->mTIFF_FloatFormatCheckbox, ui->mTGA_TransparencyCheckbox, ui->mTGA_FlipOrderCheckbox,
                           ui->mRO_MultiThread, ui->mRO_Dither, ui->mRO_Progressive, ui->mRO_AntiAlias,
                           ui->mRO_NormalFlip, ui->mOS_Cleanup, ui->mOS_Logfile, ui->mOS_Manifest})
        connect(box, &QCheckBox::clicked, this, changed);
    for (QButtonGroup* group : {ui->mPNG_BitDepthMatrix, ui->mPNG_CompressionMatrix, ui->mTIFF_BitDepthMatrix,
                                ui->mTIFF_CompressionMatrix, ui->mTGA_BitDepthMatrix})
        connect(group, &QButtonGroup::buttonClicked, this, changed);
}

void OptionsPanel::restore(const RandomState& random)
{
    mRandom = random;
    suffixStyleChanged();
    seedModeChanged();
    emit frameCountChanged(frameCount());
}

int32_t OptionsPanel::frameCount() const
{
    return intValue(ui->mFrameCountField->text());
}

bool OptionsPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        if (auto* field = qobject_cast<QLineEdit*>(watched))
            controlTextDidBeginEditing(field);
    } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod) {
        // The text as it stands before each key: keys can reach a field
        // that never had the focus (a window that is not active), or one
        // kvbatch has set since, and a refused key must put back this text.
        if (auto* field = qobject_cast<QLineEdit*>(watched))
            controlTextDidBeginEditing(field);
    } else if (event->type() == QEvent::Drop) {
        // Text dropped on a field that is not being edited starts an edit
        // there, as a click would, so that a rejected drop puts back this
        // field's own text.
        auto* field = qobject_cast<QLineEdit*>(watched);
        if (field && !field->hasFocus()) {
            field->setFocus(Qt::OtherFocusReason);
            controlTextDidBeginEditing(field);
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void OptionsPanel::readInto(BatchSetup& setup) const
{
    // An empty field counts no frames: Start and Save Setup refuse it.
    setup.frameCount = frameCount();
    setup.width = ui->mWidthField->text();
    setup.height = ui->mHeightField->text();
    setup.prefix = ui->mFileNamePrefixField->text();
    setup.suffixStyle = ui->mFileNameSuffixPopup->currentIndex();

    FormatOptions& format = setup.format;
    format.formatIndex = ui->mFileTypePopup->currentIndex();
    format.jpegQuality = ui->mJPEG_QualityField->text();
    format.jpegFullPrecision = buttonState(ui->mJPEG_FullPrecision);
    format.pngBitDepth = stringFromSelectedMatrix(ui->mPNG_BitDepthMatrix);
    format.pngTransparency = buttonState(ui->mPNG_TransparencyCheckbox);
    format.pngCompression = stringFromSelectedMatrix(ui->mPNG_CompressionMatrix);
    format.tifBitDepth = stringFromSelectedMatrix(ui->mTIFF_BitDepthMatrix);
    format.tifTransparency = buttonState(ui->mTIFF_TransparencyCheckbox);
    format.tifFloatFormat = buttonState(ui->mTIFF_FloatFormatCheckbox);
    format.tifCompression = stringFromSelectedMatrix(ui->mTIFF_CompressionMatrix);
    format.tgaBitDepth = stringFromSelectedMatrix(ui->mTGA_BitDepthMatrix);
    format.tgaTransparency = buttonState(ui->mTGA_TransparencyCheckbox);
    format.tgaFlipRowOrder = buttonState(ui->mTGA_FlipOrderCheckbox);

    RenderOptions& render = setup.render;
    render.multithreading = buttonState(ui->mRO_MultiThread);
    render.dither = buttonState(ui->mRO_Dither);
    render.progressive = buttonState(ui->mRO_Progressive);
    render.antiAlias = buttonState(ui->mRO_AntiAlias);
    render.normalMapFlipY = buttonState(ui->mRO_NormalFlip);

    setup.cleanup = buttonState(ui->mOS_Cleanup) == CheckOn;
    setup.logFile = buttonState(ui->mOS_Logfile) == CheckOn;
    setup.manifest = buttonState(ui->mOS_Manifest) == CheckOn;

    if (ui->mSeedModePopup->currentIndex() == kFixedSeed)
        setup.fixedSeed = uint32_t(ui->mSeedField->text().toULongLong());
}

void OptionsPanel::show(const BatchSetup& setup, const RandomState& random)
{
    mRandom = random;
    // The suffix style first: its frame limit bounds the frame count.
    ui->mFileNameSuffixPopup->setCurrentIndex(setup.suffixStyle);
    suffixStyleChanged();
    ui->mFrameCountField->setText(QString::number(setup.frameCount));
    // The setup's count is its own, whatever the style did to the one before.
    mFramesCutFrom.reset();
    ui->mWidthField->setText(setup.width);
    ui->mHeightField->setText(setup.height);
    ui->mFileNamePrefixField->setText(setup.prefix);

    const FormatOptions& format = setup.format;
    ui->mFileTypePopup->setCurrentIndex(format.formatIndex);
    ui->mJPEG_QualityField->setText(format.jpegQuality);
    setButtonState(ui->mJPEG_FullPrecision, format.jpegFullPrecision);
    selectTitle(ui->mPNG_BitDepthMatrix, format.pngBitDepth);
    setButtonState(ui->mPNG_TransparencyCheckbox, format.pngTransparency);
    selectTitle(ui->mPNG_CompressionMatrix, format.pngCompression);
    selectTitle(ui->mTIFF_BitDepthMatrix, format.tifBitDepth);
    setButtonState(ui->mTIFF_TransparencyCheckbox, format.tifTransparency);
    setButtonState(ui->mTIFF_FloatFormatCheckbox, format.tifFloatFormat);
    selectTitle(ui->mTIFF_CompressionMatrix, format.tifCompression);
    selectTitle(ui->mTGA_BitDepthMatrix, format.tgaBitDepth);
    setButtonState(ui->mTGA_TransparencyCheckbox, format.tgaTransparency);
    setButtonState(ui->mTGA_FlipOrderCheckbox, format.tgaFlipRowOrder);

    const RenderOptions& render = setup.render;
    setButtonState(ui->mRO_MultiThread, render.multithreading);
    setButtonState(ui->mRO_Dither, render.dither);
    setButtonState(ui->mRO_Progressive, render.progressive);
    setButtonState(ui->mRO_AntiAlias, render.antiAlias);
    setButtonState(ui->mRO_NormalFlip, render.normalMapFlipY);

    setButtonState(ui->mOS_Cleanup, setup.cleanup ? CheckOn : CheckOff);
    setButtonState(ui->mOS_Logfile, setup.logFile ? CheckOn : CheckOff);
    setButtonState(ui->mOS_Manifest, setup.manifest ? CheckOn : CheckOff);

    ui->mSeedModePopup->setCurrentIndex(setup.fixedSeed ? kFixedSeed : kNewSeedEachBatch);
    seedModeChanged();
    if (setup.fixedSeed)
        ui->mSeedField->setText(QString::number(*setup.fixedSeed));
    showImageNames();
}

void OptionsPanel::showRandomState(const RandomState& random)
{
    mRandom = random;
    seedModeChanged();
}

void OptionsPanel::seedModeChanged()
{
    const bool fixed = ui->mSeedModePopup->currentIndex() == kFixedSeed;
    if (fixed && ui->mSeedField->isReadOnly())
        ui->mSeedField->setText(QString::number(mRandom.seed));
    ui->mSeedField->setReadOnly(!fixed);
    if (!fixed)
        ui->mSeedField->setText(randomStateText(mRandom));
    // Wide enough for the whole line ("1798951933 after 29 draws"), and
    // for any seed with draws to come, so the field does not grow batch
    // by batch. It has a row of its own under the pop-up: beside it, the
    // group would be wider than a laptop screen at 125 % has room for.
    QLineEdit* field = ui->mSeedField;
    const QFontMetrics metrics = field->fontMetrics();
    const int frame = field->sizeHint().width() - metrics.horizontalAdvance(QLatin1Char('x')) * 17;
    const int text = std::max(metrics.horizontalAdvance(field->text()),
                              metrics.horizontalAdvance(randomStateText(RandomState{4294967295U, 99999})));
    field->setMinimumWidth(text + frame);
}

void OptionsPanel::suffixStyleChanged()
{
    if (const auto limit = frameLimitForSuffixStyle(ui->mFileNameSuffixPopup->currentIndex()))
        mFrameMaxValue = *limit;
    showFrameLimit();
    mFramesFormatter->setMaximum(mFrameMaxValue);
    const int32_t frames = intValue(ui->mFrameCountField->text());
    // The line under the names says so when this style cut the count; a
    // style that cuts nothing has nothing to say. A grid's count is its
    // rows', not the style's to cut.
    mFramesCutFrom.reset();
    if (frames > mFrameMaxValue && !ui->mFrameCountField->isReadOnly()) {
        mFramesCutFrom = frames;
        ui->mFrameCountField->setText(QString::number(mFrameMaxValue));
    }
    showImageNames();
}

void OptionsPanel::showGridOf(const std::vector<ControlRecord>& records)
{
    const std::optional<int64_t> frames = gridFrameCount(records);
    ui->mFrameCountField->setReadOnly(frames.has_value());
    mGridCounts.clear();
    if (frames) {
        for (const ControlRecord& record : records) {
            if (record.isActive() && record.popState == Grid)
                mGridCounts << QString::number(gridValueCount(record));
        }
        ui->mFrameCountField->setText(QString::number(*frames));
        emit frameCountChanged(frameCount());
    }
    showFrameLimit();
}

void OptionsPanel::showFrameLimit()
{
    // The counts a grid multiplies go into the tool tip: four rows of them
    // would not fit beside the field.
    if (mGridCounts.isEmpty()) {
        ui->mFrameMaxField->setText(mFrameMaxFormat.arg(mFrameMaxValue));
        ui->mFrameMaxField->setToolTip(QString());
    } else {
        ui->mFrameMaxField->setText(QStringLiteral("(grid, at most %1)").arg(mFrameMaxValue));
        ui->mFrameMaxField->setToolTip(
            QStringLiteral("Every combination of the Grid rows: %1").arg(mGridCounts.join(QStringLiteral(" × "))));
    }
}

void OptionsPanel::controlTextDidBeginEditing(QLineEdit* field)
{
    mOldEditString = field->text();
}

void OptionsPanel::controlTextDidChange(QLineEdit* field)
{
    const QString text = field->text();
    bool accepted = true;
    QString limit;
    if (field == ui->mFileNamePrefixField) {
        accepted = prefixAccepted(text);
        limit = QStringLiteral("Prefix: at most %1 characters, and no \"/\"").arg(kMaxPrefixLength);
    } else if (field == ui->mFrameCountField) {
        accepted = frameCountAccepted(text, mFrameMaxValue);
        limit = QStringLiteral("Frames: digits only, at most %1").arg(mFrameMaxValue);
    } else if (field == ui->mWidthField || field == ui->mHeightField) {
        accepted = imageSizeAccepted(text);
        limit = QStringLiteral("%1: from 1 to %2 pixels")
                    .arg(field == ui->mWidthField ? QStringLiteral("Width") : QStringLiteral("Height"))
                    .arg(kMaxImageSize);
    } else if (field == ui->mSeedField) {
        accepted = seedAccepted(text);
        limit = QStringLiteral("Seed: digits only, at most 4294967295");
    } else {
        return;
    }

    if (accepted) {
        mOldEditString = text;
        // The count is the user's own now, not one the numbering cut.
        if (field == ui->mFrameCountField && mFramesCutFrom) {
            mFramesCutFrom.reset();
            showImageNames();
        }
        return;
    }
    // The cursor goes back to where it stood before the rejected change:
    // behind the text that change put in or took out.
    const int cursor = std::clamp(field->cursorPosition() - int(text.size() - mOldEditString.size()), 0,
                                  int(mOldEditString.size()));
    field->setText(mOldEditString);
    field->setCursorPosition(cursor);
    mDesktop->beep();
    // Most desktops play no bell: the limit the key ran into shows too.
    mFieldHint->showBelow(field, limit);
}

void OptionsPanel::showImageNames()
{
    const int32_t frames = intValue(ui->mFrameCountField->text());
    if (frames < 1) {
        ui->mImageNamesField->setText(QStringLiteral("No images: a batch needs at least one frame"));
        return;
    }
    BatchSetup names;
    names.prefix = ui->mFileNamePrefixField->text();
    names.suffixStyle = ui->mFileNameSuffixPopup->currentIndex();
    names.format.formatIndex = ui->mFileTypePopup->currentIndex();
    QString text = imageNameForIndex(names, 0);
    if (frames > 1)
        text += QStringLiteral(" … ") + imageNameForIndex(names, frames - 1);
    if (mFramesCutFrom) {
        text += QStringLiteral("\n%1 names at most %2 images: Frames went from %3 to %2")
                    .arg(ui->mFileNameSuffixPopup->currentText())
                    .arg(mFrameMaxValue)
                    .arg(*mFramesCutFrom);
    }
    ui->mImageNamesField->setText(text);
}
