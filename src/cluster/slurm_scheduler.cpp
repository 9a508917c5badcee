/*
 * Builds the sbatch, squeue and scancel argument lists and turns exit codes and printed text into
 * ids, task states or messages. The class keeps no state, so the builders and parsers work the
 * same whether the base class blocks on a command or a caller runs it in the background. Only
 * check runs commands itself: it goes from programs on PATH to the controller, the partition and a
 * test submission, and stops at the first refusal. That test uses submitCommand too, so it tries
 * the same options as the real submission.
 */
#include "cluster/slurm_scheduler.h"

#include "cluster/cluster_files.h"
#include "cluster/shell_words.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <algorithm>

namespace {

// sbatch expands %a, %j and the like in --output; a folder with a percent
// sign of its own must keep it.
QString escapedPercent(QString path)
{
    return path.replace(u'%', QStringLiteral("%%"));
}

Problem errorProblem(const QString& message, const QString& detail = QString())
{
    return Problem{QStringLiteral("Error:"), message, detail};
}

// What Slurm says when it has nothing to go by: no slurm.conf (nor one it
// can read), and none to be found through DNS either.
bool saysNotConfigured(const QString& errorOutput)
{
    static const char* const signs[] = {"Could not establish a configuration source", "DNS SRV lookup failed",
                                        "Unable to process configuration file"};
    return std::any_of(std::begin(signs), std::end(signs),
                       [&errorOutput](const char* sign) { return errorOutput.contains(QLatin1String(sign)); });
}

Problem noCluster(const QString& detail)
{
    return errorProblem(QStringLiteral("No Slurm cluster is set up on this computer"), detail);
}

// Why `result` says no, or nothing when it ran and said yes: `prefix`, then
// the reason the command did not answer, or `refusal` and the first line of
// what it said on standard error (all of which goes into the detail).
std::optional<Problem> refusalIn(const CommandResult& result, const QString& prefix, const QString& refusal = QString())
{
    // This has to come before the exit code: a command that never ran or timed out keeps the
    // default exitCode of 0 and would otherwise pass as a yes.
    if (result.error)
        return errorProblem(prefix + *result.error);
    if (result.exitCode == 0)
        return std::nullopt;
    // A missing configuration replaces the caller's prefix, since the cause is then the same
    // whichever command ran into it.
    if (saysNotConfigured(result.errorOutput))
        return noCluster(result.errorOutput);
    const QString said = result.errorOutput.isEmpty() ? QStringLiteral("exit status %1").arg(result.exitCode)
                                                      : result.errorOutput.section(u'\n', 0, 0).trimmed();
    return errorProblem(prefix + refusal + said, result.errorOutput);
}

std::optional<int64_t> maxArraySizeIn(const QString& config)
{
    // The multiline option lets ^ match at each line start within the whole config dump.
    // "MaxArraySize = 1001" gives 1001; with no such line the result is empty and check applies no
    // array limit.
    static const QRegularExpression line(QStringLiteral("^MaxArraySize\\s*=\\s*([0-9]+)"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(config);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLongLong();
}

}  // namespace

QString slurmArrayRanges(const std::vector<int32_t>& tasks, int32_t maxRunning)
{
    QStringList runs;
    // Each pass takes the longest run of consecutive indices from i to j. For 1,4,5,6 the first
    // pass gives "1" and the second "4-6", joined as "1,4-6". Indices out of order would still be
    // listed, but not merged into ranges.
    for (size_t i = 0; i < tasks.size();) {
        size_t j = i;
        while (j + 1 < tasks.size() && tasks[j + 1] == tasks[j] + 1)
            ++j;
        runs << (i == j ? QString::number(tasks[i]) : QStringLiteral("%1-%2").arg(tasks[i]).arg(tasks[j]));
        i = j + 1;
    }
    QString ranges = runs.join(u',');
    // In "%%1" only %1 is a placeholder, so the first percent sign stays: a limit of 2 appends
    // "%2". Zero or less appends nothing, which leaves the number of running tasks unlimited.
    if (maxRunning > 0)
        ranges += QStringLiteral("%%1").arg(maxRunning);
    return ranges;
}

SchedulerCommand SlurmScheduler::submitCommand(const ArraySubmission& submission) const
{
    SchedulerCommand command;
    command.program = QStringLiteral("sbatch");
    const ClusterSettings& settings = submission.settings;
    const SplitWords extra = splitShellWords(settings.extraArguments);
    // Returning with the error set keeps the command from being run, as runSchedulerCommand checks
    // it first.
    if (extra.error) {
        command.error = QStringLiteral("The extra sbatch arguments cannot be read: %1.").arg(*extra.error);
        return command;
    }
    QStringList& arguments = command.arguments;
    // Only the folder is escaped. The %a in the log name must reach sbatch as it is, because
    // sbatch replaces it with each task's index.
    arguments = QStringList{
        QStringLiteral("--parsable"),
        QStringLiteral("--array=") + slurmArrayRanges(submission.tasks, settings.maxRunning),
        QStringLiteral("--job-name=") + submission.jobName,
        QStringLiteral("--output=") + escapedPercent(submission.outputFolder) + u'/'
            + taskLogName(QStringLiteral("%a")),
    };
    const std::pair<const char*, const QString*> options[] = {
        {"--partition=", &settings.partition}, {"--time=", &settings.timeLimit}, {"--mem=", &settings.memory},
        {"--account=", &settings.account},     {"--qos=", &settings.qos},
    };
    // An empty setting is left out rather than passed as an empty value, so the cluster's own
    // default applies. Option and value form one argument, and as no shell is involved, spaces in
    // a value need no quoting.
    for (const auto& [option, value] : options) {
        if (!value->isEmpty())
            arguments << QLatin1String(option) + *value;
    }
    arguments << QStringLiteral("--cpus-per-task=%1").arg(settings.cpusPerTask);
    // The script has to be last: sbatch hands whatever follows it to the script as arguments, so
    // extra words placed after it would not act as options.
    arguments << extra.words << submission.jobScript;
    return command;
}

Submitted SlurmScheduler::submittedBy(const CommandResult& result) const
{
    Submitted submitted;
    if (result.error) {
        submitted.error = *result.error;
        return submitted;
    }
    if (result.exitCode != 0) {
        submitted.error = result.errorOutput.isEmpty()
                              ? QStringLiteral("sbatch refused the job (status %1)").arg(result.exitCode)
                              : QStringLiteral("sbatch refused the job: ")
                                    + result.errorOutput.section(u'\n', 0, 0).trimmed();
        submitted.detail = result.errorOutput;
        return submitted;
    }
    // "<id>" or "<id>;<cluster>".
    const QString id = result.output.trimmed().section(u';', 0, 0);
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    // Only digits are accepted, because this id is later handed to squeue and scancel.
    // "4711;alpha" gives 4711, while empty output is reported as an error.
    if (!number.match(id).hasMatch()) {
        submitted.error = QStringLiteral("sbatch said no job id: '%1'").arg(result.output.trimmed());
        return submitted;
    }
    submitted.jobId = id;
    return submitted;
}

SchedulerCommand SlurmScheduler::listCommand(const QString& jobId) const
{
    // listingIn depends on this format: -h drops the header, -r asks for one line per array task,
    // and "%i %T" puts the id and the long state name on either side of one space. Change both
    // together.
    return SchedulerCommand{QStringLiteral("squeue"),
                            {QStringLiteral("-h"), QStringLiteral("-r"), QStringLiteral("-j"), jobId,
                             QStringLiteral("-o"), QStringLiteral("%i %T")},
                            std::nullopt};
}

QueueListing SlurmScheduler::listingIn(const CommandResult& result) const
{
    QueueListing listing;
    if (result.error) {
        listing.error = *result.error;
        return listing;
    }
    // An empty listing without an error means the job is over, and clusterJobListed then answers
    // false. Other failures set the error, which makes it answer true.
    if (result.exitCode != 0) {
        // A job whose tasks have all ended is forgotten after a while
        // (MinJobAge); then squeue knows the id no more.
        if (result.errorOutput.contains(QLatin1String("Invalid job id")))
            return listing;
        listing.error = result.errorOutput.isEmpty()
                            ? QStringLiteral("squeue failed with status %1").arg(result.exitCode)
                            : result.errorOutput;
        return listing;
    }
    const QStringList lines = result.output.split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        // "12_3 RUNNING"; a pending range not yet split is "12_[4-7%2] PENDING".
        const QString id = line.section(u' ', 0, 0);
        const QString state = line.section(u' ', 1, 1);
        const QString index = id.section(u'_', 1);
        // Any state other than PENDING counts as running, so a task that is, say, COMPLETING is
        // still taken to be busy.
        const QueuedState queued = state == QLatin1String("PENDING") ? QueuedState::Pending : QueuedState::Running;
        if (index.startsWith(u'[')) {
            // "[1,4-7%2]" loses its brackets and the limit to become "1,4-7", which the loop below
            // enters as tasks 1, 4, 5, 6 and 7.
            QString inner = index.mid(1).section(u']', 0, 0).section(u'%', 0, 0);
            for (const QString& run : inner.split(u',', Qt::SkipEmptyParts)) {
                const int32_t first = run.section(u'-', 0, 0).toInt();
                const int32_t last = run.contains(u'-') ? run.section(u'-', 1, 1).toInt() : first;
                // The second condition caps one run at a million entries, so a garbled range
                // cannot fill the map without end.
                for (int32_t k = first; k <= last && k - first < 1000000; ++k)
                    listing.tasks[k] = queued;
            }
        } else {
            // A line without an array index leaves this text empty. toInt then returns 0, and
            // without the ok flag a task 0 would be listed that squeue never named.
            bool ok = false;
            const int32_t k = index.toInt(&ok);
            if (ok)
                listing.tasks[k] = queued;
        }
    }
    return listing;
}

SchedulerCommand SlurmScheduler::cancelCommand(const QString& jobId) const
{
    // The bare job id covers the whole array, pending and running tasks alike.
    return SchedulerCommand{QStringLiteral("scancel"), {jobId}, std::nullopt};
}

std::optional<QString> SlurmScheduler::cancelErrorIn(const CommandResult& result) const
{
    if (result.error)
        return *result.error;
    if (result.exitCode != 0)
        return result.errorOutput.isEmpty() ? QStringLiteral("scancel failed with status %1").arg(result.exitCode)
                                            : result.errorOutput;
    return std::nullopt;
}

std::optional<Problem> SlurmScheduler::check(const ArraySubmission& submission, int32_t frames) const
{
    // All three are required up front, even sinfo, which is run only when a partition is set.
    for (const char* program : {"scontrol", "sinfo", "sbatch"}) {
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
            return noCluster(QStringLiteral("%1 is not installed or not on PATH").arg(QLatin1String(program)));
    }
    // Slurm waits a minute for a SLURM_CONF that is not there, in case its
    // file system is still being mounted, before it says so.
    if (const QString conf = qEnvironmentVariable("SLURM_CONF"); !conf.isEmpty() && !QFileInfo::exists(conf))
        return noCluster(QStringLiteral("SLURM_CONF names %1, which does not exist").arg(conf));

    // Asked first because the later questions need a controller that answers; the same output also
    // supplies the array limit.
    const CommandResult config = runSchedulerCommand(
        SchedulerCommand{QStringLiteral("scontrol"), {QStringLiteral("show"), QStringLiteral("config")}, std::nullopt});
    if (std::optional<Problem> refused = refusalIn(config, QStringLiteral("The Slurm controller does not answer: ")))
        return refused;
    const std::optional<int64_t> maxArraySize = maxArraySizeIn(config.output);

    const QString& partition = submission.settings.partition;
    if (!partition.isEmpty()) {
        const CommandResult listed = runSchedulerCommand(SchedulerCommand{
            QStringLiteral("sinfo"), {QStringLiteral("-h"), QStringLiteral("-p"), partition}, std::nullopt});
        if (std::optional<Problem> refused = refusalIn(listed,
                                                       QStringLiteral("The cluster's partitions cannot be listed: ")))
            return refused;
        // sinfo succeeds and prints nothing for a partition it does not know, so the empty output
        // is the sign. This relies on -h, since a header line would make the output non-empty.
        if (listed.output.trimmed().isEmpty())
            return errorProblem(QStringLiteral("The cluster has no partition \"%1\".").arg(partition));
    }

    // sbatch reads the script even when it only tests the job.
    QTemporaryFile script(QDir(QDir::tempPath()).filePath(QStringLiteral("kvbatch-check-XXXXXX.sh")));
    // The flush matters because sbatch opens the file by name and would not see text still in the
    // buffer. The file is removed when `script` goes out of scope, so it must outlive the sbatch
    // call below.
    if (!script.open() || script.write("#!/bin/sh\ntrue\n") < 0 || !script.flush())
        return errorProblem(
            QStringLiteral("Could not write a job script to check the batch with: %1").arg(script.errorString()));
    // A copy, because the full task list of `submission` is still needed for the count at the end.
    ArraySubmission trial = submission;
    trial.jobScript = script.fileName();
    // An array beyond MaxArraySize is said below, with the chunk that fits;
    // sbatch is asked about the rest of the job.
    const bool arrayLimited = maxArraySize && *maxArraySize > 0;
    // MaxArraySize is one above the highest index allowed: with 1001, index 1000 stays and 1001 is
    // dropped.
    if (arrayLimited)
        std::erase_if(trial.tasks, [&maxArraySize](int32_t task) { return task >= *maxArraySize; });
    SchedulerCommand command = submitCommand(trial);
    if (command.error)
        return errorProblem(*command.error);
    // It goes to the front because the script is the last argument. Appended, it would be passed
    // to the script, and sbatch would submit a real job.
    command.arguments.prepend(QStringLiteral("--test-only"));
    if (std::optional<Problem> refused = refusalIn(runSchedulerCommand(command),
                                                   QStringLiteral("The batch cannot go to the cluster: "),
                                                   QStringLiteral("sbatch refused the job: ")))
        return refused;

    // The limit applies to the highest index, not to how many tasks there are: 0, 5 and 1200 need
    // 1201. back() is the highest because the indices increase, and widening before the addition
    // avoids overflow.
    const int64_t tasks = submission.tasks.empty() ? 0 : int64_t(submission.tasks.back()) + 1;
    if (arrayLimited && tasks > *maxArraySize) {
        // Division rounded up, so that the chunks fit the limit: 2500 frames with a limit of 1001
        // give 3500 / 1001 = 3 frames per chunk, which makes 834 tasks.
        const int64_t chunk = (int64_t(frames) + *maxArraySize - 1) / *maxArraySize;
        return errorProblem(QStringLiteral("The batch needs %1 array tasks, but this cluster takes at most %2 "
                                           "(MaxArraySize); a chunk of %3 frames would fit it (--chunk %3).")
                                .arg(tasks)
                                .arg(*maxArraySize)
                                .arg(chunk));
    }
    return std::nullopt;
}
