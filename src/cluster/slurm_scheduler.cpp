/*
 * Translates between the batch's cluster jobs and Slurm's command line tools. Each command method
 * only builds a program name and argument list; the matching reader then interprets the exit code
 * and output of that command once it has been run elsewhere. The job id taken from the submit
 * answer is what the list and cancel commands are given. No state is kept between calls. The
 * readers check for a command error first, then the exit status, and only then trust the output.
 */
#include "cluster/slurm_scheduler.h"

#include "cluster/cluster_files.h"
#include "cluster/shell_words.h"

#include <QRegularExpression>

namespace {

// sbatch expands %a, %j and the like in --output; a folder with a percent
// sign of its own must keep it.
QString escapedPercent(QString path)
{
    return path.replace(u'%', QStringLiteral("%%"));
}

} // namespace

// Expects the indices in ascending order, since only a direct successor extends a run. For 1,4,5,6
// the first run stops at once and gives "1", the second reaches from 4 to 6 and gives "4-6". With
// a limit of 2 the result is "1,4-6%2". A repeated index starts a run of its own.
QString slurmArrayRanges(const std::vector<int32_t>& tasks, int32_t maxRunning)
{
    QStringList runs;
    for (size_t i = 0; i < tasks.size();) {
        size_t j = i;
        while (j + 1 < tasks.size() && tasks[j + 1] == tasks[j] + 1)
            ++j;
        runs << (i == j ? QString::number(tasks[i]) : QStringLiteral("%1-%2").arg(tasks[i]).arg(tasks[j]));
        i = j + 1;
    }
    QString ranges = runs.join(u',');
    if (maxRunning > 0)
        ranges += QStringLiteral("%%1").arg(maxRunning);
    return ranges;
}

SchedulerCommand SlurmScheduler::submitCommand(const ArraySubmission& submission) const
{
    SchedulerCommand command;
    command.program = QStringLiteral("sbatch");
    const ClusterSettings& settings = submission.settings;
    // Split before anything else is built, so an unclosed quote leaves the argument list empty and
    // only the error set.
    const SplitWords extra = splitShellWords(settings.extraArguments);
    if (extra.error) {
        command.error = QStringLiteral("The extra sbatch arguments cannot be read: %1.").arg(*extra.error);
        return command;
    }
    QStringList& arguments = command.arguments;
    // The folder's percent signs are doubled but the %a in the log name is not, because sbatch
    // must replace that one with the task index. --parsable reduces the answer to the id form that
    // submittedBy reads.
    arguments = QStringList{
        QStringLiteral("--parsable"),
        QStringLiteral("--array=") + slurmArrayRanges(submission.tasks, settings.maxRunning),
        QStringLiteral("--job-name=") + submission.jobName,
        QStringLiteral("--output=") + escapedPercent(submission.outputFolder) + u'/' + taskLogName(QStringLiteral("%a")),
    };
    const std::pair<const char*, const QString*> options[] = {
        {"--partition=", &settings.partition}, {"--time=", &settings.timeLimit}, {"--mem=", &settings.memory},
        {"--account=", &settings.account},     {"--qos=", &settings.qos},
    };
    // An empty setting is left out altogether, so the cluster's own default applies rather than an
    // empty value.
    for (const auto& [option, value] : options) {
        if (!value->isEmpty())
            arguments << QLatin1String(option) + *value;
    }
    arguments << QStringLiteral("--cpus-per-task=%1").arg(settings.cpusPerTask);
    // The script goes last: sbatch would hand whatever follows it to the script as arguments
    // instead of reading it as options.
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
                              : result.errorOutput;
        return submitted;
    }
    // "<id>" or "<id>;<cluster>".
    const QString id = result.output.trimmed().section(u';', 0, 0);
    // Only digits pass, so a message printed with exit status 0 is not taken for a job id and
    // later handed to squeue or scancel.
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    if (!number.match(id).hasMatch()) {
        submitted.error = QStringLiteral("sbatch said no job id: '%1'").arg(result.output.trimmed());
        return submitted;
    }
    submitted.jobId = id;
    return submitted;
}

SchedulerCommand SlurmScheduler::listCommand(const QString& jobId) const
{
    // -h drops the header line and -r asks for one line per array task; the format puts the id and
    // state in the two space-separated fields that listingIn takes apart.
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
    if (result.exitCode != 0) {
        // A job whose tasks have all ended is forgotten after a while
        // (MinJobAge); then squeue knows the id no more.
        if (result.errorOutput.contains(QLatin1String("Invalid job id")))
            return listing;
        listing.error = result.errorOutput.isEmpty() ? QStringLiteral("squeue failed with status %1").arg(result.exitCode)
                                                     : result.errorOutput;
        return listing;
    }
    const QStringList lines = result.output.split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        // "12_3 RUNNING"; a pending range not yet split is "12_[4-7%2] PENDING".
        const QString id = line.section(u' ', 0, 0);
        const QString state = line.section(u' ', 1, 1);
        // Everything after the first underscore. An id without one leaves this empty, which fails
        // the number conversion below, so the line is skipped.
        const QString index = id.section(u'_', 1);
        // Every state other than PENDING counts as running, COMPLETING for example, since the task
        // is still in the queue.
        const QueuedState queued = state == QLatin1String("PENDING") ? QueuedState::Pending : QueuedState::Running;
        if (index.startsWith(u'[')) {
            // Strips the bracket, then the limit: "[4-7%2]" becomes "4-7%2]", "4-7%2" and finally
            // "4-7". Several runs may remain, separated by commas.
            QString inner = index.mid(1).section(u']', 0, 0).section(u'%', 0, 0);
            for (const QString& run : inner.split(u',', Qt::SkipEmptyParts)) {
                const int32_t first = run.section(u'-', 0, 0).toInt();
                const int32_t last = run.contains(u'-') ? run.section(u'-', 1, 1).toInt() : first;
                // At most a million tasks are entered per run, so a garbled range cannot fill the
                // memory.
                for (int32_t k = first; k <= last && k - first < 1000000; ++k)
                    listing.tasks[k] = queued;
            }
        } else {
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
