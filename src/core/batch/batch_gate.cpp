#include "core/batch/batch_gate.h"

#include "core/batch/batch_outputs.h"
#include "core/batch/extra_renders.h"
#include "core/batch/frame_task.h"
#include "core/batch/manifest.h"
#include "core/batch/manifest_reader.h"
#include "core/batch/setup_file.h"
#include "core/platform/path_join.h"
#include "core/platform/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <sys/stat.h>

namespace {

bool chosen(const std::optional<QString>& path)
{
    return path && !path->isEmpty();
}

// A folder that is not there but could be made: the nearest part of its
// path that exists is a folder. Under a plain file no folder can be made,
// and the batch's own files say so.
bool missingButCouldBeMade(const QString& folder)
{
    QFileInfo part(folder);
    if (part.exists())
        return false;
    while (!part.exists() && !part.isRoot() && part.absoluteFilePath() != part.absolutePath())
        part = QFileInfo(part.absolutePath());
    return part.isDir();
}

// The array tasks a cluster batch needs: one per chunk up to its last frame.
int32_t chunkCount(const BatchSetup& setup, const WriteOptions& options)
{
    const std::vector<int32_t> frames = writtenFrames(setup, options);
    const int32_t size = std::max<int32_t>(1, options.framesPerChunk);
    return frames.empty() ? 0 : frames.back() / size + 1;
}

// What a batch killed while writing leaves: a temporary file of one of the
// names a batch writes, with the six characters mkstemp adds.
bool leftByKilledBatch(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(bth-run-[0-9]+\\.kvxml|controlfile(-[0-9]+)?\\.xml|kvbatch_manifest\\.(csv|kvbatch)|kvbatch_renders\\.csv|"
        "kvbatch\\.lock|kvbr_logfile[^/]*\\.txt)\\.[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

QStringList leftovers(const QString& folder)
{
    QStringList names;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (leftByKilledBatch(name))
            names << name;
    }
    return names;
}

// The logs partial renders kept beside the batch's.
QStringList rerenderLogs(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("kvbr_logfile-rerender-*.txt")}, QDir::Files | QDir::System,
                                  QDir::Name);
}

QString freeRerenderLogName(const QString& folder)
{
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("kvbr_logfile-rerender-%1.txt").arg(n);
        if (!holdsFile(joinPathComponent(folder, name)))
            return name;
    }
}

// What an earlier batch in `folder` made beyond the names the new one
// takes: its images as its manifest lists them, its renders at other sizes,
// the logs of its partial renders. A name that leads out of the folder (any
// but a plain name or one in a thousand-frame folder), or to the file the
// new batch reads, is no result of it.
QStringList earlierBatchFiles(const QString& folder, const BatchSetup& setup)
{
    QStringList names;
    const QString manifestPath = joinPathComponent(folder, kManifestFileName);
    if (QFileInfo(manifestPath).isFile()) {
        const ReadManifest read = readManifest(manifestPath);
        if (!read.error) {
            for (const ManifestFrame& frame : read.manifest.frames)
                names << frame.image;
        }
    }
    for (const ExtraRender& render : readExtraRenders(folder))
        names << render.file << render.log;
    names << kExtraRendersFileName << rerenderLogs(folder);

    // The inputs by the file they are: a name in the folder that is one of
    // them (not a link to one, which goes by itself) is kept.
    QSet<std::pair<dev_t, ino_t>> inputs;
    for (const std::optional<QString>* path : {&setup.filterPath, &setup.inputImage}) {
        struct stat status;
        if (chosen(*path) && stat(QFile::encodeName(**path).constData(), &status) == 0)
            inputs.insert({status.st_dev, status.st_ino});
    }
    QStringList kept;
    QSet<QString> seen;
    for (const QString& name : std::as_const(names)) {
        if (!isBatchImageName(name) || name == kFolderLockName || seen.contains(name))
            continue;
        seen.insert(name);
        struct stat status;
        if (lstat(QFile::encodeName(joinPathComponent(folder, name)).constData(), &status) != 0
            || S_ISDIR(status.st_mode) || inputs.contains({status.st_dev, status.st_ino}))
            continue;
        kept << name;
    }
    return kept;
}

