/*
 * Holds kvbatch-cli's whole vocabulary as constant tables: the options, the commands, the
 * program's own help and the exit statuses. An option's entry joins its spellings, help text and
 * form of value with a small function that stores a checked value into a CommandRequest. A
 * command's entry refers to options by their enum value, grouped in sections, so optionEntry()
 * leads from a command's list back to the spelling, form and storing function. optionsOf()
 * flattens the same sections that carry the help layout, which ties the options a command has to
 * the ones its help shows. The tables are built at their first use and stay constant and in place
 * until the program ends.
 */
#include "cli/command_table.h"

#include "cli/exit_status.h"

#include <QThread>

#include <algorithm>
#include <cstdint>

namespace {

// The form of an option that takes no value, whose entry has an empty value label. Its storing
// function ignores the OptionValue and just sets a flag to true. The form constants here are
// copied into the option table at the first call of optionTable(), so that call must come after
// this file's globals are initialised, not from another file's static initialiser.
const ValueForm kSwitch{};
// Free text, stored as typed. What sbatch takes for a time limit or memory is not judged by this
// form; the two zeros are fillers for the bounds, which text has no use for.
const ValueForm kText{ValueForm::Text, 0, 0, {}};
// Differs from kText in the kind alone. It marks the values that name a file or a folder: --out,
// --tool, --save-as and --output.
const ValueForm kPath{ValueForm::Path, 0, 0, {}};

// Both bounds belong to the range: --chunk with 1 to 100000 takes 1 and 100000 themselves. `takes`
// words what is expected. The options whose upper bound is just INT32_MAX pass it, because "a
// whole number of at least 1" tells a user more than a range ending at 2147483647.
ValueForm wholeNumber(qint64 minimum, qint64 maximum, const QString& takes = {})
{
    // The bounds are qint64 so that one form can hold both INT32_MAX and the seed's 4294967295,
    // which an int32_t could not. They also carry the safety of the storing functions, which
    // narrow the number to 32 bits without a test of their own: an upper bound raised above the
    // target type's limit would let a value wrap silently.
    return ValueForm{ValueForm::WholeNumber, minimum, maximum, takes};
}

// One pair of bounds serves both sides of WxH. With 1 to 65535, 1920x1080 is within them, while
// 0x1080 fails on its width and 1920x70000 on its height.
ValueForm size(qint64 minimum, qint64 maximum)
{
    return ValueForm{ValueForm::Size, minimum, maximum, {}};
}

// Here `takes` is the literal word itself, not a description of it as in wholeNumber(). Its one
// user, --events, does not look at the value when storing, since the option can mean nothing but
// json; a second word would need a storing function that reads the text.
ValueForm word(const QString& takes)
{
    return ValueForm{ValueForm::Word, 0, 0, takes};
}

// The form of --set, --vary and --off, which may be given many times in one call. Their storing
// functions append, where those of the other options overwrite a single field, so each occurrence
// counts.
const ValueForm kEachText{ValueForm::EachText, 0, 0, {}};

// The three row options go into one list instead of three, because the order between them matters:
// "--off invert --set invert=on" leaves Off and then Set, and separate lists would lose which came
// last. The text is kept whole, "amplitude=0.5" for instance; splitting it into an id and a value
// needs the setup's rows, which are not known yet.
void addRowChange(CommandRequest& request, RowChange::Kind kind, const QString& text)
{
    request.overrides.rows.push_back(RowChange{kind, text});
}

using Store = void (*)(CommandRequest&, const OptionValue&);
// Stores nothing, for --help and --version, which ask for a text and leave the request as it is. A
// function that does nothing, rather than a null pointer, keeps the storing function of every
// entry callable without a test. The lambdas in the table convert to this plain function pointer
// type because they capture nothing; one with a capture would not compile.
const Store kNowhere = [](CommandRequest&, const OptionValue&) {};

}  // namespace

