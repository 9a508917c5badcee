#include "cli/cli_commands.h"

#include "cli/cli_messages.h"
#include "cli/cluster_commands.h"
#include "cli/exit_status.h"
#include "cli/signal_abort.h"
#include "cli/terminal_progress.h"
#include "core/batch/batch_outputs.h"
#include "core/batch/batch_writer.h"
#include "core/batch/manifest.h"
#include "core/batch/random_source.h"
#include "core/batch/rerender.h"
#include "core/batch/setup_file.h"
#include "core/platform/atomic_file.h"
#include "core/platform/path_join.h"
#include "core/run/render_runner.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

#include <cstdio>
#include <unistd.h>

namespace {

// The window keeps the tool's output and the run's trace in the system log;
// here they go to the "kvbatch" category, shown with
// QT_LOGGING_RULES=kvbatch.info=true, so standard error keeps to progress
// and problems.
Q_LOGGING_CATEGORY(lcKvbatch, "kvbatch", QtWarningMsg)

Problem errorAlert(const QString& message)
{
    return Problem{QStringLiteral("Error:"), message};
}

bool chosen(const std::optional<QString>& path)
{
    return path && !path->isEmpty();
}

// What the window checks when Start is pressed, in its order and with its
// alerts. Writing alone needs no tool.
std::optional<Problem> missingChoice(const BatchSetup& setup, bool needsTool)
{
    if (needsTool && !chosen(setup.toolPath))
        return errorAlert(QStringLiteral("No Batch render tool choosen"));
    if (!chosen(setup.outputFolder))
        return errorAlert(QStringLiteral("No output directory choosen"));
    if (!chosen(setup.filterPath))
        return errorAlert(QStringLiteral("No filter choosen"));
    if (!setup.filter)
        return errorAlert(QStringLiteral("The filter %1 could not be loaded.").arg(*setup.filterPath));
    return std::nullopt;
}

// Before the first file is written: a batch never overwrites or deletes the
// filter or image it reads, and never silently takes the names of what an
// earlier batch left in its folder. --replace removes those first,
// --new-folder moves the batch into a fresh folder inside (`setup` then
// names it); without either such a batch is refused.
int settleOutputFolder(const CommandRequest& request, BatchSetup& setup, const WriteOptions& options)
{
    if (const std::optional<Problem> problem = batchReadsItsOwnFile(setup, options)) {
        printProblem(*problem);
        return ExitBadSetup;
    }
    const QString folder = setup.outputFolder.value_or(QString());
    const QStringList taken = takenNames(folder, batchResultNames(setup, options));
    if (taken.isEmpty())
        return ExitSuccess;
    if (request.replace) {
        if (const std::optional<Problem> problem = removeEarlierResults(folder, taken)) {
            printProblem(*problem);
            printMessage(problem->detail);
            return ExitWriteFailed;
        }
        return ExitSuccess;
    }
    if (request.newFolder) {
        const NewBatchFolder made = makeNextBatchFolder(folder);
        if (made.error) {
            printProblem(*made.error);
            printMessage(made.error->detail);
            return ExitWriteFailed;
        }
        setup.outputFolder = made.path;
        printMessage(QStringLiteral("the batch goes into %1").arg(made.path));
        return ExitSuccess;
    }
    return usageError(request.command,
                      QStringLiteral("the output folder %1 already holds %2 of the files this batch would write "
                                     "(%3 first): --replace removes them first, --new-folder writes the batch "
                                     "into %4 inside it")
                          .arg(folder)
                          .arg(taken.size())
                          .arg(taken.first(), nextBatchFolderName(folder)));
}

// Says on standard error what opening the setup at `path` found; false
// when it cannot be used as it is.
bool setupUsable(const QString& path, const BatchSetup& setup, const QStringList& missingControls, bool filterChanged,
                 bool allowChangedFilter)
{
    if (!missingControls.isEmpty())
        printMessage(QStringLiteral("warning: not in the filter any more: %1").arg(missingControls.join(u", ")));
    if (filterChanged) {
        const QString filter = setup.filterPath.value_or(QString());
        if (!allowChangedFilter) {
            printProblem(errorAlert(QStringLiteral("The filter %1 has changed since the setup %2 was saved "
                                                   "(--allow-changed-filter uses it as it is now).")
                                        .arg(filter, path)));
            return false;
        }
        printMessage(QStringLiteral("warning: the filter %1 has changed since the setup was saved").arg(filter));
    }
    return true;
}

// The options that replace the setup's own. Frame numbers that only the
// setup can bound are checked here; the status is bad usage when they fail.
int applyOptions(const CommandRequest& request, BatchSetup& setup)
{
    if (request.frameCount) {
        const int32_t limit = frameLimitForSuffixStyle(setup.suffixStyle).value_or(INT32_MAX);
        if (*request.frameCount > limit)
            return usageError(request.command,
                              QStringLiteral("--frames can be at most %1 with this setup's file name suffix, not %2")
                                  .arg(limit)
                                  .arg(*request.frameCount));
        setup.frameCount = *request.frameCount;
    }
    if (request.start && *request.start >= setup.frameCount)
        return usageError(request.command, QStringLiteral("--start must be below the frame count %1, not %2")
                                               .arg(setup.frameCount)
                                               .arg(*request.start));
    for (const int32_t frame : request.frames) {
        if (frame >= setup.frameCount)
            return usageError(request.command, QStringLiteral("frame %1 is not in this batch, whose frames are 0 to %2")
                                                   .arg(frame)
                                                   .arg(setup.frameCount - 1));
    }
    // Absolute, as the window's choosers give them: the control file names
    // the images by this folder, and the tool need not share our folder.
    if (request.out)
        setup.outputFolder = QFileInfo(*request.out).absoluteFilePath();
    if (request.tool)
        setup.toolPath = *request.tool;
    if (request.width) {
        setup.width = *request.width;
        setup.height = request.height.value_or(setup.height);
    }
    applyClusterOptions(request, setup.cluster);
    return ExitSuccess;
}

// Where this batch's random draws start: the seed asked for, else the
// setup's fixed seed, else the clock, as a window just started would.
RandomState startState(const BatchSetup& setup, std::optional<uint32_t> seed)
{
    if (seed)
        return RandomState{*seed, 0};
    if (setup.fixedSeed)
        return RandomState{*setup.fixedSeed, 0};
    return RandomState{RandomSource::clockSeed(), 0};
}

// What run and write do first: the setup opened with its filter, the
// options applied, checked as the window checks it when Start is pressed,
// and the draws started where this batch's start.
struct OpenedBatch {
    int status = ExitSuccess;  // anything else: said on standard error
    BatchSetup saved;          // as the setup file holds it
    BatchSetup setup;
    RandomSource random;
};

OpenedBatch openBatch(const CommandRequest& request, bool needsTool)
{
    OpenedBatch batch;
    OpenedSetup opened = openSetupFile(request.path);
    if (opened.error) {
        printProblem(*opened.error);
        batch.status = ExitBadSetup;
        return batch;
    }
    if (!setupUsable(request.path, opened.setup, opened.missingControls, opened.filterChanged, request.allowChangedFilter)) {
        batch.status = ExitBadSetup;
        return batch;
    }
    batch.saved = std::move(opened.setup);
    batch.setup = batch.saved;
    batch.status = applyOptions(request, batch.setup);
    if (batch.status != ExitSuccess)
        return batch;
    if (const std::optional<Problem> problem = missingChoice(batch.setup, needsTool)) {
        printProblem(*problem);
        batch.status = ExitBadSetup;
        return batch;
    }
    batch.random.restore(startState(batch.setup, request.seed));
    batch.setup.random = batch.random.state();
    return batch;
}

// writeBatch, and what it has to say on standard error, as the window
// shows it.
int writeFiles(BatchSetup& setup, RandomSource& random, const WriteOptions& options, BatchFiles& files)
{
    files = writeBatch(setup, random.generator(), options);
    for (const QString& line : std::as_const(files.logLines))
        printMessage(line);
    if (files.error) {
        printProblem(*files.error);
        printProblem(errorAlert(QStringLiteral("Failed to create files in out directory")));
        return ExitWriteFailed;
    }
    for (const Problem& warning : files.warnings)
        printProblem(warning);
    return ExitSuccess;
}

void removeFiles(const QStringList& paths)
{
    for (const QString& path : paths)
        QFile::remove(path);
}

// The batch was aborted before the tool started: its files go as the run's
// cleanup would take them.
int abortedBeforeRun(const BatchSetup& setup, const BatchFiles& files)
{
    if (setup.cleanup)
        removeFiles(files.filesToRemove);
    printMessage(QStringLiteral("aborted"));
    return ExitAborted;
}

// The last thing the tool said: after a failure, usually why. `log` is the
// end of its output.
QString lastOutputLine(const QString& log)
{
    static const QRegularExpression lineEnds(QStringLiteral("[\r\n]"));
    const QStringList lines = log.split(lineEnds, Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (!line->trimmed().isEmpty())
            return line->trimmed();
    }
    return QString();
}

// Runs the render tool on the written batch until it ends, showing its
// progress, and ends the run as the window does: cleanup, log file.
int renderFiles(const BatchSetup& setup, const BatchFiles& files, SignalAbort& abort)
{
    RenderJob job;
    job.tool = setup.toolPath.value_or(QString());
    job.controlFile = files.controlFile;
    job.outputFolder = setup.outputFolder.value_or(QString());
    job.filesToRemove = files.filesToRemove;
    job.cleanup = setup.cleanup;
    job.logFile = setup.logFile;

    RenderRunner runner;
    TerminalProgress progress(int(files.frames.size()), isatty(STDERR_FILENO) == 1);
    QEventLoop loop;
    std::optional<RunEnd> end;
    QObject::connect(&runner, &RenderRunner::output, &runner,
                     [](const QString& text) { qCInfo(lcKvbatch).noquote() << text; });
    QObject::connect(&runner, &RenderRunner::trace, &runner,
                     [](const QString& line) { qCInfo(lcKvbatch).noquote() << line; });
    QObject::connect(&runner, &RenderRunner::progressLine, &progress, &TerminalProgress::showLine);
    QObject::connect(&runner, &RenderRunner::finished, &loop, [&](const RunEnd& ended) {
        end = ended;
        loop.quit();
    });
    QObject::connect(&abort, &SignalAbort::requested, &runner, [&](int count) {
        if (count == 1) {
            progress.message(QStringLiteral("aborting: the render tool is asked to stop"));
            runner.abort();
        } else {
            runner.kill();
        }
    });

    printMessage(QStringLiteral("starting the render tool %1").arg(job.tool));
    progress.start();
    runner.start(job);
    // A tool that cannot be started at all may say so within start().
    if (!end)
        loop.exec();
    progress.finish(abort.received() == 0 && end->succeeded());
    // The manifest was written before the run: it must not pass frames
    // that were never rendered off as pictures.
    if ((abort.received() > 0 || !end->succeeded()) && !files.manifestFile.isEmpty()) {
        QString error;
        if (!markFramesWithImages(files.manifestFile, setup, &error))
            printMessage(error);
    }

    // A run that failed or was aborted keeps its log under a name of its own.
    auto sayWhereTheLogIs = [&] {
        if (end->failedLog)
            printMessage(QStringLiteral("The render tool's output is in %1").arg(*end->failedLog));
        else if (end->logFailure)
            printProblem(*end->logFailure);
    };
    if (abort.received() > 0) {
        WriteOptions written;
        written.onlyFrames = files.frames;
        const ImagesWritten images = imagesWritten(setup, written);
        printMessage(QStringLiteral("Aborted: %1 of %2 images written").arg(images.written).arg(images.total));
        sayWhereTheLogIs();
        return ExitAborted;
    }
    if (end->startFailure) {
        printProblem(errorAlert(QStringLiteral("Could not start the render tool %1: %2").arg(job.tool, *end->startFailure)));
        return ExitToolFailed;
    }
    if (end->status != 0) {
        QString message = QStringLiteral("The render tool ended with status %1").arg(end->status);
        if (const QString said = lastOutputLine(runner.outputTail()); !said.isEmpty())
            message += QStringLiteral(": ") + said;
        printProblem(errorAlert(message));
        sayWhereTheLogIs();
        return ExitToolFailed;
    }
    if (end->logFailure) {
        printProblem(*end->logFailure);
        return ExitWriteFailed;
    }
    return ExitSuccess;
}

// Stores the running values the batch has left in its records into the
// setup file, and the random state the next batch would go on from, as the
// window's Save Setup after the batch would.
bool saveState(const QString& path, BatchSetup saved, const BatchSetup& written, const RandomSource& random)
{
    saved.records = written.records;
    saved.random = saved.fixedSeed ? RandomState{*saved.fixedSeed, 0} : random.state();
    const QString folder = QFileInfo(path).absolutePath();
    QString error;
    if (writeFileAtomically(path, setupFileBytes(saved, folder), &error))
        return true;
    printMessage(error);
    printProblem(errorAlert(QStringLiteral("Could not save the setup %1").arg(path)));
    return false;
}

} // namespace