// The names the batch puts into its folder, in the order they come.
QStringList namesWritten(const BatchSetup& setup, const WriteOptions& options, const QString& logName, bool listsRender)
{
    QStringList names;
    const std::vector<int32_t> frames = writtenFrames(setup, options);
    for (const int32_t k : frames)
        names << runFileName(k);
    if (options.framesPerChunk > 0) {
        QSet<int32_t> chunks;
        for (const int32_t k : frames) {
            const int32_t chunk = k / options.framesPerChunk;
            if (!chunks.contains(chunk)) {
                chunks.insert(chunk);
                names << chunkControlFileName(chunk);
            }
        }
    } else {
        names << kControlFileName;
    }
    if (setup.manifest && options.manifest)
        names << kManifestFileName << kManifestSetupFileName;
    if (listsRender)
        names << kExtraRendersFileName;
    names << batchImageNames(setup, options);
    if (setup.logFile)
        names << logName;
    return names;
}

// Whether the folder's manifest was written by this very batch: the setup
// kept beside it is the one the batch would keep.
bool folderHoldsThisBatch(const QString& folder, const BatchSetup& setup)
{
    const RegularFileBytes kept = readRegularFile(joinPathComponent(folder, kManifestSetupFileName), 64 << 20,
                                                  QStringLiteral("a setup"));
    return !kept.error && kept.bytes == setupFileBytes(setup, folder);
}

// Whether the two files hold the same bytes (a kept setup and its copy).
bool sameBytes(const QString& one, const QString& other)
{
    const RegularFileBytes a = readRegularFile(one, 64 << 20, QStringLiteral("a setup"));
    const RegularFileBytes b = readRegularFile(other, 64 << 20, QStringLiteral("a setup"));
    return !a.error && !b.error && a.bytes == b.bytes;
}

}  // namespace

QString renderToolProblem(const QString& path)
{
    const QFileInfo tool(path);
    if (!tool.exists())
        return QStringLiteral("%1 does not exist").arg(tool.fileName());
    if (tool.isDir())
        return QStringLiteral("%1 is a folder").arg(tool.fileName());
    if (!tool.isExecutable())
        return QStringLiteral("%1 is not executable").arg(tool.fileName());
    return QString();
}

Problem toolDidNotStart(const QString& tool, const QString& why)
{
    return errorAlert(QStringLiteral("Could not start the render tool %1: %2").arg(tool, why));
}

Problem noToolChosen()
{
    return errorAlert(QStringLiteral("No Batch render tool choosen"));
}

Problem noOutputFolderChosen()
{
    return errorAlert(QStringLiteral("No output directory choosen"));
}

Problem tooFewFrames()
{
    return errorAlert(QStringLiteral("Frames must be at least 1"));
}

QString filesNotCreated()
{
    return QStringLiteral("Failed to create files in out directory");
}

