// Setup files in the window: Open Setup…, Open Recent Setup, Save Setup and
// Save Setup As…, the title that names the setup and marks unsaved changes,
// and the question asked before they would be lost.

#include "window/batch_controller.h"

#include "core/batch/batch_gate.h"
#include "core/batch/setup_file.h"
#include "core/platform/atomic_file.h"
#include "window/choosers.h"
#include "window/cluster/cluster_choice.h"
#include "window/platform/desktop.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>

namespace {

void storePath(QSettings& settings, const char* key, const std::optional<QString>& path)
{
    if (path)
        settings.setValue(QLatin1String(key), *path);
    else
        settings.remove(QLatin1String(key));
}

void storeRecentSetups(BatchController& controller, const QStringList& paths)
{
    QSettings settings;
    settings.setValue(QLatin1String(kRecentSetupsKey), paths);
    controller.syncSettings(settings);
}

}  // namespace

void BatchController::connectSetupFiles()
{
    using C = BatchController;
    connect(ui.actionOpenSetup, &QAction::triggered, this, &C::chooseSetup);
    connect(ui.actionSaveSetup, &QAction::triggered, this, &C::saveSetup);
    connect(ui.actionSaveSetupAs, &QAction::triggered, this, &C::saveSetupAs);

    // Only the user's own changes emit these, never kvbatch's setText or
    // setChecked. They are connected after each widget's own handler, so a
    // rejected keystroke has been put back when the setup is compared.
    const auto changed = [this] { noteSetupChange(); };
    for (QLineEdit* field : {ui.mFrameCountField, ui.mWidthField, ui.mHeightField, ui.mFileNamePrefixField,
                             ui.mSeedField, ui.mJPEG_QualityField})
        connect(field, &QLineEdit::textEdited, this, changed);
    for (QComboBox* popup : {ui.mPresetsPopup, ui.mFileNameSuffixPopup, ui.mFileTypePopup, ui.mSeedModePopup})
        connect(popup, &QComboBox::activated, this, changed);
    for (QCheckBox* box : {ui.mJPEG_FullPrecision, ui.mPNG_TransparencyCheckbox, ui.mTIFF_TransparencyCheckbox,
                           ui.mTIFF_FloatFormatCheckbox, ui.mTGA_TransparencyCheckbox, ui.mTGA_FlipOrderCheckbox,
                           ui.mRO_MultiThread, ui.mRO_Dither, ui.mRO_Progressive, ui.mRO_AntiAlias, ui.mRO_NormalFlip,
                           ui.mOS_Cleanup, ui.mOS_Logfile, ui.mOS_Manifest})
        connect(box, &QCheckBox::clicked, this, changed);
    for (QButtonGroup* group : {ui.mPNG_BitDepthMatrix, ui.mPNG_CompressionMatrix, ui.mTIFF_BitDepthMatrix,
                                ui.mTIFF_CompressionMatrix, ui.mTGA_BitDepthMatrix})
        connect(group, &QButtonGroup::buttonClicked, this, changed);
    for (QPushButton* save : {ui.saveSLButton, ui.saveISLButton, ui.saveASLButton, ui.saveCHKButton, ui.saveVARButton})
        connect(save, &QPushButton::clicked, this, changed);
    onClusterChoiceEdited(this, changed);
}

void BatchController::chooseSetup()
{
    OpenPanelRequest request = chooserRequest(mSetupPath, true, false, {kSetupFileSuffix});
    request.title = QStringLiteral("Open a Setup");
    desktop().openPanel(this, request, [this](const QStringList& filenames, int returnCode) {
        if (returnCode == 1 && !filenames.isEmpty())
            setupChosen(filenames.first());
    });
}

void BatchController::setupChosen(const QString& path)
{
    openSetup(path);
}

void BatchController::openSetup(const QString& path)
{
    // Read only once the question is answered: a Save may write this very file.
    askToSaveChanges([this, path] { loadSetup(path); });
}

void BatchController::loadSetup(const QString& path)
{
    const OpenedSetup opened = openSetupFile(path);
    if (opened.error) {
        // A recent entry whose file is gone leads nowhere any more.
        if (!QFileInfo::exists(path))
            forgetRecentSetup(path);
        showProblem(*opened.error);
        return;
    }

    // Nothing has changed up to here. The filter goes in as a load puts it,
    // then the setup's own settings over it.
    const BatchSetup& setup = opened.setup;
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
    showFilter(std::move(contents));
    if (!setup.filter)
        showInfoLine(QString());
    applySetup(setup);

    {
        QSettings settings;
        // A tool this user has not run before does not become their own:
        // Keep My Tool puts theirs back from the store.
        if (!setup.toolPath || toolConfirmed(*setup.toolPath))
            storePath(settings, kToolPathKey, setup.toolPath);
        storePath(settings, kOutputPathKey, setup.outputFolder);
        storePath(settings, kImagePathKey, setup.inputImage);
        storePath(settings, kFilterPathKey, setup.filterPath);
        syncSettings(settings);
    }
    takeSetupFile(QFileInfo(path).absoluteFilePath(), setupFromWindow());

    const QString setupName = QFileInfo(path).fileName();
    if (!opened.missingControls.isEmpty()) {
        mDesktop.warning(this, setupName, missingControlsMessage(opened.missingControls));
    }
    if (opened.filterChanged) {
        mDesktop.warning(this, setupName,
                         QStringLiteral("The filter \"%1\" has changed since this setup was saved.")
                             .arg(setup.filterPath.value_or(QString())));
    }
}

