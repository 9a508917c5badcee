#include "cli/command_line.h"

#include "cli/cli_messages.h"
#include "cli/exit_status.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <utility>
#include <cstdio>

namespace {

const char* const kExitStatuses =
    "Exit status:\n"
    "  0  success\n"
    "  2  bad usage\n"
    "  3  bad setup: unreadable or invalid, its filter missing, not loadable or\n"
    "     changed, or no render tool, output folder or filter chosen\n"
    "  4  files could not be written\n"
    "  5  the render tool failed, or could not be started\n"
    "  6  aborted (Ctrl+C or SIGTERM)\n"
    "  7  the cluster job was left running (kvbatch-cli attach DIR follows it)\n";

const char* const kProgramHelp =
    "Usage: kvbatch-cli COMMAND [options]\n"
    "       kvbatch-cli --help | --version\n"
    "\n"
    "Makes kvbatch's batches from setup files (.kvbatch, saved by kvbatch's\n"
    "File > Save Setup) without a display.\n"
    "\n"
    "Commands:\n"
    "  run SETUP                   write the batch, run the render tool on it,\n"
    "                              clean up and keep the log, as kvbatch's Start does\n"
    "  write SETUP                 write the run files, the control file and the\n"
    "                              manifest, and stop\n"
    "  rerender MANIFEST FRAME...  render chosen frames of an earlier batch again,\n"
    "                              with exactly the values they had\n"
    "  attach DIR                  follow a cluster batch left running in DIR\n"
    "  retry DIR                   resubmit the failed chunks of the cluster batch\n"
    "                              in DIR and follow it\n"
    "\n"
    "Options:\n"
    "  -h, --help     this help; 'kvbatch-cli COMMAND --help' for a command's own\n"
    "  -v, --version  the version\n"
    "\n";

const char* const kRunHelp =
    "Usage: kvbatch-cli run SETUP [options]\n"
    "\n"
    "Writes the batch of the setup file SETUP into its output folder, runs the\n"
    "render tool on the control file and shows its progress on standard error;\n"
    "then, as the setup's after-the-run choices say, removes the run files and\n"
    "the control file and keeps the tool's output as kvbr_logfile.txt.\n"
    "Ctrl+C or SIGTERM asks the tool to stop and kills it 3 seconds later (a\n"
    "second Ctrl+C kills it at once); the files are cleaned up as after a run.\n"
    "\n"
    "Options:\n"
    "  --frames N              N frames instead of the setup's frame count: from 1\n"
    "                          to the limit of the setup's file name suffix (999\n"
    "                          for -1, 9999 for -0001, 25 for -a)\n"
    "  --start K               write and render only frames K to N-1 (counted from\n"
    "                          0); they get the values the whole batch gives them\n"
    "  --out DIR               the output folder instead of the setup's\n"
    "  --seed S                start the random generator from seed S (0 to\n"
    "                          4294967295); without it the setup's fixed seed,\n"
    "                          or else the current time\n"
    "  --tool PATH             the render tool instead of the setup's\n"
    "  --save-state            store the running values the batch leaves (Sweep\n"
    "                          and Toggle rows) back into SETUP, so the next batch\n"
    "                          goes on from them; without it SETUP is never changed\n"
    "  --allow-changed-filter  write the batch even when the filter file has\n"
    "                          changed since the setup was saved\n"
    "  --replace               when the output folder holds images, a manifest or a\n"
    "                          log of the names this batch writes, remove them first\n"
    "  --new-folder            write the batch into a new folder inside the output\n"
    "                          folder instead (batch-002, batch-003, ...); without\n"
    "                          one of the two such a batch is refused\n"
    "  --dry-run               say what the batch would write, replace and remove,\n"
    "                          and where, and stop without touching anything\n"
    "  -h, --help              this help\n"
    "\n"
    "Rendering on a Slurm cluster (the output folder must be on a file system\n"
    "the compute nodes share; the setup's cluster settings, replaced by these):\n"
    "  --slurm                 submit the batch as a job array, one task per chunk\n"
    "  --partition P           the partition; without it the cluster's default\n"
    "  --chunk C               C consecutive frames per task (1 to 100000)\n"
    "  --max-running M         at most M tasks at once (0: no limit)\n"
    "  --time-limit T          each task's time limit, as sbatch --time takes it\n"
    "  --cpus N                CPUs per task (1 to 1024)\n"
    "  --memory M              memory per task, as sbatch --mem takes it (2G)\n"
    "  --account A, --qos Q    the account and quality of service to charge\n"
    "  --sbatch-args ARGS      more sbatch arguments, split as a shell would\n"
    "  --leave-running         Ctrl+C leaves the job running (to attach to later)\n"
    "                          instead of cancelling it\n"
    "\n";

const char* const kAttachHelp =
    "Usage: kvbatch-cli attach DIR [--leave-running]\n"
    "       kvbatch-cli retry DIR [--leave-running]\n"
    "\n"
    "attach follows the cluster batch in the output folder DIR, one that was\n"
    "left running, until it ends, and ends it as 'run --slurm' would. retry\n"
    "resubmits the chunks of that batch that failed and follows it. Ctrl+C\n"
    "cancels the job, or with --leave-running leaves it running.\n"
    "\n";

const char* const kWriteHelp =
    "Usage: kvbatch-cli write SETUP [options]\n"
    "\n"
    "Writes the batch of the setup file SETUP: the run files, the control file\n"
    "and the manifest, and stops, for inspection or for another scheduler to\n"
    "run. Prints the control file's path on standard output. SETUP is never\n"
    "changed.\n"
    "\n"
    "Options:\n"
    "  --out DIR               the output folder instead of the setup's\n"
    "  --frames N              N frames instead of the setup's frame count: from 1\n"
    "                          to the limit of the setup's file name suffix (999\n"
    "                          for -1, 9999 for -0001, 25 for -a)\n"
    "  --seed S                start the random generator from seed S (0 to\n"
    "                          4294967295); without it the setup's fixed seed,\n"
    "                          or else the current time\n"
    "  --allow-changed-filter  write the batch even when the filter file has\n"
    "                          changed since the setup was saved\n"
    "  --replace               when the output folder holds images, a manifest or a\n"
    "                          log of the names this batch writes, remove them first\n"
    "  --new-folder            write the batch into a new folder inside the output\n"
    "                          folder instead (batch-002, batch-003, ...); without\n"
    "                          one of the two such a batch is refused\n"
    "  --dry-run               say what the batch would write, replace and remove,\n"
    "                          and where, and stop without touching anything\n"
    "  -h, --help              this help\n"
    "\n";

const char* const kRerenderHelp =
    "Usage: kvbatch-cli rerender MANIFEST FRAME... [options]\n"
    "\n"
    "Renders frames of an earlier batch again, each with exactly the values it\n"
    "had. MANIFEST is that batch's kvbatch_manifest.csv; the setup used is the\n"
    "kvbatch_manifest.kvbatch beside it, the batch's setup as it stood before\n"
    "its first frame (random state and running values included). FRAME is a\n"
    "number of the manifest's \"frame\" column, from 0. The run files come out\n"
    "byte for byte as they were, so the images are the same; the manifest is\n"
    "left as it is. The tool is then run as 'kvbatch-cli run' runs it.\n"
    "\n"
    "Options:\n"
    "  --out DIR               the output folder; without it the folder of MANIFEST\n"
    "  --size WxH              the images' width and height in pixels (1 to\n"
    "                          65535), e.g. 1920x1080\n"
    "  --tool PATH             the render tool instead of the setup's\n"
    "  --allow-changed-filter  render even when the filter file has changed since\n"
    "                          the batch was written\n"
    "  -h, --help              this help\n"
    "\n";

QString commandName(Command command)
{
    switch (command) {
    case Command::Run: return QStringLiteral("run");
    case Command::Write: return QStringLiteral("write");
    case Command::Rerender: return QStringLiteral("rerender");
    case Command::Attach: return QStringLiteral("attach");
    case Command::Retry: return QStringLiteral("retry");
    }
    return QString();
}

QString helpText(Command command)
{
    switch (command) {
    case Command::Run: return QString::fromLatin1(kRunHelp) + QString::fromLatin1(kExitStatuses);
    case Command::Write: return QString::fromLatin1(kWriteHelp) + QString::fromLatin1(kExitStatuses);
    case Command::Rerender: return QString::fromLatin1(kRerenderHelp) + QString::fromLatin1(kExitStatuses);
    case Command::Attach:
    case Command::Retry: return QString::fromLatin1(kAttachHelp) + QString::fromLatin1(kExitStatuses);
    }
    return QString();
}

ParsedArguments usage(std::optional<Command> command, const QString& message)
{
    ParsedArguments parsed;
    parsed.usageStatus = usageError(command, message);
    return parsed;
}

// Decimal digits only: QString::toLongLong alone would take a sign and
// surrounding blanks.
std::optional<qint64> wholeNumber(const QString& text, qint64 maximum)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,10}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const qint64 value = text.toLongLong();
    if (value > maximum)
        return std::nullopt;
    return value;
}

} // namespace