// The table says what a single option takes and where it goes, the same for every command.
// Combinations are outside its view: a storing function sees one value, so --replace and
// --new-folder given together simply set both flags. --save-as and --output share the field
// saveAs, which works because no command lists both.
const std::vector<OptionEntry>& optionTable()
{
    // Built once, at the first call, so the upper bound of --jobs is the CPU count Qt reports at
    // that moment: on a machine with 8 CPUs the range is 1 to 8 for the rest of the run. The
    // std::max with 1 keeps the range from being empty should the count come back below 1. The
    // order of the fields is that of OptionEntry: option, spellings, value label, help text, form,
    // storing function.
    static const std::vector<OptionEntry> options = {
        {Option::Help, {"h", "help"}, {}, "this help", kSwitch, kNowhere},
        {Option::Version, {"v", "version"}, {}, "the version", kSwitch, kNowhere},
        {Option::Size,
         {"size"},
         "WxH",
         "the images' width and height in pixels (1 to\n"
         "65535), e.g. 1920x1080",
         size(1, 65535),
         [](CommandRequest& request, const OptionValue& value) {
             // Both sides are set together, so a request has either a width and a height or
             // neither. From 1920x1080 come 1920 and 1080. Of the commands, rerender alone lists
             // this option.
             request.overrides.width = value.width;
             request.overrides.height = value.height;
         }},
        {Option::Out,
         {"out"},
         "DIR",
         "the output folder instead of the setup's",
         kPath,
         [](CommandRequest& request, const OptionValue& value) { request.overrides.out = value.text; }},
        {Option::Tool,
         {"tool"},
         "PATH",
         "the render tool instead of the setup's",
         kPath,
         [](CommandRequest& request, const OptionValue& value) { request.overrides.tool = value.text; }},
        {Option::Frames,
         {"frames"},
         "N",
         "N frames instead of the setup's frame count: from 1\n"
         "to the limit of the setup's file name suffix (999\n"
         "for -1, 9999 for -0001, 25 for -a, 999999 for\n"
         "-000001)",
         wholeNumber(1, INT32_MAX, "a whole number of at least 1"),
         [](CommandRequest& request, const OptionValue& value) {
             // The cast cannot overflow, since the form ends at INT32_MAX. The number is not
             // final, though: 1000 passes here even for a setup with the suffix -1, whose limit is
             // 999, because the suffix is known only from the setup.
             request.overrides.frameCount = int32_t(value.number);
         }},
        {Option::Start,
         {"start"},
         "K",
         "write and render only frames K to N-1 (counted from\n"
         "0); they get the values the whole batch gives them",
         wholeNumber(0, INT32_MAX, "a frame number (0, 1, 2, ...)"),
         [](CommandRequest& request, const OptionValue& value) { request.overrides.start = int32_t(value.number); }},
        {Option::Seed,
         {"seed"},
         "S",
         "start the random generator from seed S (0 to\n"
         "4294967295); without it the setup's fixed seed,\n"
         "or else the current time",
         wholeNumber(0, UINT32_MAX),
         [](CommandRequest& request, const OptionValue& value) { request.overrides.seed = uint32_t(value.number); }},
        {Option::Jobs,
         {"jobs"},
         "N",
         "render the batch in N chunks at once on this\n"
         "computer, one render tool process each (1 to the\n"
         "number of CPUs; without it, as the setup says)",
         wholeNumber(1, std::max(QThread::idealThreadCount(), 1)),
         [](CommandRequest& request, const OptionValue& value) { request.overrides.jobs = int32_t(value.number); }},
        {Option::Chunk,
         {"chunk"},
         "C",
         "C consecutive frames per task (1 to 100000)",
         wholeNumber(1, 100000),
         [](CommandRequest& request, const OptionValue& value) { request.overrides.chunk = int32_t(value.number); }},
        {Option::MaxRunning,
         {"max-running"},
         "M",
         "at most M tasks at once (0: no limit)",
         wholeNumber(0, 100000),
         [](CommandRequest& request, const OptionValue& value) {
             // A stored 0 is a real value, "no limit", and differs from an empty optional, which
             // keeps the setup's own limit. Code that reads it has to ask whether the optional is
             // set, not whether the number is nonzero. The same goes for --start 0, --seed 0 and
             // --preset 0.
             request.overrides.maxRunning = int32_t(value.number);
         }},
        {Option::Cpus,
         {"cpus"},
         "N",
         "CPUs per task (1 to 1024)",
         wholeNumber(1, 1024),
         [](CommandRequest& request, const OptionValue& value) { request.overrides.cpus = int32_t(value.number); }},
        {Option::Partition,
         {"partition"},
         "P",
         "the partition; without it the cluster's default",
         kText,
         [](CommandRequest& request, const OptionValue& value) { request.overrides.partition = value.text; }},
        {Option::TimeLimit,
         {"time-limit"},
         "T",
         "each task's time limit, as sbatch --time takes it",
         kText,
         [](CommandRequest& request, const OptionValue& value) { request.overrides.timeLimit = value.text; }},
        {Option::Memory,
         {"memory"},
         "M",
         "memory per task, as sbatch --mem takes it (2G)",
         kText,
         [](CommandRequest& request, const OptionValue& value) { request.overrides.memory = value.text; }},
        {Option::Account,
         {"account"},
         "A",
         "the account to charge",
         kText,
         [](CommandRequest& request, const OptionValue& value) { request.overrides.account = value.text; }},
        {Option::Qos,
         {"qos"},
         "Q",
         "the quality of service to charge",
         kText,
         [](CommandRequest& request, const OptionValue& value) { request.overrides.qos = value.text; }},
        {Option::SbatchArguments,
         {"sbatch-args"},
         "ARGS",
         "more sbatch arguments, split as a shell would",
         kText,
         [](CommandRequest& request, const OptionValue& value) { request.overrides.sbatchArguments = value.text; }},
        {Option::Slurm,
         {"slurm"},
         {},
         "submit the batch as a job array, one task per chunk",
         kSwitch,
         [](CommandRequest& request, const OptionValue&) { request.overrides.slurm = true; }},
        {Option::WriteOnNodes,
         {"write-on-nodes"},
         {},
         "write no run files before the submit: each task\n"
         "writes its own chunk's from the batch's setup,\n"
         "renders them and removes them (this kvbatch-cli\n"
         "must be on the shared file system, or installed\n"
         "at the same path in this version on every node)",
         kSwitch,
         [](CommandRequest& request, const OptionValue&) { request.overrides.writeOnNodes = true; }},
        {Option::SubmittedBy,
         {"submitted-by"},
         "VERSION",
         "the version of kvbatch-cli that submitted the batch:\n"
         "another version refuses the chunk",
         kText,
         [](CommandRequest& request, const OptionValue& value) { request.submittedBy = value.text; }},
        {Option::SaveState,
         {"save-state"},
         {},
         "store the running values the batch leaves (Sweep\n"
         "and Toggle rows) back into SETUP, so the next batch\n"
         "goes on from them; without it SETUP is never changed",
         kSwitch,
         [](CommandRequest& request, const OptionValue&) { request.saveState = true; }},
        {Option::AllowChangedFilter,
         {"allow-changed-filter"},
         {},
         "write the batch even when the filter file has\n"
         "changed since the setup was saved",
         kSwitch,
         [](CommandRequest& request, const OptionValue&) { request.allowChangedFilter = true; }},
        {Option::Replace,
         {"replace"},
         {},
         "when the output folder holds images, a manifest or a\n"
         "log of the names this batch writes, remove them first",
         kSwitch,
         [](CommandRequest& request, const OptionValue&) { request.replace = true; }},
        {Option::NewFolder,
         {"new-folder"},
         {},
         "write the batch into a new folder inside the output\n"
         "folder instead (batch-002, batch-003, ...); without\n"
         "one of the two such a batch is refused",
         kSwitch,
         [](CommandRequest& request, const OptionValue&) { request.newFolder = true; }},
        {Option::DryRun,
         {"dry-run"},
         {},
         "say what the batch would write, replace and remove,\n"
         "and where, and stop without touching anything",
         kSwitch,
         [](CommandRequest& request, const OptionValue&) { request.dryRun = true; }},
        {Option::LeaveRunning,
         {"leave-running"},
         {},
         "Ctrl+C leaves the job running (to attach to later)\n"
         "instead of cancelling it",
         kSwitch,
         [](CommandRequest& request, const OptionValue&) { request.leaveRunning = true; }},
        {Option::Set,
         {"set"},
         "ID=VALUE",
         "row ID takes VALUE in every frame (a check box: on,\n"
         "off, 1 or 0)",
         kEachText,
         [](CommandRequest& request, const OptionValue& value) { addRowChange(request, RowChange::Set, value.text); }},
        {Option::Vary,
         {"vary"},
         "ID=MODE[:FROM:TO][:STEPS]",
         "switch row ID on in MODE (Random, Sweep, Spread,\n"
         "Grid; Toggle for a check box), from FROM to TO or\n"
         "over the row's range, a Grid in STEPS steps;\n"
         "ID=List:V1,V2,... takes the values in turn",
         kEachText,
         [](CommandRequest& request, const OptionValue& value) { addRowChange(request, RowChange::Vary, value.text); }},
        {Option::Off,
         {"off"},
         "ID",
         "switch row ID off: it keeps the preset's value",
         kEachText,
         [](CommandRequest& request, const OptionValue& value) { addRowChange(request, RowChange::Off, value.text); }},
        {Option::Preset,
         {"preset"},
         "N",
         "the preset to vary, counted from 0",
         wholeNumber(0, INT32_MAX, "a preset number (0, 1, 2, ...)"),
         [](CommandRequest& request, const OptionValue& value) { request.overrides.preset = int32_t(value.number); }},
        {Option::SaveAs,
         {"save-as"},
         "SETUP",
         "write the setup with these options into SETUP, as\n"
         "kvbatch's Save Setup would, instead of the batch\n"
         "(--seed S becomes its fixed seed)",
         kPath,
         [](CommandRequest& request, const OptionValue& value) { request.saveAs = value.text; }},
        {Option::Output,
         {"o", "output"},
         "SETUP",
         "the setup file to write (replaced when it exists)",
         kPath,
         [](CommandRequest& request, const OptionValue& value) { request.saveAs = value.text; }},
        {Option::Json,
         {"json"},
         {},
         "one JSON document instead of a table",
         kSwitch,
         [](CommandRequest& request, const OptionValue&) { request.json = true; }},
        {Option::Events,
         {"events"},
         "json",
         "the batch's events on standard output, one JSON\n"
         "object a line (the README lists them)",
         word(QStringLiteral("json")),
         [](CommandRequest& request, const OptionValue&) { request.events = true; }},
        {Option::Quiet,
         {"quiet"},
         {},
         "no progress bar on standard error",
         kSwitch,
         [](CommandRequest& request, const OptionValue&) { request.quiet = true; }},
        {Option::Evolve,
         {"evolve"},
         {},
         "breed the new frames from the picked frames (or\n"
         "those with the most stars) instead of asking the\n"
         "model of the stars",
         kSwitch,
         [](CommandRequest& request, const OptionValue&) { request.evolve = true; }},
        {Option::Variation,
         {"variation"},
         "V",
         "give every new frame the variation number V (1 to\n"
         "30000) instead of those of the best frames",
         wholeNumber(1, 30000),
         [](CommandRequest& request, const OptionValue& value) { request.variation = int32_t(value.number); }},
    };
    // A reference into static storage, so callers may keep references to single entries, as
    // optionEntry() hands them out.
    return options;
}

