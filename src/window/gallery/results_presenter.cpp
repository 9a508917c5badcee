/*
 * Carries out what is asked for in the gallery: showing a batch, taking a frame's values into the
 * loaded filter, keeping a frame as a preset, proposing a next batch and rendering a frame again.
 * The requests about a frame come with its row in the gallery's results, and the batch's files are
 * opened anew for each rather than held between them. A failure is shown as a problem and ends the
 * request. The gallery is made and connected by the first showResults, which has to come before
 * the methods that read its results.
 */
#include "window/gallery/results_presenter.h"

#include "cluster/scheduler.h"
#include "core/batch/batch_gate.h"
#include "core/batch/frame_task.h"
#include "core/batch/frame_values.h"
#include "core/batch/manifest.h"
#include "core/batch/rerender.h"
#include "core/batch/run_file.h"
#include "core/batch/setup_file.h"
#include "core/explore/next_batch.h"
#include "core/platform/atomic_file.h"
#include "window/controls/controls_panel.h"
#include "window/filter/filter_session.h"
#include "window/gallery/gallery_window.h"
#include "window/gallery/results_model.h"
#include "window/paths/paths_panel.h"
#include "window/platform/desktop.h"
#include "window/run/batch_run_presenter.h"
#include "window/run/progress_sheet.h"
#include "window/setup/setup_document.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

ResultsPresenter::ResultsPresenter(QWidget& window, Desktop& desktop, Parts parts)
    : mWindow(window)
    , mDesktop(desktop)
    , mParts(parts)
{
    // An open gallery follows the batch that just ran: a Render Again…
    // into its folder gives it new images, a new batch (in a new folder
    // too) takes its place. One without a manifest leaves it as it was.
    connect(&parts.batchRun.runner(), &RenderRunner::finished, this, [this] {
        // Only a gallery on show is refreshed; the end of a run does not open one by itself.
        if (mGallery && mGallery->isVisible())
            mGallery->openResults(mParts.batchRun.run().job.outputFolder);
    });
    connect(&parts.batchRun, &BatchRunPresenter::resultsAsked, this, &ResultsPresenter::showLastResults);
}

void ResultsPresenter::showProblem(const Problem& problem)
{
    mDesktop.showProblem(&mWindow, problem);
}

void ResultsPresenter::showTakenValues(const QString& action)
{
    // The filter's records were changed directly, not through the panel, so its table and editor
    // are brought up to date before the change is noted under the action's name.
    mParts.controls.reloadTable();
    mParts.controls.showEditorForSelection();
    mParts.setup.noteSetupChange(action);
}

void ResultsPresenter::chooseResults()
{
    OpenPanelRequest request;
    request.canChooseFiles = false;
    request.canChooseDirectories = true;
    request.title = QStringLiteral("Open the Results of a Batch");
    // The last batch's folder comes first, then the output folder chosen in the window, and
    // failing both an empty path.
    request.directory =
        mParts.batchRun.lastBatch().outputFolder.value_or(mParts.paths.outputPath().value_or(QString()));
    mDesktop.openPanel(&mWindow, request, [this](const QStringList& filenames) {
        if (!filenames.isEmpty())
            resultsChosen(filenames.first());
    });
}

void ResultsPresenter::resultsChosen(const QString& path)
{
    showResults(path);
}

void ResultsPresenter::showLastResults()
{
    const QString folder =
        mParts.batchRun.lastBatch().outputFolder.value_or(mParts.paths.outputPath().value_or(QString()));
    // Empty when there is neither a last batch with a folder nor a chosen output folder.
    if (folder.isEmpty()) {
        showProblem(noOutputFolderChosen());
        return;
    }
    showResults(folder);
}

