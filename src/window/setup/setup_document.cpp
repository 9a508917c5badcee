#include "window/setup/setup_document.h"

#include "core/batch/batch_gate.h"
#include "core/batch/setup_file.h"
#include "core/platform/atomic_file.h"
#include "window/filter/filter_session.h"
#include "window/paths/choosers.h"
#include "window/platform/desktop.h"
#include "window/setup/settings_file.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

Problem setupNotSaved(const QString& path, const QString& error)
{
    return {QStringLiteral("Error:"), QStringLiteral("Could not save the setup %1: %2").arg(path, error), error};
}

SetupDocument::SetupDocument(Desktop& desktop, FilterSession& filter, SetupView& view)
    : mDesktop(desktop)
    , mFilter(filter)
    , mView(view)
    , mHistory([this](const BatchSetup& setup) { mView.showSetupAgain(setup); },
               [this](const Problem& problem) { showProblem(problem); })
{
    // Back at the setup its file holds, the window has nothing unsaved.
    connect(&mHistory.stack(), &QUndoStack::indexChanged, this, [this] {
        if (mSetupPath && !mHistory.isRecording())
            setModified(mView.setupFromWindow() != mSavedSetup);
    });
}

void SetupDocument::newSetup()
{
    askBeforeReplacingRows([this] {
        mSetupPath.reset();
        mSavedSetup = BatchSetup();
        setModified(false);
        emit fileChanged(QString());
        // The rows as a first load of the filter gives them, under a new
        // setup's sweep rule; without a filter, none.
        BatchSetup fresh;
        fresh.filterPath = mFilter.path();
        mFilter.takeSetup(fresh);
        if (mFilter.path() && !mFilter.path()->isEmpty())
            mFilter.load();
        mHistory.begin(mView.setupFromWindow());
    });
}

void SetupDocument::chooseSetup()
{
    OpenPanelRequest request = chooserRequest(mSetupPath, true, false, {kSetupFileSuffix});
    request.title = QStringLiteral("Open a Setup");
    mDesktop.openPanel(mView.dialogParent(), request, [this](const QStringList& filenames) {
        if (!filenames.isEmpty())
            setupChosen(filenames.first());
    });
}

void SetupDocument::setupChosen(const QString& path)
{
    openSetup(path);
}

void SetupDocument::openSetup(const QString& path)
{
    // Read only once the question is answered: a Save may write this very file.
    askToSaveChanges([this, path] { loadSetup(path); });
}

void SetupDocument::loadSetup(const QString& path)
{
    const OpenedSetup opened = openSetupFile(path);
    if (opened.error) {
        // A recent entry whose file is gone leads nowhere any more.
        if (!QFileInfo::exists(path))
            forgetRecentSetup(path);
        showProblem(*opened.error);
        return;
    }

    // Nothing has changed up to here.
    const BatchSetup& setup = opened.setup;
    mView.showOpenedSetup(setup);
    const BatchSetup shown = mView.setupFromWindow();
    takeSetupFile(QFileInfo(path).absoluteFilePath(), shown);
    mHistory.begin(shown);

    const QString setupName = QFileInfo(path).fileName();
    if (!opened.missingControls.isEmpty()) {
        mDesktop.warning(mView.dialogParent(), setupName, missingControlsMessage(opened.missingControls));
    }
    if (opened.filterChanged) {
        mDesktop.warning(mView.dialogParent(), setupName,
                         QStringLiteral("The filter \"%1\" has changed since this setup was saved.")
                             .arg(setup.filterPath.value_or(QString())));
    }
}

void SetupDocument::saveSetup()
{
    // A range typed on the editor page is part of what the user saves.
    if (!mView.saveRangeEdit())
        return;
    if (mSetupPath)
        writeSetup(*mSetupPath);
    else
        saveSetupAs();
}

void SetupDocument::saveSetupAs()
{
    saveSetupAsThen({});
}

void SetupDocument::saveSetupAsThen(std::function<void()> goOn)
{
    if (!mView.saveRangeEdit())
        return;
    SavePanelRequest request;
    request.title = QStringLiteral("Save the Setup");
    request.type = kSetupFileSuffix;
    if (mSetupPath) {
        request.directory = deletingLastPathComponent(*mSetupPath);
        request.file = *mSetupPath;
    } else if (mFilter.path() && !mFilter.path()->isEmpty()) {
        // Beside its filter, a setup names it by a relative path, so the two
        // can move together.
        const QFileInfo filter(*mFilter.path());
        request.directory = filter.absolutePath();
        request.file = filter.absoluteDir().filePath(filter.completeBaseName() + u'.' + kSetupFileSuffix);
    }
    mDesktop.savePanel(mView.dialogParent(), request, [this, goOn](const QString& filename) {
        if (!filename.isEmpty() && setupSaveChosen(filename) && goOn)
            goOn();
    });
}