// Finds an option's entry by its enum value, whatever its place in the table, so entries can be
// moved freely.
const OptionEntry& optionEntry(Option option)
{
    const std::vector<OptionEntry>& options = optionTable();
    // The result is dereferenced without a comparison with end(). Every Option value passed in
    // must therefore have an entry, and a new one needs its entry before a command may list it.
    return *std::find_if(options.begin(), options.end(),
                         [option](const OptionEntry& entry) { return entry.option == option; });
}

// The order here is free of the enum's, because commandEntry() searches by value. An option stands
// in a section either alone, with the help text of its own entry, or as an OptionLine with a text
// that fits this command better. Such a text changes the help and nothing else: the one for
// --frames of the command new names 999 as the limit, yet the form is still that of the option
// table, 1 to INT32_MAX.
const std::vector<CommandEntry>& commandTable()
{
    // Shared by new, run and write, so that their row options and the wording cannot drift apart.
    // It has to be declared before the commands, whose initialiser copies it into each of the
    // three.
    static const OptionSection rows{
        "Rows, named by their ids as 'kvbatch-cli controls FILTER' lists them,\n"
        "changed in the order given and checked as a setup file's rows are:",
        {Option::Set, Option::Vary, Option::Off, Option::Preset}};
    // retry has an empty description and names Command::Attach in the field where the others have
    // nullopt, since attach's description covers both commands; a change to what retry does
    // belongs in that text. The closing true is given for render-chunk alone, the command that a
    // cluster's array tasks run. attach and retry list no Option::Help, so optionsOf() does not
    // return it for them.
    static const std::vector<CommandEntry> commands = {
        {Command::Controls,
         "controls",
         "FILTER",
         "list a filter's presets and the rows kvbatch\n"
         "offers to vary",
         "Lists what the filter file FILTER gives kvbatch: its name and author, its\n"
         "presets, and every row kvbatch's parameter list shows, in its order: the\n"
         "row's id (what --set, --vary and --off name it by), type and name, the\n"
         "limits its range keeps to, the value the preset gives it and the modes it\n"
         "offers.",
         "kvbatch-cli controls ripple.kvxml --json",
         std::nullopt,
         {{"Options:",
           {OptionLine(Option::Preset, "the preset whose values are listed (without it 0)"), Option::Json,
            Option::Help}}}},
        {Command::New,
         "new",
         "FILTER -o SETUP",
         "write a setup for a filter, as kvbatch saves it\n"
         "right after loading the filter",
         "Writes into SETUP the setup kvbatch's Save Setup writes right after the\n"
         "filter file FILTER is loaded (no row on but the Variations row), with\n"
         "the options below applied, so a script starts from a setup that runs.",
         "kvbatch-cli new ripple.kvxml -o ripple.kvbatch --vary amplitude=Sweep:0.2:0.8",
         std::nullopt,
         {{"Options:",
           {Option::Output, OptionLine(Option::Tool, "the render tool"), OptionLine(Option::Out, "the output folder"),
            OptionLine(Option::Frames,
                       "N frames instead of 10: from 1 to 999 (the limit of\n"
                       "the file name suffix -1)"),
            OptionLine(Option::Seed,
                       "a fixed seed: every batch of the setup starts its\n"
                       "random draws from S (without it each batch goes on\n"
                       "from the clock, as kvbatch's \"New each batch\")"),
            Option::Help}},
          rows}},
        {Command::Run,
         "run",
         "SETUP",
         "write the batch, run the render tool on it,\n"
         "clean up and keep the log, as kvbatch's Start does",
         "Writes the batch of the setup file SETUP into its output folder, runs the\n"
         "render tool on the control file and shows its progress on standard error;\n"
         "then, as the setup's after-the-run choices say, removes the run files and\n"
         "the control file and keeps the tool's output as kvbr_logfile.txt.\n"
         "Ctrl+C or SIGTERM asks the tool to stop and kills it 3 seconds later (a\n"
         "second Ctrl+C kills it at once); the files are cleaned up as after a run.",
         "kvbatch-cli run ripple.kvbatch --frames 20 --vary phase=Sweep:0:360 --events json",
         std::nullopt,
         {{"Options:",
           {Option::Frames, Option::Start, Option::Out, Option::Seed, Option::Tool, Option::Jobs, Option::SaveState,
            Option::AllowChangedFilter, Option::Replace, Option::NewFolder, Option::DryRun, Option::SaveAs,
            Option::Events, Option::Quiet, Option::Help}},
          rows,
          {"Rendering on a Slurm cluster (the output folder must be on a file system\n"
           "the compute nodes share; the setup's cluster settings, replaced by these):",
           {Option::Slurm, Option::WriteOnNodes, Option::Partition, Option::Chunk, Option::MaxRunning,
            Option::TimeLimit, Option::Cpus, Option::Memory,
            OptionLine({Option::Account, Option::Qos}, "the account and quality of service to charge"),
            Option::SbatchArguments, Option::LeaveRunning}}}},
        {Command::Write,
         "write",
         "SETUP",
         "write the run files, the control file and the\n"
         "manifest, and stop",
         "Writes the batch of the setup file SETUP: the run files, the control file\n"
         "and the manifest, and stops, for inspection or for another scheduler to\n"
         "run. Prints the control file's path on standard output. SETUP is never\n"
         "changed.",
         "kvbatch-cli write ripple.kvbatch --out /tmp/inspect --set invert=on",
         std::nullopt,
         {{"Options:",
           {Option::Out, Option::Frames, Option::Seed, Option::AllowChangedFilter, Option::Replace, Option::NewFolder,
            Option::DryRun, Option::SaveAs, Option::Help}},
          rows}},
        {Command::Rerender,
         "rerender",
         "MANIFEST FRAME...",
         "render chosen frames of an earlier batch again,\n"
         "with exactly the values they had",
         "Renders frames of an earlier batch again, each with exactly the values it\n"
         "had. MANIFEST is that batch's kvbatch_manifest.csv; the setup used is the\n"
         "kvbatch_manifest.kvbatch beside it, the batch's setup as it stood before\n"
         "its first frame (random state and running values included). FRAME is a\n"
         "number of the manifest's \"frame\" column, from 0. The run files come out\n"
         "byte for byte as they were, so the images are the same; the manifest is\n"
         "left as it is. The tool is then run as 'kvbatch-cli run' runs it.",
         "kvbatch-cli rerender renders/kvbatch_manifest.csv 3 17 --size 2048x2048",
         std::nullopt,
         {{"Options:",
           {OptionLine(Option::Out, "the output folder; without it the folder of MANIFEST"), Option::Size, Option::Tool,
            OptionLine(Option::AllowChangedFilter,
                       "render even when the filter file has changed since\n"
                       "the batch was written"),
            Option::Help}}}},
        {Command::Suggest,
         "suggest",
         "MANIFEST... -o SETUP",
         "propose the next batch from the marks of earlier\n"
         "ones, as the gallery's Suggest and Evolve do",
         "Writes the setup of the next batch, as the gallery's Suggest (or, with\n"
         "--evolve, Evolve) would, from the stars, picks and rejects the frames of\n"
         "the batches given (kvbatch_picks.json beside each MANIFEST). MANIFEST is a\n"
         "batch's kvbatch_manifest.csv; the first one's kept setup is the one the new\n"
         "batch starts from, and the batches it was itself proposed from count too.\n"
         "The varied rows get List mode with the proposed values, one a frame, and\n"
         "the setup names the batches and frames it came from. The same manifests,\n"
         "marks and seed give the same setup, byte for byte.",
         "kvbatch-cli suggest renders/ripple/kvbatch_manifest.csv --frames 10 -o next.kvbatch",
         std::nullopt,
         {{"Options:",
           {OptionLine(Option::Frames,
                       "N frames in the new batch (10 without it): from 1\n"
                       "to the limit of the setup's file name suffix"),
            Option::Evolve, Option::Output, Option::Variation,
            OptionLine(Option::Seed,
                       "draw the proposal from seed S (0 to 4294967295);\n"
                       "without it the batch's fixed seed, or else the\n"
                       "current time"),
            Option::Help}}}},
        {Command::Attach,
         "attach",
         "DIR",
         "follow a cluster batch left running in DIR",
         "attach follows the cluster batch in the output folder DIR, one that was\n"
         "left running, until it ends, and ends it as 'run --slurm' would. retry\n"
         "resubmits the chunks of that batch that failed and follows it. Ctrl+C\n"
         "cancels the job, or with --leave-running leaves it running. A batch\n"
         "rendered on this computer with 'run --jobs N' that ended with failed\n"
         "chunks is retried on this computer, N at once; only those chunks are\n"
         "rendered again.",
         "kvbatch-cli attach /shared/renders/ripple --events json",
         std::nullopt,
         {{{}, {Option::LeaveRunning, Option::Events, Option::Quiet}}}},
        {Command::Retry,
         "retry",
         "DIR",
         "render the failed chunks of the batch in DIR\n"
         "again: resubmitted to its cluster, or here",
         {},
         "kvbatch-cli retry /shared/renders/ripple",
         Command::Attach,
         {{{}, {Option::LeaveRunning, Option::Events, Option::Quiet}}}},
        {Command::RenderChunk,
         "render-chunk",
         "DIR CHUNK",
         "write, render and remove one chunk of a cluster\n"
         "batch submitted with --write-on-nodes",
         "What each array task of a batch submitted with 'run --slurm --write-on-nodes'\n"
         "runs: writes the run files and the control file of chunk CHUNK of the\n"
         "cluster batch in DIR from the setup and random state kept there, the same\n"
         "bytes the whole batch's write gives them, runs the render tool on them and,\n"
         "as the setup's cleanup says, removes them; exits with the tool's status.\n"
         "It refuses a batch submitted by another version of kvbatch-cli, or whose\n"
         "filter copy is not the filter the batch was submitted with.",
         "kvbatch-cli render-chunk /shared/renders/ripple 3 --submitted-by 0.1",
         std::nullopt,
         {{"Options:",
           {Option::SubmittedBy, OptionLine(Option::Start, "the batch's frames begin at frame K (run --start K)"),
            Option::Help}}},
         true},
    };
    return commands;
}

