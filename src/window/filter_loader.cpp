/*
 * Loads the chosen filter into the controller and brings the table, editor, presets menu and info
 * line up to date with it. loadFilterXML reads the file and hands a good result to showFilter,
 * which replaces just the parts the result carries.
 */
#include "window/batch_controller.h"

#include "core/filter/filter_loader.h"
#include "core/filter/filter_nodes.h"
#include "window/editing/parameter_table_model.h"

void BatchController::loadFilterXML()
{
    LoadedFilter loaded = loadFilter(mFilterPath);
    // Replaced on every load, also by none when the file did not parse.
    mFilterDoc = std::move(loaded.document);
    mFilterHash = loaded.hash;
    // The document and hash are already replaced here, while the rows, presets and name stay as
    // they were.
    if (loaded.error) {
        showProblem(*loaded.error);
        return;
    }
    showFilter(std::move(loaded));
}

void BatchController::showFilter(LoadedFilter loaded)
{
    if (loaded.controls) {
        mControlsArray = std::move(*loaded.controls);
        mTableModel->reloadData();
        showEditorForSelection();
    }
    if (loaded.presetCount) {
        mPresetCount = *loaded.presetCount;
        ui.mPresetsPopup->clear();
        ui.mPresetsPopup->addItems(presetTitles(mPresetCount));
        if (mPresetCount > 0)
            ui.mPresetsPopup->setCurrentIndex(0);
    }
    if (loaded.hasInformation) {
        mAuthor = loaded.author;
        mFilterName = loaded.name;
    }
    // Built from the members, not from `loaded`, so a filter without information leaves the
    // earlier name and author showing.
    ui.mFilterInfoField->setText(filterInfoLine(mFilterName, mAuthor));
}

void BatchController::setCurrentPreset()
{
    const int32_t presetIndex = ui.mPresetsPopup->currentIndex();
    if (presetIndex > mPresetCount) {
        showApplicationErrorAlert(
            QStringLiteral("Opps - Bug!"),
            QStringLiteral("Opps: presetIndex (%1)  > mPresetCount (%2)").arg(presetIndex).arg(mPresetCount));
    }
}