int runBatch(const CommandRequest& request)
{
    // From before the first write: a Ctrl+C amid the writes must not leave
    // a temporary file behind.
    SignalAbort abort;
    OpenedBatch batch = openBatch(request, true);
    if (batch.status != ExitSuccess)
        return batch.status;
    BatchSetup& setup = batch.setup;

    WriteOptions options;
    if (request.start && *request.start > 0) {
        for (int32_t k = *request.start; k < setup.frameCount; ++k)
            options.onlyFrames.push_back(k);
    }
    const bool onCluster = setup.cluster.renderOn != RenderOn::ThisComputer;
    if (onCluster)
        options.framesPerChunk = setup.cluster.framesPerTask;
    if (const int status = settleOutputFolder(request, setup, options); status != ExitSuccess)
        return status;

    BatchFiles files;
    if (const int status = writeFiles(setup, batch.random, options, files); status != ExitSuccess)
        return status;
    if (abort.received() > 0)
        return abortedBeforeRun(setup, files);
    if (request.saveState && !saveState(request.path, batch.saved, setup, batch.random)) {
        if (setup.cleanup)
            removeFiles(files.filesToRemove);
        return ExitWriteFailed;
    }
    if (onCluster)
        return renderOnCluster(setup, files, abort, request.leaveRunning);
    return renderFiles(setup, files, abort);
}

