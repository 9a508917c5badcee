#include "window/batch_controller.h"
#include "window/preset_menu.h"

#include "core/filter/filter_loader.h"
#include "core/filter/filter_nodes.h"
#include "core/filter/preset_names.h"
#include "window/editing/parameter_table_model.h"

#include <QFileInfo>

void BatchController::loadFilterXML()
{
    LoadedFilter loaded = loadFilter(mFilterPath);
    // Replaced on every load, also by none when the file did not parse.
    mFilterDoc = std::move(loaded.document);
    mFilterHash = loaded.hash;
    if (loaded.error) {
        // The rows, presets and name of the filter before stay, so the info
        // line says which file did not load, until one does.
        const QString name = QFileInfo(mFilterPath.value_or(QString())).fileName();
        showInfoLine(QStringLiteral("%1 could not be loaded").arg(name));
        showFilterTitle();
        showStartHint();
        Problem problem = *loaded.error;
        problem.message += QStringLiteral("\n\n%1 could not be loaded.").arg(mFilterPath.value_or(QString()));
        showProblem(problem);
        return;
    }
    showFilter(std::move(loaded));
}

void BatchController::showFilter(LoadedFilter loaded)
{
    if (loaded.controls) {
        // A page's change for a row of the filter before has no row to go to.
        forgetRangeEdit();
        mControlsArray = std::move(*loaded.controls);
        mLoadedControls = mControlsArray;
        mTableModel->reloadData();
        showEditorForSelection();
    }
    if (loaded.presetCount) {
        mPresetCount = *loaded.presetCount;
        QStringList names = loaded.presetNames;
        names.resize(mPresetCount);
        showPresetTitles(*ui.mPresetsPopup, presetMenuTitles(names));
    }
    if (loaded.hasInformation) {
        mAuthor = loaded.author;
        mFilterName = loaded.name;
    }
    showInfoLine(filterInfoLine(mFilterName, mAuthor));
    showFilterTitle();
    showStartHint();
}

void BatchController::showInfoLine(const QString& line)
{
    // Bounded first: a name of megabytes would hold the window up.
    ui.mFilterInfoField->setText(elidedText(line, kInfoLineLength));
    // The label leaves out the middle of a line too long for it.
    ui.mFilterInfoField->setToolTip(elidedText(line, kInfoToolTipLength));
}

void BatchController::showFilterTitle()
{
    // A setup file names the window itself.
    if (mSetupPath)
        return;
    QString title = QStringLiteral("kvbatch");
    if (mFilterDoc && mFilterPath && !mFilterPath->isEmpty())
        title = QFileInfo(*mFilterPath).fileName();
    // Qt reads "[*]" as the place of the unsaved-changes mark; one in the
    // name itself is doubled so that it shows as typed.
    setWindowTitle(title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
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
