// The one mapping between the batch widgets and a BatchSetup: read when
// Start is pressed or a setup is saved, written back when one is opened.

#include "window/batch_controller.h"

#include "core/platform/int_value.h"
#include "window/cluster/cluster_choice.h"
#include "window/editing/parameter_table_model.h"
#include "window/platform/button_state.h"

#include <QAbstractButton>
#include <QButtonGroup>

namespace {

// The radio button of `group` whose title is `title`; none when the group
// has no such button.
QAbstractButton* buttonTitled(const QButtonGroup* group, const QString& title)
{
    // Titles are compared after their mnemonic marks are taken out, by the same function that
    // reads them for a setup, so a button labelled "&None" is found by "None".
    for (QAbstractButton* button : group->buttons()) {
        if (BatchController::stringFromSelectedMatrix(button) == title)
            return button;
    }
    return nullptr;
}

// A setup holds the titles of the radio buttons, not their positions. A title that no button
// carries, such as an empty one, leaves the button checked before as it is.
void selectTitle(QButtonGroup* group, const QString& title)
{
    if (QAbstractButton* button = buttonTitled(group, title))
        button->setChecked(true);
}

}  // namespace

QString BatchController::stringFromSelectedMatrix(const QAbstractButton* button)
{
    // checkedButton() gives null when nothing in the group is checked, and that choice then reads
    // as an empty title.
    if (!button)
        return QString();
    // Button texts carry Qt's mnemonic marks; the render tool wants the
    // title the user reads: "&&" is a literal "&", a lone "&" is dropped.
    const QString text = button->text();
    QString title;
    // With the text "R&&D &16", the pair gives one "&" and its second mark is skipped by the extra
    // step, while the lone mark before 16 gives nothing: the title is "R&D 16".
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

QString BatchController::stringFromSelectedMatrix(const QButtonGroup* group)
{
    return stringFromSelectedMatrix(group->checkedButton());
}

QStringList BatchController::titlesOfMatrix(const QButtonGroup* group)
{
    QStringList titles;
    for (const QAbstractButton* button : group->buttons())
        titles << stringFromSelectedMatrix(button);
    return titles;
}

// Changes nothing in the window, so noteSetupChange can call it after an edit and compare the
// result with mSavedSetup. A setting left out here would neither be saved nor count as a change.
BatchSetup BatchController::setupFromWindow() const
{
    BatchSetup setup;
    setup.filterPath = mFilterPath;
    // Null when the filter did not load; startBatch refuses that before it gets here.
    setup.filter = mFilterDoc;
    setup.filterHash = mFilterHash;
    setup.presetIndex = ui.mPresetsPopup->currentIndex();
    setup.records = mControlsArray;
    setup.sweepRule = mSweepRule;

    // An empty field counts no frames: Start and Save Setup refuse it.
    setup.frameCount = intValue(ui.mFrameCountField->text());
    setup.width = ui.mWidthField->text();
    setup.height = ui.mHeightField->text();
    setup.prefix = ui.mFileNamePrefixField->text();
    setup.suffixStyle = ui.mFileNameSuffixPopup->currentIndex();

    setup.toolPath = mToolPath;
    setup.outputFolder = mOutputPath;
    setup.inputImage = mImagePath;

    FormatOptions& format = setup.format;
    format.formatIndex = ui.mFileTypePopup->currentIndex();
    format.jpegQuality = ui.mJPEG_QualityField->text();
    format.jpegFullPrecision = buttonState(ui.mJPEG_FullPrecision);
    format.pngBitDepth = stringFromSelectedMatrix(ui.mPNG_BitDepthMatrix);
    format.pngTransparency = buttonState(ui.mPNG_TransparencyCheckbox);
    format.pngCompression = stringFromSelectedMatrix(ui.mPNG_CompressionMatrix);
    format.tifBitDepth = stringFromSelectedMatrix(ui.mTIFF_BitDepthMatrix);
    format.tifTransparency = buttonState(ui.mTIFF_TransparencyCheckbox);
    format.tifFloatFormat = buttonState(ui.mTIFF_FloatFormatCheckbox);
    format.tifCompression = stringFromSelectedMatrix(ui.mTIFF_CompressionMatrix);
    format.tgaBitDepth = stringFromSelectedMatrix(ui.mTGA_BitDepthMatrix);
    format.tgaTransparency = buttonState(ui.mTGA_TransparencyCheckbox);
    format.tgaFlipRowOrder = buttonState(ui.mTGA_FlipOrderCheckbox);

    RenderOptions& render = setup.render;
    render.multithreading = buttonState(ui.mRO_MultiThread);
    render.dither = buttonState(ui.mRO_Dither);
    render.progressive = buttonState(ui.mRO_Progressive);
    render.antiAlias = buttonState(ui.mRO_AntiAlias);
    render.normalMapFlipY = buttonState(ui.mRO_NormalFlip);
    setup.cluster = clusterSettingsOf(this);

    // Kept as plain yes or no: a state other than CheckOn counts as off.
    setup.cleanup = buttonState(ui.mOS_Cleanup) == CheckOn;
    setup.logFile = buttonState(ui.mOS_Logfile) == CheckOn;
    setup.manifest = buttonState(ui.mOS_Manifest) == CheckOn;

    // Text that is not a number reads as 0, which is still a fixed seed. In the other mode
    // fixedSeed stays unset, and that is how applySetup and writeAndRunBatch tell the modes apart.
    if (ui.mSeedModePopup->currentIndex() == kFixedSeed)
        setup.fixedSeed = uint32_t(ui.mSeedField->text().toULongLong());
    // A fixed seed begins from the same state each time, and writeAndRunBatch restores it before
    // writing, so repeated batches draw alike. Otherwise this is the state the generator has
    // reached.
    setup.random = setup.fixedSeed ? RandomState{*setup.fixedSeed, 0} : mRandom.state();
    return setup;
}

// loadSetup calls this after showFilter, which has filled the presets popup and set
// mLoadedControls. What is set here goes over that.
void BatchController::applySetup(const BatchSetup& setup)
{
    // An unset path stays unset in the member; only its field shows it as empty text. The other
    // paths below are treated the same way.
    mFilterPath = setup.filterPath;
    ui.mFilterField->setText(setup.filterPath.value_or(QString()));
    mFilterDoc = setup.filter;
    mFilterHash = setup.filterHash;
    // Dropped before the records are replaced: an edit still pending belongs to a row of the old
    // ones.
    forgetRangeEdit();
    mControlsArray = setup.records;
    mSweepRule = setup.sweepRule;
    // With three presets, indexes 0 to 2 are taken over; 3 would leave the choice as it stands.
    if (setup.presetIndex < ui.mPresetsPopup->count())
        ui.mPresetsPopup->setCurrentIndex(setup.presetIndex);

    mToolPath = setup.toolPath;
    ui.mToolPathField->setText(setup.toolPath.value_or(QString()));
    mOutputPath = setup.outputFolder;
    ui.mOutputDirField->setText(setup.outputFolder.value_or(QString()));
    mImagePath = setup.inputImage;
    ui.mInputImageField->setText(setup.inputImage.value_or(QString()));

    // The suffix style first: its frame limit bounds the frame count.
    ui.mFileNameSuffixPopup->setCurrentIndex(setup.suffixStyle);
    // Called directly, because setCurrentIndex does not emit activated.
    suffixStyleChanged();
    ui.mFrameCountField->setText(QString::number(setup.frameCount));
    // The setup's count is its own, whatever the style did to the one before.
    mFramesCutFrom.reset();
    ui.mWidthField->setText(setup.width);
    ui.mHeightField->setText(setup.height);
    ui.mFileNamePrefixField->setText(setup.prefix);

    const FormatOptions& format = setup.format;
    ui.mFileTypePopup->setCurrentIndex(format.formatIndex);
    ui.mJPEG_QualityField->setText(format.jpegQuality);
    setButtonState(ui.mJPEG_FullPrecision, format.jpegFullPrecision);
    selectTitle(ui.mPNG_BitDepthMatrix, format.pngBitDepth);
    setButtonState(ui.mPNG_TransparencyCheckbox, format.pngTransparency);
    selectTitle(ui.mPNG_CompressionMatrix, format.pngCompression);
    selectTitle(ui.mTIFF_BitDepthMatrix, format.tifBitDepth);
    setButtonState(ui.mTIFF_TransparencyCheckbox, format.tifTransparency);
    setButtonState(ui.mTIFF_FloatFormatCheckbox, format.tifFloatFormat);
    selectTitle(ui.mTIFF_CompressionMatrix, format.tifCompression);
    selectTitle(ui.mTGA_BitDepthMatrix, format.tgaBitDepth);
    setButtonState(ui.mTGA_TransparencyCheckbox, format.tgaTransparency);
    setButtonState(ui.mTGA_FlipOrderCheckbox, format.tgaFlipRowOrder);

    const RenderOptions& render = setup.render;
    setButtonState(ui.mRO_MultiThread, render.multithreading);
    setButtonState(ui.mRO_Dither, render.dither);
    setButtonState(ui.mRO_Progressive, render.progressive);
    setButtonState(ui.mRO_AntiAlias, render.antiAlias);
    setButtonState(ui.mRO_NormalFlip, render.normalMapFlipY);
    showClusterSettings(this, setup.cluster);

    setButtonState(ui.mOS_Cleanup, setup.cleanup ? CheckOn : CheckOff);
    setButtonState(ui.mOS_Logfile, setup.logFile ? CheckOn : CheckOff);
    setButtonState(ui.mOS_Manifest, setup.manifest ? CheckOn : CheckOff);

    ui.mSeedModePopup->setCurrentIndex(setup.fixedSeed ? kFixedSeed : kNewSeedEachBatch);
    // Before the seed is filled in: on a switch to the fixed mode this call writes the generator's
    // current seed into the field, and would overwrite the setup's own. The generator itself is
    // not touched here; writeAndRunBatch restores it for a fixed seed.
    seedModeChanged();
    if (setup.fixedSeed)
        ui.mSeedField->setText(QString::number(*setup.fixedSeed));

    // Only now, with the records in place, can the table and the editor show the setup's values
    // instead of the filter's.
    mTableModel->reloadData();
    showEditorForSelection();
    showImageNames();
    showStartHint();
    showFilterTitle();
}

void BatchController::seedModeChanged()
{
    const bool fixed = ui.mSeedModePopup->currentIndex() == kFixedSeed;
    // A read-only field means the mode was not fixed until now, so only the switch fills in a
    // seed. Later calls, such as the one after each batch, leave a typed 42 alone. The test must
    // come before setReadOnly, which changes what it looks at.
    if (fixed && ui.mSeedField->isReadOnly())
        ui.mSeedField->setText(QString::number(mRandom.state().seed));
    ui.mSeedField->setReadOnly(!fixed);
    // Shown anew on each call, so after a batch the field follows the state the generator has
    // moved on to.
    if (!fixed)
        ui.mSeedField->setText(randomStateText(mRandom.state()));
}