void BatchController::saveSetup()
{
    // A range typed on the editor page is part of what the user saves.
    if (!saveRangeEdit())
        return;
    if (mSetupPath)
        writeSetup(*mSetupPath);
    else
        saveSetupAs();
}

void BatchController::saveSetupAs()
{
    saveSetupAsThen({});
}

void BatchController::saveSetupAsThen(std::function<void()> goOn)
{
    if (!saveRangeEdit())
        return;
    SavePanelRequest request;
    request.title = QStringLiteral("Save the Setup");
    request.type = kSetupFileSuffix;
    if (mSetupPath) {
        request.directory = deletingLastPathComponent(*mSetupPath);
        request.file = *mSetupPath;
    } else if (mFilterPath && !mFilterPath->isEmpty()) {
        // Beside its filter, a setup names it by a relative path, so the two
        // can move together.
        const QFileInfo filter(*mFilterPath);
        request.directory = filter.absolutePath();
        request.file = filter.absoluteDir().filePath(filter.completeBaseName() + u'.' + kSetupFileSuffix);
    }
    desktop().savePanel(this, request, [this, goOn](const QString& filename, int returnCode) {
        if (returnCode == 1 && !filename.isEmpty() && setupSaveChosen(filename) && goOn)
            goOn();
    });
}

bool BatchController::setupSaveChosen(const QString& path)
{
    QString named = path;
    if (QFileInfo(named).suffix().compare(kSetupFileSuffix, Qt::CaseInsensitive) != 0)
        named += u'.' + kSetupFileSuffix;
    return writeSetup(named);
}

bool BatchController::writeSetup(const QString& path)
{
    // After a batch the records hold their advanced running values, so the
    // setup goes on where the sweep stood.
    const BatchSetup setup = setupFromWindow();
    // A setup file holds a batch that can start: at least one frame.
    if (setup.frameCount < 1) {
        showProblem(tooFewFrames());
        return false;
    }
    const QFileInfo file(path);
    QString error;
    if (!writeFileAtomically(path, setupFileBytes(setup, file.absolutePath()), &error)) {
        showApplicationErrorAlert(QStringLiteral("Error:"),
                                  QStringLiteral("Could not save the setup %1: %2").arg(path, error), error);
        return false;
    }
    takeSetupFile(file.absoluteFilePath(), setup);
    return true;
}

void BatchController::takeSetupFile(const QString& path, const BatchSetup& saved)
{
    mSetupPath = path;
    mSavedSetup = saved;
    setWindowFilePath(path);
    // Qt puts the unsaved-changes mark at "[*]"; one in the name itself is
    // doubled so that it shows as typed.
    setWindowTitle(QFileInfo(path).completeBaseName().replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"))
                   + QStringLiteral("[*]"));
    setWindowModified(false);
    rememberRecentSetup(path);
}

void BatchController::noteSetupChange()
{
    // Only a window with a setup file has anything to lose, and a change put
    // back by hand still counts once made, as elsewhere on the desktop.
    if (!mSetupPath || isWindowModified())
        return;
    if (setupFromWindow() != mSavedSetup)
        setWindowModified(true);
}

void BatchController::askToSaveChanges(std::function<void()> goOn)
{
    if (!hasUnsavedChanges()) {
        goOn();
        return;
    }
    // Only a window with a setup file has unsaved changes, so Save writes
    // that file; a save that fails stops here, after its alert.
    mDesktop.askToSave(this, QFileInfo(*mSetupPath).completeBaseName(), [this, goOn](SaveAnswer answer) {
        if (answer == SaveAnswer::Cancel)
            return;
        if (answer == SaveAnswer::Save && !writeSetup(*mSetupPath))
            return;
        goOn();
    });
}

QStringList BatchController::recentSetups() const
{
    // A store edited by hand may hold anything: only the first paths count.
    QStringList paths;
    for (const QString& path : QSettings().value(QLatin1String(kRecentSetupsKey)).toStringList()) {
        if (!path.isEmpty() && !paths.contains(path) && paths.size() < kRecentSetupCount)
            paths << path;
    }
    return paths;
}

void BatchController::showRecentSetups()
{
    QMenu* menu = ui.menuRecentSetups;
    menu->clear();
    const QStringList paths = recentSetups();
    for (const QString& path : paths) {
        QAction* action = menu->addAction(QFileInfo(path).fileName().replace(u'&', QStringLiteral("&&")));
        action->setData(path);
        action->setToolTip(path);
        action->setStatusTip(path);
        // Queued: opening rebuilds this menu, which deletes the action that
        // is still sending its signal.
        connect(
            action, &QAction::triggered, this, [this, path] { openSetup(path); }, Qt::QueuedConnection);
    }
    menu->menuAction()->setEnabled(!paths.isEmpty());
}

void BatchController::rememberRecentSetup(const QString& path)
{
    QStringList paths = recentSetups();
    paths.removeAll(path);
    paths.prepend(path);
    storeRecentSetups(*this, paths.mid(0, kRecentSetupCount));
    showRecentSetups();
}

void BatchController::forgetRecentSetup(const QString& path)
{
    QStringList paths = recentSetups();
    if (paths.removeAll(path) == 0)
        return;
    storeRecentSetups(*this, paths);
    showRecentSetups();
}