bool SetupDocument::setupSaveChosen(const QString& path)
{
    QString named = path;
    if (QFileInfo(named).suffix().compare(kSetupFileSuffix, Qt::CaseInsensitive) != 0)
        named += u'.' + kSetupFileSuffix;
    return writeSetup(named);
}

bool SetupDocument::writeSetup(const QString& path)
{
    // After a batch the records hold their advanced running values, so the
    // setup goes on where the sweep stood.
    const BatchSetup setup = mView.setupFromWindow();
    // A setup file holds a batch that can start: at least one frame.
    if (setup.frameCount < 1) {
        showProblem(tooFewFrames());
        return false;
    }
    const QFileInfo file(path);
    QString error;
    if (!writeFileAtomically(path, setupFileBytes(setup, file.absolutePath()), &error)) {
        showProblem(setupNotSaved(path, error));
        return false;
    }
    takeSetupFile(file.absoluteFilePath(), setup);
    return true;
}

void SetupDocument::takeSetupFile(const QString& path, const BatchSetup& saved)
{
    mSetupPath = path;
    mSavedSetup = saved;
    emit fileChanged(path);
    setModified(false);
    rememberRecentSetup(path);
}

void SetupDocument::noteSetupChange(const QString& action)
{
    emit changed();
    if (mHistory.isApplying())
        return;
    // Read once: a window of thousands of rows copies them all.
    const BatchSetup now = mView.setupFromWindow();
    mHistory.record(now, action);
    markIfChanged(now);
}

void SetupDocument::markIfChanged(const BatchSetup& now)
{
    // Only a window with a setup file has anything to lose, and a change put
    // back by hand still counts once made, as elsewhere on the desktop.
    if (mSetupPath && !mModified && now != mSavedSetup)
        setModified(true);
}

void SetupDocument::noteBatchValues()
{
    const BatchSetup now = mView.setupFromWindow();
    mHistory.rebase(now);
    markIfChanged(now);
}

void SetupDocument::takeProposal(const BatchSetup& setup, const QString& action)
{
    mView.showSetupAgain(setup);
    noteSetupChange(action);
}

void SetupDocument::askToSaveChanges(std::function<void()> goOn)
{
    if (!hasUnsavedChanges()) {
        goOn();
        return;
    }
    // Only a window with a setup file has unsaved changes, so Save writes
    // that file; a save that fails stops here, after its alert.
    mDesktop.askToSave(mView.dialogParent(), QFileInfo(*mSetupPath).completeBaseName(),
                       [this, goOn](SaveAnswer answer) {
                           if (answer == SaveAnswer::Cancel)
                               return;
                           if (answer == SaveAnswer::Save && !writeSetup(*mSetupPath))
                               return;
                           goOn();
                       });
}

QStringList SetupDocument::recentSetups() const
{
    // A store edited by hand may hold anything: only the first paths count.
    QStringList paths;
    for (const QString& path : QSettings().value(QLatin1String(kRecentSetupsKey)).toStringList()) {
        if (!path.isEmpty() && !paths.contains(path) && paths.size() < kRecentSetupCount)
            paths << path;
    }
    return paths;
}

void SetupDocument::rememberRecentSetup(const QString& path)
{
    QStringList paths = recentSetups();
    paths.removeAll(path);
    paths.prepend(path);
    storeRecentSetups(paths.mid(0, kRecentSetupCount));
}

void SetupDocument::forgetRecentSetup(const QString& path)
{
    QStringList paths = recentSetups();
    if (paths.removeAll(path) == 0)
        return;
    storeRecentSetups(paths);
}

void SetupDocument::storeRecentSetups(const QStringList& paths)
{
    QSettings settings;
    settings.setValue(QLatin1String(kRecentSetupsKey), paths);
    syncSettings(settings, *mView.dialogParent());
    emit recentSetupsChanged(paths);
}

void SetupDocument::setModified(bool modified)
{
    mModified = modified;
    emit modifiedChanged(modified);
}

void SetupDocument::showProblem(const Problem& problem)
{
    mDesktop.showProblem(mView.dialogParent(), problem);
}

void SetupDocument::askBeforeReplacingRows(std::function<void()> goOn)
{
    // With a setup file the rows' settings are in it, or the question about
    // its unsaved changes covers them.
    if (mSetupPath || !mFilter.rowsCarrySettings()) {
        askToSaveChanges(std::move(goOn));
        return;
    }
    const QString name = QFileInfo(mFilter.path().value_or(QStringLiteral("kvbatch"))).completeBaseName();
    mDesktop.askToSave(mView.dialogParent(), name, [this, goOn](SaveAnswer answer) {
        if (answer == SaveAnswer::Discard)
            goOn();
        else if (answer == SaveAnswer::Save)
            saveSetupAsThen(goOn);
    });
}