BatchPlan planBatch(const BatchRequest& request)
{
    BatchPlan plan;
    plan.setup = request.setup;
    plan.options = request.options;
    BatchSetup& setup = plan.setup;
    const auto refuse = [&plan](const Problem& problem, Refusal by = Refusal::Setup) {
        plan.refused = problem;
        plan.refusedBy = by;
        return plan;
    };

    // What Start has always checked, in its order and with its texts.
    if (request.needsTool && !chosen(setup.toolPath))
        return refuse(noToolChosen());
    if (!chosen(setup.outputFolder))
        return refuse(noOutputFolderChosen());
    if (!chosen(setup.filterPath))
        return refuse(errorAlert(QStringLiteral("No filter choosen")));
    if (!setup.filter)
        return refuse(errorAlert(QStringLiteral("The filter %1 could not be loaded.").arg(*setup.filterPath)));
    // Every combination of the Grid rows, however many frames were asked.
    if (const std::optional<Problem> problem = applyGridFrameCount(setup))
        return refuse(*problem);
    if (setup.frameCount < 1)
        return refuse(tooFewFrames());

    // A tool that cannot run would fail only once the folder was settled,
    // after Replace had removed the earlier batch.
    if (request.needsTool) {
        if (const QString problem = renderToolProblem(*setup.toolPath); !problem.isEmpty())
            return refuse(toolDidNotStart(*setup.toolPath, problem), Refusal::Tool);
    }
    if (request.filterChanged && !request.renderChangedFilter) {
        plan.question = GateQuestion::ChangedFilter;
        plan.taken = {*setup.filterPath, request.setupPath};
        return plan;
    }
    const QString folder = *setup.outputFolder;
    for (const int32_t frame : request.options.onlyFrames) {
        if (frame < 0 || frame >= setup.frameCount)
            return refuse(errorAlert(QStringLiteral("The batch of %1 has no frame %2")
                                         .arg(joinPathComponent(folder, kManifestFileName))
                                         .arg(frame)));
    }
    if (missingButCouldBeMade(folder)) {
        if (!request.createFolder) {
            plan.question = GateQuestion::MissingFolder;
            return plan;
        }
        plan.makeFolder = true;
    }

    // A partial render of the batch that is there merges into it; --start
    // into a folder of another batch would leave a manifest of two.
    const bool folderHasManifest = holdsFile(joinPathComponent(folder, kManifestFileName));
    plan.partial = request.partial
                   || (request.resume && folderHasManifest && request.earlier != EarlierFiles::NewFolder);
    if (plan.partial && folderHasManifest) {
        // Frames made again from a batch's kept setup go with that batch
        // (its folder, or a copy of it); --start with the setup the batch
        // was written from.
        const bool same = request.partial
                              ? sameBytes(request.setupPath, joinPathComponent(folder, kManifestSetupFileName))
                              : folderHoldsThisBatch(folder, setup);
        if (!same)
            return refuse(errorAlert(QStringLiteral("The folder %1 holds the manifest of another batch: frames of this "
                                                    "batch cannot be rendered into it.")
                                         .arg(folder)));
    }
    if (plan.partial) {
        plan.options.manifest = false;
        // A render at another size leaves the frame's row to its own image.
        plan.options.mergeManifest = plan.options.imageTag.isEmpty();
        plan.logName = freeRerenderLogName(folder);
        plan.failedLogName = plan.logName;
    }
    if (const std::optional<Problem> problem = batchReadsItsOwnFile(setup, plan.options))
        return refuse(*problem);
    if (const std::optional<Problem> problem = FolderLock::heldByOther(folder, request.jobListed))
        return refuse(*problem, Refusal::Folder);

    plan.removes = leftovers(folder);
    if (plan.partial) {
        // Its frames' images at the batch's size are replaced; at another,
        // the renders go beside them and the list says so.
        const QStringList images = takenNames(folder, batchImageNames(setup, plan.options));
        if (!images.isEmpty() && plan.options.imageTag.isEmpty() && !request.replaceImages) {
            plan.question = GateQuestion::ReplaceImages;
            plan.taken = images;
            return plan;
        }
    } else {
        const QStringList taken = takenNames(folder, batchResultNames(setup, plan.options));
        if (!taken.isEmpty()) {
            // The folder never holds a mix of two batches: with Replace,
            // what the earlier one made beyond these names goes too.
            QStringList replaced = taken + plan.removes;
            QSet<QString> listed(replaced.begin(), replaced.end());
            for (const QString& name : earlierBatchFiles(folder, setup)) {
                if (!listed.contains(name)) {
                    listed.insert(name);
                    replaced << name;
                }
            }
            switch (request.earlier) {
            case EarlierFiles::Ask:
                plan.question = GateQuestion::EarlierFiles;
                plan.taken = taken;
                plan.removes = replaced;
                plan.nextFolder = nextBatchFolderName(folder);
                return plan;
            case EarlierFiles::Replace: plan.removes = replaced; break;
            case EarlierFiles::NewFolder:
                plan.newFolder = true;
                plan.removes.clear();
                setup.outputFolder = joinPathComponent(folder, nextBatchFolderName(folder));
                break;
            }
        }
    }

    if (setup.cluster.renderOn != RenderOn::ThisComputer && request.clusterCheck) {
        if (const std::optional<Problem> problem = request.clusterCheck(setup, chunkCount(setup, plan.options)))
            return refuse(*problem, Refusal::Cluster);
    }

    plan.writes = namesWritten(setup, plan.options, plan.logName, !plan.options.imageTag.isEmpty());
    if (!plan.newFolder) {
        const QSet<QString> removed(plan.removes.begin(), plan.removes.end());
        for (const QString& name : takenNames(plan.folder(), plan.writes)) {
            if (!removed.contains(name))
                plan.replaces << name;
        }
    }
    return plan;
}