int usageError(std::optional<Command> command, const QString& message)
{
    QString line = message;
    line.replace(u'\n', u' ');
    printMessage(line);
    const QString hint = command ? QStringLiteral("Try 'kvbatch-cli %1 --help'.\n").arg(commandName(*command))
                                 : QStringLiteral("Try 'kvbatch-cli --help'.\n");
    std::fputs(hint.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    return ExitUsage;
}

ParsedArguments parseArguments(const QStringList& arguments)
{
    if (arguments.size() < 2)
        return usage(std::nullopt, QStringLiteral("no command given"));

    const QString& name = arguments[1];
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        ParsedArguments parsed;
        parsed.text = QString::fromLatin1(kProgramHelp) + QString::fromLatin1(kExitStatuses);
        return parsed;
    }
    if (name == QLatin1String("--version") || name == QLatin1String("-v")) {
        ParsedArguments parsed;
        parsed.text = QStringLiteral("kvbatch " KVBATCH_VERSION "\n");
        return parsed;
    }

    CommandRequest request;
    if (name == QLatin1String("run"))
        request.command = Command::Run;
    else if (name == QLatin1String("write"))
        request.command = Command::Write;
    else if (name == QLatin1String("rerender"))
        request.command = Command::Rerender;
    else if (name == QLatin1String("attach"))
        request.command = Command::Attach;
    else if (name == QLatin1String("retry"))
        request.command = Command::Retry;
    else if (name.startsWith(u'-'))
        return usage(std::nullopt, QStringLiteral("unknown option '%1' before the command").arg(name));
    else
        return usage(std::nullopt, QStringLiteral("unknown command '%1'").arg(name));
    const Command command = request.command;

    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption frames(QStringLiteral("frames"), QString(), QStringLiteral("N"));
    const QCommandLineOption start(QStringLiteral("start"), QString(), QStringLiteral("K"));
    const QCommandLineOption out(QStringLiteral("out"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption seed(QStringLiteral("seed"), QString(), QStringLiteral("S"));
    const QCommandLineOption tool(QStringLiteral("tool"), QString(), QStringLiteral("PATH"));
    const QCommandLineOption size(QStringLiteral("size"), QString(), QStringLiteral("WxH"));
    const QCommandLineOption saveState(QStringLiteral("save-state"));
    const QCommandLineOption allowChangedFilter(QStringLiteral("allow-changed-filter"));
    const QCommandLineOption replace(QStringLiteral("replace"));
    const QCommandLineOption newFolder(QStringLiteral("new-folder"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"));
    const QCommandLineOption slurm(QStringLiteral("slurm"));
    const QCommandLineOption partition(QStringLiteral("partition"), QString(), QStringLiteral("P"));
    const QCommandLineOption chunk(QStringLiteral("chunk"), QString(), QStringLiteral("C"));
    const QCommandLineOption maxRunning(QStringLiteral("max-running"), QString(), QStringLiteral("M"));
    const QCommandLineOption timeLimit(QStringLiteral("time-limit"), QString(), QStringLiteral("T"));
    const QCommandLineOption cpus(QStringLiteral("cpus"), QString(), QStringLiteral("N"));
    const QCommandLineOption memory(QStringLiteral("memory"), QString(), QStringLiteral("M"));
    const QCommandLineOption account(QStringLiteral("account"), QString(), QStringLiteral("A"));
    const QCommandLineOption qos(QStringLiteral("qos"), QString(), QStringLiteral("Q"));
    const QCommandLineOption sbatchArguments(QStringLiteral("sbatch-args"), QString(), QStringLiteral("ARGS"));
    const QCommandLineOption leaveRunning(QStringLiteral("leave-running"));

    QCommandLineParser parser;
    // "-frames 3" reads as "--frames 3", not as the letters f, r, a, m, e, s.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOption(help);
    if (command != Command::Attach && command != Command::Retry) {
        parser.addOption(out);
        parser.addOption(allowChangedFilter);
    }
    switch (command) {
    case Command::Run:
        parser.addOptions({frames, start, seed, tool, saveState, slurm, partition, chunk, maxRunning, timeLimit, cpus,
                           memory, account, qos, sbatchArguments, leaveRunning});
        break;
    case Command::Attach:
    case Command::Retry:
        parser.addOption(leaveRunning);
        break;
    case Command::Write:
        parser.addOptions({frames, seed});
        break;
    case Command::Rerender:
        parser.addOptions({size, tool});
        break;
    }

    if (command == Command::Run || command == Command::Write)
        parser.addOptions({replace, newFolder, dryRun});

    if (!parser.parse(QStringList{arguments[0]} + arguments.mid(2)))
        return usage(command, parser.errorText());
    // Only options given are asked about: asking about one this command does
    // not define makes Qt warn.
    const QStringList given = parser.optionNames();
    const auto isSet = [&given](const QCommandLineOption& option) {
        const QStringList names = option.names();
        return std::any_of(names.begin(), names.end(),
                           [&given](const QString& optionName) { return given.contains(optionName); });
    };
    if (isSet(help)) {
        ParsedArguments parsed;
        parsed.text = helpText(command);
        return parsed;
    }

    const QStringList operands = parser.positionalArguments();
    if (operands.isEmpty()) {
        if (command == Command::Attach || command == Command::Retry)
            return usage(command, QStringLiteral("no output folder given"));
        return usage(command, command == Command::Rerender ? QStringLiteral("no manifest given")
                                                           : QStringLiteral("no setup file given"));
    }
    request.path = operands[0];
    if (request.path.isEmpty())
        return usage(command, QStringLiteral("the path given is empty"));
    if (command == Command::Rerender) {
        if (operands.size() < 2)
            return usage(command, QStringLiteral("no frames given"));
        for (const QString& operand : operands.mid(1)) {
            const std::optional<qint64> frame = wholeNumber(operand, INT32_MAX);
            if (!frame)
                return usage(command, QStringLiteral("'%1' is not a frame number (0, 1, 2, ...)").arg(operand));
            request.frames.push_back(int32_t(*frame));
        }
        std::sort(request.frames.begin(), request.frames.end());
        request.frames.erase(std::unique(request.frames.begin(), request.frames.end()), request.frames.end());
    } else if (operands.size() > 1) {
        return usage(command, QStringLiteral("one setup file only, not also '%1'").arg(operands[1]));
    }

    if (isSet(size)) {
        static const QRegularExpression form(QStringLiteral("^([0-9]{1,5})x([0-9]{1,5})$"));
        const QRegularExpressionMatch match = form.match(parser.value(size));
        const auto inRange = [](const QString& text) {
            const int value = text.toInt();
            return value >= 1 && value <= 65535;
        };
        if (!match.hasMatch() || !inRange(match.captured(1)) || !inRange(match.captured(2)))
            return usage(command, QStringLiteral("--size takes WIDTHxHEIGHT, each from 1 to 65535, not '%1'")
                                      .arg(parser.value(size)));
        // As the fields would hold them: without leading zeros.
        request.width = QString::number(match.captured(1).toInt());
        request.height = QString::number(match.captured(2).toInt());
    }
    for (const auto& [option, value] : {std::pair{&out, &request.out}, std::pair{&tool, &request.tool}}) {
        if (!isSet(*option))
            continue;
        if (parser.value(*option).isEmpty())
            return usage(command, QStringLiteral("--%1 takes a path, not an empty text").arg(option->names().first()));
        *value = parser.value(*option);
    }
    // The options that take a whole number: its bounds, what the option
    // says it takes when it is given something else, and where it goes.
    struct NumberOption {
        const QCommandLineOption* option;
        qint64 minimum;
        qint64 maximum;
        QString takes;
        std::function<void(qint64)> store;
    };
    const auto range = [](qint64 minimum, qint64 maximum) {
        return QStringLiteral("a whole number from %1 to %2").arg(minimum).arg(maximum);
    };
    const NumberOption numbers[] = {
        {&frames, 1, INT32_MAX, QStringLiteral("a whole number of at least 1"),
         [&request](qint64 value) { request.frameCount = int32_t(value); }},
        {&start, 0, INT32_MAX, QStringLiteral("a frame number (0, 1, 2, ...)"),
         [&request](qint64 value) { request.start = int32_t(value); }},
        {&seed, 0, UINT32_MAX, range(0, UINT32_MAX), [&request](qint64 value) { request.seed = uint32_t(value); }},
        {&chunk, 1, 100000, range(1, 100000), [&request](qint64 value) { request.chunk = int32_t(value); }},
        {&maxRunning, 0, 100000, range(0, 100000), [&request](qint64 value) { request.maxRunning = int32_t(value); }},
        {&cpus, 1, 1024, range(1, 1024), [&request](qint64 value) { request.cpus = int32_t(value); }},
    };
    for (const NumberOption& number : numbers) {
        if (!isSet(*number.option))
            continue;
        const QString text = parser.value(*number.option);
        const std::optional<qint64> value = wholeNumber(text, number.maximum);
        if (!value || *value < number.minimum)
            return usage(command,
                         QStringLiteral("--%1 takes %2, not '%3'").arg(number.option->names().first(), number.takes, text));
        number.store(*value);
    }
    const std::pair<const QCommandLineOption*, std::optional<QString>*> texts[] = {
        {&partition, &request.partition}, {&timeLimit, &request.timeLimit}, {&memory, &request.memory},
        {&account, &request.account},     {&qos, &request.qos},             {&sbatchArguments, &request.sbatchArguments},
    };
    for (const auto& [option, value] : texts) {
        if (isSet(*option))
            *value = parser.value(*option);
    }
    request.slurm = isSet(slurm);
    request.leaveRunning = isSet(leaveRunning);
    request.saveState = isSet(saveState);
    request.allowChangedFilter = isSet(allowChangedFilter);
    if (isSet(replace) && isSet(newFolder))
        return usage(command, QStringLiteral("--replace and --new-folder cannot both be given"));
    request.replace = isSet(replace);
    request.newFolder = isSet(newFolder);
    request.dryRun = isSet(dryRun);

    ParsedArguments parsed;
    parsed.request = std::move(request);
    return parsed;
}