// Finds a command's entry by value. The enum's number is no index into the table: Command::Attach
// is 5, but the entry at index 5 is suggest, as the table has it before attach.
const CommandEntry& commandEntry(Command command)
{
    const std::vector<CommandEntry>& commands = commandTable();
    // Dereferenced without a test for end(), which holds because each of the nine values of
    // Command has an entry. A tenth needs one before it is looked up.
    return *std::find_if(commands.begin(), commands.end(),
                         [command](const CommandEntry& entry) { return entry.command == command; });
}

// What the program's help says apart from any command: the two ways to call it, a description and
// the options that work without a command. --version is listed here and under no command.
const ProgramEntry& programEntry()
{
    // --help gets a text of its own here, pointing to the help of the single commands, where "this
    // help" alone would not tell that they have one. --version keeps the text of its entry.
    static const ProgramEntry program = {
        {"COMMAND [options]", "--help | --version"},
        "Makes kvbatch's batches from setup files (.kvbatch, saved by kvbatch's\n"
        "File > Save Setup or written by 'kvbatch-cli new' from a filter file)\n"
        "without a display.",
        {OptionLine(Option::Help, "this help; 'kvbatch-cli COMMAND --help' for a command's own"), Option::Version},
    };
    return program;
}

// Pairs each status with the words that explain it. The numbers come from exit_status.h by name,
// so changing one there needs no change here, while a new status has to be added to this list to
// be explained.
const std::vector<ExitStatusEntry>& exitStatusTable()
{
    // Two of these can follow Ctrl+C on a cluster batch: ExitAborted when the job was cancelled,
    // ExitLeftRunning when --leave-running kept it going. A script can tell by them whether there
    // is still a job to attach to. The line breaks in the longer text are part of the layout.
    static const std::vector<ExitStatusEntry> statuses = {
        {ExitSuccess, "success"},
        {ExitUsage, "bad usage"},
        {ExitBadSetup,
         "bad setup: unreadable or invalid, its filter missing, not loadable or\n"
         "changed, or no render tool, output folder or filter chosen"},
        {ExitWriteFailed, "files could not be written"},
        {ExitToolFailed, "the render tool failed, or could not be started"},
        {ExitAborted, "aborted (Ctrl+C or SIGTERM)"},
        {ExitLeftRunning, "the cluster job was left running (kvbatch-cli attach DIR follows it)"},
    };
    return statuses;
}

// Gives a command's options in the order its help shows them: section by section, line by line,
// and within a line from left to right. Headings and replaced help texts are dropped, so a caller
// that needs an option's form or spelling goes on to optionEntry(). An option listed twice would
// come out twice.
std::vector<Option> optionsOf(const CommandEntry& command)
{
    std::vector<Option> options;
    for (const OptionSection& section : command.sections) {
        // A line can hold more than one option, so its whole list is appended. For run the
        // sections have 15, 4 and 11 lines but give 31 options, because --account and --qos share
        // a line; taking one option a line would lose --qos.
        for (const OptionLine& line : section.lines)
            options.insert(options.end(), line.options.begin(), line.options.end());
    }
    // A new vector at each call, which the caller may sort or extend without touching the table.
    return options;
}