QStringList planLines(const BatchPlan& plan)
{
    QStringList lines;
    lines << (plan.newFolder || plan.makeFolder ? QStringLiteral("folder (made first): %1")
                                                : QStringLiteral("folder: %1"))
                 .arg(plan.folder());
    const auto list = [&lines](const QString& what, const QStringList& names) {
        lines << QStringLiteral("%1 %2 file%3%4")
                     .arg(what)
                     .arg(names.size())
                     .arg(names.size() == 1 ? "" : "s")
                     .arg(names.isEmpty() ? "" : ":");
        for (const QString& name : names)
            lines << QStringLiteral("  ") + name;
    };
    list(QStringLiteral("writes"), plan.writes);
    list(QStringLiteral("replaces"), plan.replaces);
    list(QStringLiteral("removes"), plan.removes);
    return lines;
}

StartedBatch startPlannedBatch(const BatchPlan& plan, RandomSource& random)
{
    StartedBatch started;
    started.setup = plan.setup;
    started.partial = plan.partial;
    started.options = plan.options;
    QString folder = plan.folder();
    if (plan.makeFolder && !QDir().mkpath(folder)) {
        started.error = errorAlert(QStringLiteral("Could not create the output folder %1").arg(folder));
        return started;
    }
    if (plan.newFolder) {
        // Another batch may have taken the planned number meanwhile.
        const NewBatchFolder made = makeNextBatchFolder(QFileInfo(folder).absolutePath());
        if (made.error) {
            started.error = made.error;
            return started;
        }
        folder = made.path;
        started.setup.outputFolder = folder;
    }
    if (std::optional<Problem> problem = FolderLock::take(folder, started.lock)) {
        started.error = problem;
        return started;
    }
    if (std::optional<Problem> problem = removeEarlierResults(folder, plan.removes)) {
        started.lock.release();
        started.error = problem;
        return started;
    }

    started.before = started.setup;
    started.files = writeBatch(started.setup, random.generator(), plan.options);
    started.logLines = started.files.logLines;
    started.warnings = started.files.warnings;
    if (started.files.error) {
        started.error = started.files.error;
        started.lock.release();
        return started;
    }
    if (!plan.options.imageTag.isEmpty()) {
        std::vector<ExtraRender> renders;
        // The tag without its "@": "1024x1024".
        const QString size = plan.options.imageTag.mid(1);
        for (const int32_t frame : started.files.frames)
            renders.push_back(
                ExtraRender{frame, taggedImageName(imageNameForIndex(started.setup, frame), plan.options.imageTag),
                            size, plan.logName});
        QString error;
        if (!addExtraRenders(folder, renders, &error)) {
            started.logLines << error;
            started.warnings.push_back(
                errorAlert(QStringLiteral("Could not write the list of renders at other sizes.")));
        }
    }
    const QString manifest = joinPathComponent(folder, kManifestFileName);
    if (QFileInfo(manifest).isFile())
        started.manifest = manifest;

    RenderJob& job = started.job;
    job.tool = started.setup.toolPath.value_or(QString());
    job.controlFile = started.files.controlFile;
    job.outputFolder = folder;
    job.filesToRemove = started.files.filesToRemove;
    job.cleanup = started.setup.cleanup;
    job.logFile = started.setup.logFile;
    job.logName = plan.logName;
    job.failedLogName = plan.failedLogName;
    // Chunks on this computer: as many tools at once as the setup says.
    if (started.setup.cluster.renderOn == RenderOn::ThisComputer && !started.files.chunkControlFiles.empty()) {
        const std::vector<BatchChunk> chunks = batchChunks(started.files, plan.options.framesPerChunk);
        for (size_t i = 0; i < chunks.size(); ++i)
            job.chunks.push_back(RenderChunk{chunks[i], started.files.chunkControlFiles[i].second});
        job.atOnce = started.setup.cluster.jobs;
    }
    return started;
}

std::optional<QString> finishBatch(StartedBatch& batch, bool succeeded)
{
    std::optional<QString> problem;
    if (!batch.manifest.isEmpty()) {
        QString error;
        if (!markFramesWithImages(batch.manifest, batch.setup, &error, succeeded))
            problem = error;
    }
    batch.lock.release();
    return problem;
}

void undoBatch(StartedBatch& batch)
{
    for (const QString& path : std::as_const(batch.files.filesToRemove))
        QFile::remove(path);
    // A new batch's manifest would claim frames that were never rendered.
    if (!batch.partial && !batch.files.manifestFile.isEmpty()) {
        QFile::remove(batch.files.manifestFile);
        QFile::remove(joinPathComponent(batch.job.outputFolder, kManifestSetupFileName));
    }
    batch.lock.release();
}