namespace {

// The records the gallery's frame `row` was made with, and its texts; the
// problem when the batch's setup beside the manifest cannot be opened.
struct GalleryFrame {
    std::vector<RecordText> texts;
    std::optional<Problem> error;
};
GalleryFrame galleryFrame(GalleryWindow& gallery, int row)
{
    const ResultsModel& results = gallery.results();
    // frameAt does not check its row, so one out of range, such as -1, is turned away before it is
    // used.
    if (row < 0 || row >= results.rowCount())
        return {{}, Problem{QStringLiteral("Error:"), QStringLiteral("No frame is selected.")}};
    const OpenedSetup setup = openSetupFile(QDir(results.folder()).filePath(kManifestSetupFileName));
    if (setup.error)
        return {{}, setup.error};
    return {frameRecordTexts(setup.setup.records, results.frameAt(row)), std::nullopt};
}

Problem noControlsOfFrame()
{
    return {QStringLiteral("Error:"), QStringLiteral("The loaded filter has none of the controls this frame varied.")};
}

}  // namespace

void ResultsPresenter::useFrameValues(int row)
{
    const GalleryFrame frame = galleryFrame(*mGallery, row);
    if (frame.error) {
        showProblem(*frame.error);
        return;
    }
    QStringList taken;
    std::vector<size_t> takenRows;
    // The leading :: calls the free function; the bare name would find this method. It works on
    // the loaded filter's records in place, and 0 means that no control matched the frame's.
    if (::useFrameValues(mParts.filter.records(), frame.texts, &taken, &takenRows) == 0) {
        showProblem(noControlsOfFrame());
        return;
    }
    // The frame by its number in the manifest, as the gallery's titles name it.
    const int32_t frameNumber = mGallery->results().frameAt(row).frame;
    mParts.controls.markTakenValues(takenRows, frameNumber);
    showTakenValues(QStringLiteral("Use These Values"));
    mGallery->showActionDone(frameValuesTakenLine(taken, frameNumber));
}

void ResultsPresenter::varyAroundFrame(int row, double share, bool varyTheseToo)
{
    const GalleryFrame frame = galleryFrame(*mGallery, row);
    if (frame.error) {
        showProblem(*frame.error);
        return;
    }
    // Takes the same records, texts, share and choice as the dialog's description, so the text
    // shown there speaks of the same change.
    if (::varyAroundFrame(mParts.filter.records(), frame.texts, share, varyTheseToo) == 0) {
        showProblem(noControlsOfFrame());
        return;
    }
    showTakenValues(QStringLiteral("Vary Around This"));
    // The varied controls are in the main window, so it comes to the front; useFrameValues leaves
    // the gallery there and reports in it.
    mWindow.raise();
    mWindow.activateWindow();
}

void ResultsPresenter::chooseKeptPresetFile(int row, const QString& presetName)
{
    const ResultsModel& results = mGallery->results();
    // Read here only for the filter's path, to propose a folder and a name; keepFrameAsPreset
    // opens the setup with its filter once a file is chosen.
    const StoredSetup batch = readSetupFile(QDir(results.folder()).filePath(kManifestSetupFileName));
    if (batch.error) {
        showProblem(*batch.error);
        return;
    }
    const QFileInfo filter(batch.setup.filterPath.value_or(QString()));
    SavePanelRequest request;
    request.directory = filter.absolutePath();
    // Only the last suffix is dropped: glow.kvxml proposes glow-kept.kvxml, and glow.v2.kvxml
    // proposes glow.v2-kept.kvxml.
    request.file = filter.completeBaseName() + QStringLiteral("-kept.kvxml");
    request.type = QStringLiteral("kvxml");
    request.title = QStringLiteral("Keep as Preset");
    // The row and the name are captured by value, so the callback does not depend on this call's
    // arguments still being there.
    mDesktop.savePanel(mGallery, request, [this, row, presetName](const QString& filename) {
        if (!filename.isEmpty())
            keepFrameAsPreset(row, presetName, filename);
    });
}