int writeBatchFiles(const CommandRequest& request)
{
    SignalAbort abort;
    OpenedBatch batch = openBatch(request, false);
    if (batch.status != ExitSuccess)
        return batch.status;
    BatchSetup& setup = batch.setup;

    if (const int status = settleOutputFolder(request, setup, {}); status != ExitSuccess)
        return status;
    BatchFiles files;
    if (const int status = writeFiles(setup, batch.random, {}, files); status != ExitSuccess)
        return status;
    // Asked to stop: a batch nobody wanted any more is not left behind.
    if (abort.received() > 0) {
        removeFiles(files.filesToRemove);
        printMessage(QStringLiteral("aborted"));
        return ExitAborted;
    }
    std::fputs((files.controlFile + u'\n').toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    // Written, but without its manifest.
    return files.warnings.empty() ? ExitSuccess : ExitWriteFailed;
}

int rerenderFrames(const CommandRequest& request)
{
    SignalAbort abort;
    // The batch's setup as it stood before its first frame: its random
    // state and running values give every frame the values it had.
    Rerender rerender = openRerender(request.path);
    if (rerender.error) {
        printProblem(*rerender.error);
        return ExitBadSetup;
    }
    BatchSetup& setup = rerender.setup;
    const QString setupPath = joinPathComponent(QFileInfo(request.path).absolutePath(), kManifestSetupFileName);
    if (!setupUsable(setupPath, setup, rerender.missingControls, rerender.filterChanged, request.allowChangedFilter))
        return ExitBadSetup;
    if (const int status = applyOptions(request, setup); status != ExitSuccess)
        return status;
    if (const std::optional<Problem> problem = missingChoice(setup, true)) {
        printProblem(*problem);
        return ExitBadSetup;
    }
    // Its images are made again in their place, but never over what it reads.
    chooseRerenderFrames(rerender, request.frames);
    if (rerender.error) {
        printProblem(*rerender.error);
        return ExitBadSetup;
    }

    RandomSource random;
    random.restore(setup.random);
    BatchFiles files;
    if (const int status = writeFiles(setup, random, rerender.options, files); status != ExitSuccess)
        return status;
    if (abort.received() > 0)
        return abortedBeforeRun(setup, files);
    return renderFiles(setup, files, abort);
}
