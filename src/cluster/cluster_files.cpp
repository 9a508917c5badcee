/*
 * Keeps the record of a batch's chunks and jobs as a JSON file in the output folder, and makes
 * what depends on it: the job script, a retry on this computer and the list of frames.
 * clusterBatchFor builds the record from a setup, and thisComputerBatch adapts it to a run that
 * took place here. writeClusterBatch saves it and readClusterBatch brings it back, refusing a
 * chunk without a job id. writeTaskSetup stands beside this: it puts the filter and the setup into
 * the folder for tasks that write their own run files.
 */
#include "cluster/cluster_files.h"

#include "cluster/scheduler.h"
#include "cluster/shell_words.h"
#include "core/batch/batch_writer.h"
#include "core/batch/frame_task.h"
#include "core/batch/setup_file.h"
#include "core/platform/atomic_file.h"
#include "core/platform/content_hash.h"
#include "core/platform/path_join.h"
#include "core/platform/regular_file.h"
#include "core/run/chunks_at_once.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// Written into each record and compared on reading, together with version 1; changing either makes
// the records already on disk unreadable.
const QString kRecordFormat = QStringLiteral("kvbatch-cluster-batch");

}  // namespace

// The keys here are the ones readClusterBatch looks up, so a key has to change in both. renderOn
// is not among the settings: the reader works it out from the scheduler's name.
QByteArray clusterBatchBytes(const ClusterBatch& batch)
{
    QJsonArray chunks;
    for (const ClusterChunk& chunk : batch.chunks) {
        chunks.append(QJsonObject{{QStringLiteral("chunk"), chunk.chunk},
                                  {QStringLiteral("firstFrame"), chunk.firstFrame},
                                  {QStringLiteral("frameCount"), chunk.frameCount},
                                  {QStringLiteral("job"), chunk.jobId}});
    }
    const ClusterSettings& settings = batch.settings;
    QJsonObject root{
        {QStringLiteral("format"), kRecordFormat},
        {QStringLiteral("version"), 1},
        {QStringLiteral("scheduler"), batch.scheduler},
        {QStringLiteral("tool"), batch.tool},
        {QStringLiteral("outputFolder"), batch.outputFolder},
        {QStringLiteral("cleanup"), batch.cleanup},
        {QStringLiteral("logFile"), batch.logFile},
        {QStringLiteral("manifest"), batch.manifest},
        {QStringLiteral("settings"), QJsonObject{{QStringLiteral("partition"), settings.partition},
                                                 {QStringLiteral("framesPerTask"), settings.framesPerTask},
                                                 {QStringLiteral("maxRunning"), settings.maxRunning},
                                                 {QStringLiteral("timeLimit"), settings.timeLimit},
                                                 {QStringLiteral("cpusPerTask"), settings.cpusPerTask},
                                                 {QStringLiteral("memory"), settings.memory},
                                                 {QStringLiteral("account"), settings.account},
                                                 {QStringLiteral("qos"), settings.qos},
                                                 {QStringLiteral("extraArguments"), settings.extraArguments},
                                                 {QStringLiteral("jobs"), settings.jobs}}},
        {QStringLiteral("chunks"), chunks},
    };
    // Left out when there is none, as the image names below are; the reader takes a missing object
    // as not set, and jobScriptBytes then picks the script that runs the tool directly.
    if (const std::optional<TaskWriter>& writer = batch.taskWriter) {
        root.insert(QStringLiteral("taskWriter"), QJsonObject{{QStringLiteral("program"), writer->program},
                                                              {QStringLiteral("version"), writer->version}});
    }
    if (const std::optional<ClusterImageNames>& names = batch.imageNames) {
        root.insert(QStringLiteral("images"), QJsonObject{{QStringLiteral("prefix"), names->prefix},
                                                          {QStringLiteral("suffixStyle"), names->suffixStyle},
                                                          {QStringLiteral("formatIndex"), names->formatIndex}});
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool writeClusterBatch(const ClusterBatch& batch, QString* error)
{
    // The path comes from the record itself, so outputFolder must be filled in before the call.
    return writeFileAtomically(joinPathComponent(batch.outputFolder, kClusterBatchFileName), clusterBatchBytes(batch),
                               error, true);
}

ReadClusterBatch readClusterBatch(const QString& folder)
{
    // Every failure ends with error set, and batch may by then be empty or half filled, so callers
    // have to look at error first.
    ReadClusterBatch read;
    const QString path = joinPathComponent(folder, kClusterBatchFileName);
    if (!QFileInfo::exists(path)) {
        read.error =
            QStringLiteral("There is no cluster batch in %1 (no %2 there).").arg(folder, kClusterBatchFileName);
        return read;
    }
    // A record is a few hundred bytes per chunk; anything far larger is not one.
    constexpr qint64 kLargestRecord = qint64(64) << 20;
    // The limit, 64 << 20, is 67,108,864 bytes or 64 MiB.
    const RegularFileBytes bytes = readRegularFile(path, kLargestRecord, QStringLiteral("a cluster batch record"));
    if (bytes.error) {
        read.error = *bytes.error + u'.';
        return read;
    }
    // Text that is not JSON gives an empty object, which has no format and so fails the test below
    // like any foreign file.
    const QJsonObject root = QJsonDocument::fromJson(bytes.bytes).object();
    if (root.value(QStringLiteral("format")) != kRecordFormat || root.value(QStringLiteral("version")) != 1) {
        read.error = QStringLiteral("%1 is not a kvbatch cluster batch record.").arg(path);
        return read;
    }
    ClusterBatch& batch = read.batch;
    batch.scheduler = root.value(QStringLiteral("scheduler")).toString();
    batch.tool = root.value(QStringLiteral("tool")).toString();
    // The folder it was found in, wherever the record says it was written.
    batch.outputFolder = folder;
    // The values in brackets stand in for a missing key: cleanup and the log file count as on, the
    // manifest as off.
    batch.cleanup = root.value(QStringLiteral("cleanup")).toBool(true);
    batch.logFile = root.value(QStringLiteral("logFile")).toBool(true);
    batch.manifest = root.value(QStringLiteral("manifest")).toBool(false);
    // A missing key gives an empty object and leaves the names unset; clusterImageNaming then
    // returns nothing.
    if (const QJsonObject names = root.value(QStringLiteral("images")).toObject(); !names.isEmpty()) {
        batch.imageNames = ClusterImageNames{names.value(QStringLiteral("prefix")).toString(),
                                             names.value(QStringLiteral("suffixStyle")).toInt(),
                                             names.value(QStringLiteral("formatIndex")).toInt()};
    }
    if (const QJsonObject writer = root.value(QStringLiteral("taskWriter")).toObject(); !writer.isEmpty()) {
        batch.taskWriter = TaskWriter{writer.value(QStringLiteral("program")).toString(),
                                      writer.value(QStringLiteral("version")).toString()};
    }
    const QJsonObject settings = root.value(QStringLiteral("settings")).toObject();
    // Any name other than this computer's is read as Slurm, even an empty one.
    batch.settings.renderOn = batch.scheduler == kThisComputer ? RenderOn::ThisComputer : RenderOn::Slurm;
    batch.settings.partition = settings.value(QStringLiteral("partition")).toString();
    // A missing or non-integer number falls back to the one given here: one frame per task, one
    // CPU and one job, and 0 for maxRunning.
    batch.settings.framesPerTask = settings.value(QStringLiteral("framesPerTask")).toInt(1);
    batch.settings.maxRunning = settings.value(QStringLiteral("maxRunning")).toInt(0);
    batch.settings.timeLimit = settings.value(QStringLiteral("timeLimit")).toString();
    batch.settings.cpusPerTask = settings.value(QStringLiteral("cpusPerTask")).toInt(1);
    batch.settings.memory = settings.value(QStringLiteral("memory")).toString();
    batch.settings.account = settings.value(QStringLiteral("account")).toString();
    batch.settings.qos = settings.value(QStringLiteral("qos")).toString();
    batch.settings.extraArguments = settings.value(QStringLiteral("extraArguments")).toString();
    batch.settings.jobs = settings.value(QStringLiteral("jobs")).toInt(1);
    const QJsonArray chunks = root.value(QStringLiteral("chunks")).toArray();
    for (const QJsonValue& value : chunks) {
        const QJsonObject object = value.toObject();
        ClusterChunk chunk;
        // The fallbacks are values the test below refuses. A chunk without its firstFrame reads as
        // -1, and the whole record is reported as damaged, not just that chunk.
        chunk.chunk = object.value(QStringLiteral("chunk")).toInt(-1);
        chunk.firstFrame = object.value(QStringLiteral("firstFrame")).toInt(-1);
        chunk.frameCount = object.value(QStringLiteral("frameCount")).toInt(0);
        chunk.jobId = object.value(QStringLiteral("job")).toString();
        if (chunk.chunk < 0 || chunk.firstFrame < 0 || chunk.frameCount < 1 || chunk.jobId.isEmpty()) {
            read.error = QStringLiteral("%1 is damaged: a chunk without its frames or job.").arg(path);
            return read;
        }
        batch.chunks.push_back(chunk);
    }
    // A record with no chunks is refused too, so a read without an error has at least one.
    if (batch.chunks.empty())
        read.error = QStringLiteral("%1 is damaged: it lists no chunks.").arg(path);
    return read;
}

namespace {

// A task of a batch written on the nodes: kvbatch-cli writes the chunk's
// files, runs the tool on them and removes them; the script only checks
// that the folder and the program are there, and keeps the status.
QByteArray taskWriterScript(const ClusterBatch& batch, const QString& indexVariable)
{
    // Needs a batch with a task writer; jobScriptBytes, its caller, tests for that first.
    const TaskWriter& writer = *batch.taskWriter;
    // With 3 in the index variable the task renders chunk 3 and leaves its code in
    // kvbatch_task-3.status. An unreadable folder exits with 66 before there is a status file,
    // while a program that cannot run has its 69 written into one. The status goes to a .tmp name
    // and is then moved, so a reader never finds it half written. --start is the first listed
    // chunk's first frame, the same for each task. All values go in through one arg call, so a
    // percent sign and digit in a path are not filled in again.
    const QString script =
        QStringLiteral(
            "#!/bin/sh\n"
            "# kvbatch: one chunk of the batch per array task, its run files written by the task.\n"
            "folder=%1\n"
            "cli=%2\n"
            "chunk=\"$%3\"\n"
            "status=\"$folder/kvbatch_task-$chunk.status\"\n"
            "if [ ! -r \"$folder/%4\" ]; then\n"
            "  echo \"kvbatch: cannot read $folder/%4 on $(hostname): the output folder must be on a file system "
            "the compute nodes share\"\n"
            "  exit 66\n"
            "fi\n"
            "if [ -x \"$cli\" ]; then\n"
            "  \"$cli\" render-chunk \"$folder\" \"$chunk\" --start %6 --submitted-by %7 2>&1\n"
            "  code=$?\n"
            "else\n"
            "  echo \"kvbatch: cannot run $cli on $(hostname): kvbatch-cli must be on a file system the compute "
            "nodes share, or installed at that path in version %5\"\n"
            "  code=69\n"
            "fi\n"
            "echo \"$code\" > \"$status.tmp\" && mv -f \"$status.tmp\" \"$status\"\n"
            "exit \"$code\"\n")
            .arg(shellQuoted(batch.outputFolder), shellQuoted(writer.program), indexVariable, kTaskSetupName,
                 writer.version, QString::number(batch.chunks.empty() ? 0 : batch.chunks.front().firstFrame),
                 shellQuoted(writer.version));
    return script.toUtf8();
}

}  // namespace

// The array index is the chunk number: an index of 3 makes the script run the tool on
// controlfile-3.xml. The script keeps $? in code straight away, because the next command would
// overwrite it, then stores it in the status file and also exits with it, so the scheduler sees
// the same result. If the control file cannot be read, the script exits with 66 and writes no
// status.
QByteArray jobScriptBytes(const ClusterBatch& batch, const QString& indexVariable)
{
    if (batch.taskWriter)
        return taskWriterScript(batch, indexVariable);
    // Every path single-quoted: the folder may hold spaces, quotes or dollars.
    const QString script = QStringLiteral(
                               "#!/bin/sh\n"
                               "# kvbatch: one chunk of the batch per array task.\n"
                               "folder=%1\n"
                               "tool=%2\n"
                               "chunk=\"$%3\"\n"
                               "control=\"$folder/controlfile-$chunk.xml\"\n"
                               "status=\"$folder/kvbatch_task-$chunk.status\"\n"
                               "if [ ! -r \"$control\" ]; then\n"
                               "  echo \"kvbatch: cannot read $control on $(hostname): the output folder must be on a "
                               "file system the compute nodes share\"\n"
                               "  exit 66\n"
                               "fi\n"
                               "NSUnbufferedIO=YES \"$tool\" \"$control\" 2>&1\n"
                               "code=$?\n"
                               "echo \"$code\" > \"$status.tmp\" && mv -f \"$status.tmp\" \"$status\"\n"
                               "exit \"$code\"\n")
                               .arg(shellQuoted(batch.outputFolder), shellQuoted(batch.tool), indexVariable);
    return script.toUtf8();
}

// The job ids are left empty, as nothing has been submitted yet. They have to be filled in before
// the record is written, or readClusterBatch will call it damaged. taskWriter is not set here
// either; without it the job script expects the control files to be in the folder.
ClusterBatch clusterBatchFor(const BatchSetup& setup, const BatchFiles& files)
{
    ClusterBatch batch;
    // If the choice has no scheduler, the name is left as it was; thisComputerBatch sets its own
    // afterwards.
    if (const std::unique_ptr<Scheduler> scheduler = schedulerFor(setup.cluster.renderOn))
        batch.scheduler = scheduler->name();
    // Absolute: the task runs it from wherever the node starts it.
    batch.tool = QFileInfo(setup.toolPath.value_or(QString())).absoluteFilePath();
    batch.outputFolder = setup.outputFolder.value_or(QString());
    batch.cleanup = setup.cleanup;
    batch.logFile = setup.logFile;
    batch.imageNames = ClusterImageNames{setup.prefix, setup.suffixStyle, setup.format.formatIndex};
    // The record only notes whether the batch has a manifest, not its path.
    batch.manifest = !files.manifestFile.isEmpty();
    batch.settings = setup.cluster;
    for (const BatchChunk& chunk : batchChunks(files, framesPerChunkFor(setup, WriteOptions{})))
        batch.chunks.push_back(ClusterChunk{chunk, QString()});
    return batch;
}

// The setup gives the folder, image names and settings, while the tool, the number at once and the
// chunks come from the job, that is, from what was really run.
ClusterBatch thisComputerBatch(const BatchSetup& setup, const BatchFiles& files, const RenderJob& job)
{
    ClusterBatch batch = clusterBatchFor(setup, files);
    batch.scheduler = kThisComputer;
    batch.tool = job.tool;
    batch.settings.jobs = job.atOnce;
    // The chunks as they ran: a record has no job of its own for them.
    batch.chunks.clear();
    for (const RenderChunk& chunk : job.chunks)
        batch.chunks.push_back(ClusterChunk{chunk.chunk, kThisComputer});
    return batch;
}

// Rebuilds the whole job from the record, with no setup needed: the control file paths follow from
// the folder and the chunk numbers. retryChunks then makes the retry out of that full job.
RenderJob thisComputerRetry(const ClusterBatch& batch)
{
    RenderJob job;
    job.tool = batch.tool;
    job.outputFolder = batch.outputFolder;
    job.cleanup = batch.cleanup;
    job.logFile = batch.logFile;
    job.atOnce = batch.settings.jobs;
    for (const ClusterChunk& chunk : batch.chunks) {
        job.chunks.push_back(
            RenderChunk{chunk, joinPathComponent(batch.outputFolder, chunkControlFileName(chunk.chunk))});
        job.filesToRemove << chunkFiles(batch.outputFolder, chunk);
    }
    // The record is listed for removal with the chunks' own files, since it describes the same
    // run.
    job.filesToRemove << joinPathComponent(batch.outputFolder, kClusterBatchFileName);
    return retryChunks(job);
}

void forgetThisComputerBatch(const QString& folder)
{
    // A record that is missing, damaged or from a scheduler is left alone: only one that reads
    // without an error and names this computer is removed.
    const ReadClusterBatch read = readClusterBatch(folder);
    if (!read.error && read.batch.scheduler == kThisComputer)
        QFile::remove(joinPathComponent(folder, kClusterBatchFileName));
}

// A chunk with firstFrame 10 and frameCount 3 adds 10, 11 and 12. The frames follow the order of
// the chunks in the record and are not sorted.
std::vector<int32_t> clusterFrames(const ClusterBatch& batch)
{
    std::vector<int32_t> frames;
    for (const ClusterChunk& chunk : batch.chunks) {
        for (int32_t frame = chunk.firstFrame; frame < chunk.firstFrame + chunk.frameCount; ++frame)
            frames.push_back(frame);
    }
    return frames;
}

std::optional<ClusterImageNaming> clusterImageNaming(const ClusterBatch& batch)
{
    if (!batch.imageNames)
        return std::nullopt;
    // Only the fields that the record holds are set; the rest of the naming keeps its defaults.
    // onlyFrames limits it to the frames of this batch's chunks.
    ClusterImageNaming images;
    images.naming.outputFolder = batch.outputFolder;
    images.naming.prefix = batch.imageNames->prefix;
    images.naming.suffixStyle = batch.imageNames->suffixStyle;
    images.naming.format.formatIndex = batch.imageNames->formatIndex;
    images.frames.onlyFrames = clusterFrames(batch);
    return images;
}

// The filter copy is written before the setup, and the setup is the file the task script looks
// for, so a task that finds it also has its filter. error is written to without a test and must
// point to a string.
bool writeTaskSetup(const BatchSetup& before, QString* error)
{
    const QString folder = before.outputFolder.value_or(QString());
    const QString copy = joinPathComponent(folder, kTaskFilterName);
    const QString setupPath = joinPathComponent(folder, kTaskSetupName);
    // Whatever stopped it, no task starts from a half of them.
    const auto failed = [&] {
        // Removes both files whichever step failed, also any left by an earlier call. It returns
        // false so that callers can return its result directly.
        QFile::remove(copy);
        QFile::remove(setupPath);
        return false;
    };
    const QString filterPath = before.filterPath.value_or(QString());
    // The limit, 1 << 30, is 1,073,741,824 bytes or 1 GiB.
    const RegularFileBytes filter = readRegularFile(filterPath, qint64(1) << 30, QStringLiteral("a filter"));
    if (filter.error) {
        *error = *filter.error;
        return failed();
    }
    // The bytes the batch was drawn from, not whatever the file holds now.
    if (contentHash(filter.bytes) != before.filterHash) {
        *error = QStringLiteral("The filter %1 has changed since the batch was written.").arg(filterPath);
        return failed();
    }
    // Writes the very bytes that were hashed above. Copying the file anew could pick up a change
    // made after the check.
    if (!writeFileAtomically(copy, filter.bytes, error))
        return failed();
    // Works on a copy, so the caller's setup keeps its own filter path; the written one points to
    // the filter beside it, and later edits to the original do not reach the tasks.
    BatchSetup setup = before;
    setup.filterPath = copy;
    // As the job script names it: the task runs it from wherever the node starts it.
    setup.toolPath = QFileInfo(before.toolPath.value_or(QString())).absoluteFilePath();
    // failed() runs only when the write did not succeed, and its false becomes the result.
    return writeFileAtomically(setupPath, setupFileBytes(setup, folder), error) || failed();
}
