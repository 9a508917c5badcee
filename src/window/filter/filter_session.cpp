#include "window/filter/filter_session.h"

#include "core/batch/setup_file.h"
#include "core/filter/filter_nodes.h"
#include "core/filter/preset_names.h"

#include <QFileInfo>

void FilterSession::setPath(const std::optional<QString>& path)
{
    mFilterPath = path;
    emit changed();
}

void FilterSession::load()
{
    LoadedFilter loaded = loadFilter(mFilterPath);
    // Replaced on every load, also by none when the file did not parse.
    mFilterDoc = std::move(loaded.document);
    mFilterHash = loaded.hash;
    if (loaded.error) {
        // The rows, presets and name of the filter before stay, so the info
        // line says which file did not load, until one does.
        const QString name = QFileInfo(mFilterPath.value_or(QString())).fileName();
        emit infoLineChanged(QStringLiteral("%1 could not be loaded").arg(name));
        emit changed();
        Problem problem = *loaded.error;
        problem.message += QStringLiteral("\n\n%1 could not be loaded.").arg(mFilterPath.value_or(QString()));
        emit this->problem(problem);
        return;
    }
    show(std::move(loaded));
}

void FilterSession::unload()
{
    mFilterDoc.reset();
    emit changed();
}

QStringList FilterSession::reload()
{
    // The rows keep what the user gave them wherever the file still has
    // their control: a reload is for a filter edited elsewhere, not a reset.
    std::vector<ControlRecord> changedRows;
    for (size_t i = 0; i < mControlsArray.size(); ++i) {
        if (i >= mLoadedControls.size() || mControlsArray[i] != mLoadedControls[i])
            changedRows.push_back(mControlsArray[i]);
    }
    load();
    if (!mFilterDoc)
        return {};
    return applyStoredRecords(mControlsArray, changedRows);
}

void FilterSession::show(LoadedFilter loaded)
{
    if (loaded.controls) {
        // A page's change for a row of the filter before has no row to go to.
        emit rowsAboutToBeReplaced();
        mControlsArray = std::move(*loaded.controls);
        mLoadedControls = mControlsArray;
        emit rowsReplaced();
    }
    if (loaded.presetCount) {
        mPresetCount = *loaded.presetCount;
        QStringList names = loaded.presetNames;
        names.resize(mPresetCount);
        emit presetsChanged(presetMenuTitles(names));
    }
    if (loaded.hasInformation) {
        mAuthor = loaded.author;
        mFilterName = loaded.name;
    }
    emit infoLineChanged(filterInfoLine(mFilterName, mAuthor));
    emit changed();
}

void FilterSession::showFilterOf(const BatchSetup& setup)
{
    LoadedFilter contents;
    if (setup.filter) {
        takeFilterElements(setup.filter->document_element(), contents);
    } else {
        // Saved before a filter was chosen: no filter's controls, presets or
        // name stay behind from the setup before.
        contents.controls.emplace();
        contents.presetCount = 0;
        contents.hasInformation = true;
    }
    show(std::move(contents));
    if (!setup.filter)
        emit infoLineChanged(QString());
}

void FilterSession::takeSetup(const BatchSetup& setup)
{
    emit rowsAboutToBeReplaced();
    mFilterPath = setup.filterPath;
    mFilterDoc = setup.filter;
    mFilterHash = setup.filterHash;
    mControlsArray = setup.records;
    mSweepRule = setup.sweepRule;
    emit rowsReplaced();
    emit changed();
}

void FilterSession::setRecords(std::vector<ControlRecord> records)
{
    mControlsArray = std::move(records);
}

void FilterSession::readInto(BatchSetup& setup) const
{
    setup.filterPath = mFilterPath;
    setup.filter = mFilterDoc;
    setup.filterHash = mFilterHash;
    setup.records = mControlsArray;
    setup.sweepRule = mSweepRule;
}