bool ResultsPresenter::keepFrameAsPreset(int row, const QString& presetName, const QString& path)
{
    const ResultsModel& results = mGallery->results();
    const OpenedSetup batch = openSetupFile(QDir(results.folder()).filePath(kManifestSetupFileName));
    if (batch.error) {
        showProblem(*batch.error);
        return false;
    }
    // The whole filter with the new preset is made in memory before a file is touched, so `path`
    // may be the very filter it was read from.
    const QByteArray bytes = filterWithKeptPreset(*batch.setup.filter, batch.setup.presetIndex, batch.setup.records,
                                                  results.frameAt(row).values, presetName);
    // Shows the reason and gives false, so that each failure below is a single return. It holds
    // `path` by reference and must not outlive this call.
    auto failed = [this, &path](const QString& why) {
        showProblem({QStringLiteral("Error:"), QStringLiteral("Could not keep the preset in %1: %2").arg(path, why)});
        return false;
    };
    if (bytes.isEmpty())
        return failed(QStringLiteral("the batch's preset is not in its filter."));
    // The file replaced stays at hand: it may be the filter itself.
    const QString backup = path + QStringLiteral(".bak");
    const bool replaces = QFileInfo::exists(path);
    if (replaces) {
        // QFile::copy does not replace a file, so an earlier backup has to go first. The file
        // itself is written only once its copy is made: glow.kvxml is then also at hand as
        // glow.kvxml.bak.
        QFile::remove(backup);
        if (!QFile::copy(path, backup))
            return failed(QStringLiteral("no backup %1 could be made.").arg(backup));
    }
    QString error;
    if (!writeFileAtomically(path, bytes, &error))
        return failed(error);
    QString done = QStringLiteral("Preset \"%1\" kept in %2").arg(presetName, QDir::toNativeSeparators(path));
    if (replaces)
        done += QStringLiteral(", the file it replaced in %1").arg(QFileInfo(backup).fileName());
    mGallery->showActionDone(done);
    return true;
}

void ResultsPresenter::chooseNextBatchFile(bool evolve)
{
    SavePanelRequest request;
    request.directory = mGallery->results().folder();
    request.file = QDir(request.directory)
                       .filePath(evolve ? QStringLiteral("evolved.kvbatch") : QStringLiteral("suggested.kvbatch"));
    request.type = kSetupFileSuffix;
    request.title = evolve ? QStringLiteral("Evolve Next Batch") : QStringLiteral("Suggest Next Batch");
    // Which of the two proposals was asked for travels with the callback, since one panel serves
    // both.
    mDesktop.savePanel(mGallery, request, [this, evolve](const QString& filename) {
        if (!filename.isEmpty())
            nextBatchChosen(evolve, filename);
    });
}

bool ResultsPresenter::nextBatchChosen(bool evolve, const QString& path)
{
    const ResultsModel& results = mGallery->results();
    const OpenedSetup batch = openSetupFile(QDir(results.folder()).filePath(kManifestSetupFileName));
    NextBatchOptions options;
    options.evolve = evolve;
    // A setup that cannot be opened does not end the request here: the number of frames keeps its
    // default, and proposedSetupFile has its own error, checked below.
    if (!batch.error)
        options.frames = batch.setup.frameCount;
    const QFileInfo file(path);
    const ProposedSetupFile proposed = proposedSetupFile({results.manifestPath()}, options, std::nullopt,
                                                         file.absolutePath(), mParts.batchRun.random());
    if (proposed.next.error) {
        showProblem(*proposed.next.error);
        return false;
    }
    QString error;
    // Saved before the window takes the proposal, so a failed save leaves the window's setup as it
    // was.
    if (!writeFileAtomically(file.absoluteFilePath(), proposed.bytes, &error)) {
        showProblem(setupNotSaved(file.absoluteFilePath(), error));
        return false;
    }
    mGallery->showActionDone(proposedBatchLine(proposed, file.absoluteFilePath()));
    mParts.setup.takeProposal(proposed.next.setup, evolve ? QStringLiteral("Evolve") : QStringLiteral("Suggest"));
    mWindow.raise();
    mWindow.activateWindow();
    return true;
}

