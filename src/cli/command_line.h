#pragma once
// kvbatch-cli's arguments: which command, its operands and its options,
// checked for their form (a number is a number) as the table of commands
// and options (command_table.h) defines them; the help is made from it too. What needs the setup to
// check (a frame count within its suffix style's limit, a frame within the
// batch) is checked once the setup is open, and reported the same way.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

enum class Command { Controls, New, Run, Write, Rerender, Attach, Retry, Suggest, RenderChunk };
struct OptionLine;
struct CommandEntry;

// --set, --vary and --off: a change of one row, as given.
struct RowChange {
    enum Kind { Set, Vary, Off };
    Kind kind = Set;
    QString text;  // "amplitude=0.5", "phase=Sweep:0:90", "invert"
};

// The values that replace the setup's own for this batch, applied to it by
// applyOverrides (cli_commands.cpp). Each is checked for its form here.
struct BatchOverrides {
    std::optional<int32_t> frameCount;  // --frames
    std::optional<int32_t> start;       // --start
    std::optional<QString> out;         // --out
    std::optional<QString> tool;        // --tool
    std::optional<uint32_t> seed;       // --seed
    std::optional<QString> width;       // --size
    std::optional<QString> height;
    std::optional<int32_t> jobs;  // --jobs: chunks at once on this computer
    // The rows changed, in the order given, and the preset to vary.
    std::vector<RowChange> rows;
    std::optional<int32_t> preset;
    // run --slurm and the cluster settings that replace the setup's own.
    bool slurm = false;
    // run --write-on-nodes: each task writes its own chunk's run files.
    bool writeOnNodes = false;
    std::optional<QString> partition;
    std::optional<int32_t> chunk;
    std::optional<int32_t> maxRunning;
    std::optional<QString> timeLimit;
    std::optional<int32_t> cpus;
    std::optional<QString> memory;
    std::optional<QString> account;
    std::optional<QString> qos;
    std::optional<QString> sbatchArguments;
};

struct CommandRequest {
    Command command = Command::Run;
    // The setup file; for rerender, the manifest; for controls and new,
    // the filter.
    QString path;
    // rerender: the frames to make again, increasing, each once.
    std::vector<int32_t> frames;
    // render-chunk: the chunk of the cluster batch in `path`, and the
    // version of kvbatch-cli that submitted the batch.
    int32_t chunk = 0;
    std::optional<QString> submittedBy;
    BatchOverrides overrides;
    // run, attach, retry: Ctrl+C leaves the cluster job running instead of cancelling it.
    bool leaveRunning = false;
    bool saveState = false;
    bool allowChangedFilter = false;
    // run, write: what becomes of the files an earlier batch left in the
    // output folder under this batch's names (neither: the batch is refused).
    bool replace = false;    // --replace: removed first
    bool newFolder = false;  // --new-folder: the batch goes into batch-002 … inside
    // run, write: the plan on standard output, nothing touched.
    bool dryRun = false;
    // new's and suggest's -o, run's and write's --save-as: the setup file to
    // write, with the options applied, instead of a batch.
    std::optional<QString> saveAs;
    // controls --json: one JSON document instead of a table.
    bool json = false;
    // run, attach, retry --events json: the batch's events on standard
    // output, one JSON object a line.
    bool events = false;
    // No progress bar on standard error.
    bool quiet = false;
    // suggest: the manifests (the first the batch shown), Evolve instead of
    // Suggest, the variation number to fix.
    QStringList manifests;
    bool evolve = false;
    std::optional<int32_t> variation;
};

struct ParsedArguments {
    std::optional<CommandRequest> request;
    // Help or version, for standard output, when there is no request.
    QString text;
    // When set, the arguments are wrong: the status to exit with (the
    // message and its hint are already on standard error).
    std::optional<int> usageStatus;
};

// An entry of a help's list: "--frames N" and what it does, its lines
// broken where they break.
struct ListEntry {
    QString label;
    QString text;
};

// An option line of a command's help (--account A, --qos Q on one line).
ListEntry listEntry(const OptionLine& line);
// "run SETUP [options]"; options without a heading are named here.
QString usageLine(const CommandEntry& command);

// `arguments` as QCoreApplication::arguments() gives them, the program first.
ParsedArguments parseArguments(const QStringList& arguments);

// Says on standard error what is wrong with the arguments, in one line, and
// where the help is, and returns the status for bad usage. No command: the
// program's own help.
int usageError(std::optional<Command> command, const QString& message);