// Plans a run of one frame from the batch's own setup, with the computer, the size and, where it
// has none, the tool replaced. The work is done on a copy in the request; the setup loaded in the
// window is not changed.
void ResultsPresenter::renderFrameAgain(int row, const QString& width, const QString& height)
{
    // One run at a time: the sheet is up while one goes.
    if (mParts.batchRun.sheet()->isVisible() || row < 0 || row >= mGallery->results().rowCount())
        return;
    const ResultsModel& results = mGallery->results();
    const Rerender rerender = openRerender(results.manifestPath());
    if (rerender.error) {
        showProblem(*rerender.error);
        return;
    }
    BatchRequest request;
    request.setup = rerender.setup;
    request.partial = true;
    request.filterChanged = rerender.filterChanged;
    request.setupPath = rerender.setupPath;
    request.jobListed = clusterJobListed;
    // The frame's number in the manifest, not its row: with frames left out, row 0 may well be
    // frame 5.
    request.options.onlyFrames = {results.frameAt(row).frame};
    BatchSetup& setup = request.setup;
    // The frame is rendered here, whatever the batch rendered on.
    setup.cluster.renderOn = RenderOn::ThisComputer;
    // The batch's own tool is kept; the window's steps in when the setup names none or an empty
    // path.
    if (!setup.toolPath || setup.toolPath->isEmpty())
        setup.toolPath = mParts.paths.toolPath();
    // At another size the render goes beside the frame's own image.
    const QString newWidth = width.isEmpty() ? setup.width : width;
    // Each side falls back by itself: for a batch of 512 by 512, a width of 1024 and an empty
    // height give 1024 by 512.
    const QString newHeight = height.isEmpty() ? setup.height : height;
    // Made while `setup` still holds the batch's size; after the two lines below there would be no
    // old size to set against the new one.
    request.options.imageTag = imageSizeTag(setup, newWidth, newHeight);
    setup.width = newWidth;
    setup.height = newHeight;
    // A false answer ends this attempt. The callback starts over from the top with the same
    // arguments, so the sheet and the row are checked again and the batch is read anew.
    if (!mParts.paths.confirmBatchTool(setup.toolPath,
                                       [this, row, width, height] { renderFrameAgain(row, width, height); }))
        return;
    mParts.batchRun.planBatchFromWindow(std::move(request));
}

void ResultsPresenter::showResults(const QString& folderOrManifest)
{
    // The window is kept for later batches, and its signals are connected only when it is made:
    // connecting at each showing would carry out a request several times.
    if (!mGallery) {
        mGallery = new GalleryWindow(mDesktop, &mWindow);
        connect(mGallery, &GalleryWindow::useValuesRequested, this, &ResultsPresenter::useFrameValues);
        connect(mGallery, &GalleryWindow::varyAroundRequested, this, &ResultsPresenter::varyAroundFrame);
        // The frame's values are read once for the dialog, not at each move
        // of its slider: reading them opens the batch's setup and filter.
        mGallery->setVaryAroundDescription([this](int row) -> VaryAroundDialog::Describe {
            GalleryFrame frame = galleryFrame(*mGallery, row);
            // An empty function tells the dialog's side that the frame has no description; no
            // problem is shown from here.
            if (frame.error)
                return {};
            // The texts move into the returned function and stay fixed, while the loaded filter's
            // records are read at each call, so the description follows the filter as it is then.
            return [this, texts = std::move(frame.texts)](double share, bool varyTheseToo) {
                return varyAroundDescription(mParts.filter.records(), texts, share, varyTheseToo);
            };
        });
        connect(mGallery, &GalleryWindow::keepAsPresetRequested, this, &ResultsPresenter::chooseKeptPresetFile);
        connect(mGallery, &GalleryWindow::renderAgainRequested, this, &ResultsPresenter::renderFrameAgain);
        connect(mGallery, &GalleryWindow::nextBatchRequested, this, &ResultsPresenter::chooseNextBatchFile);
    }
    // Opened before it is shown, so a batch that cannot be read gives its problem without bringing
    // up the gallery.
    if (std::optional<Problem> problem = mGallery->openResults(folderOrManifest)) {
        showProblem(*problem);
        return;
    }
    mGallery->show();
    mGallery->raise();
    mGallery->activateWindow();
}
