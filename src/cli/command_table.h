#pragma once
// kvbatch-cli's commands and options, each defined once: which options a
// command takes and what its help says; an option's names, its help text,
// the form its value must have and where it goes in the request.
// command_line.cpp parses the arguments and makes every --help from these
// tables alone.

#include "cli/command_line.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

enum class Option {
    Help,
    Version,
    Size,
    Out,
    Tool,
    Frames,
    Start,
    Seed,
    Jobs,
    Chunk,
    MaxRunning,
    Cpus,
    Partition,
    TimeLimit,
    Memory,
    Account,
    Qos,
    SbatchArguments,
    Slurm,
    WriteOnNodes,
    SubmittedBy,
    SaveState,
    AllowChangedFilter,
    Replace,
    NewFolder,
    DryRun,
    LeaveRunning,
    Set,
    Vary,
    Off,
    Preset,
    SaveAs,
    Output,
    Json,
    Events,
    Quiet,
    Evolve,
    Variation,
};

// What an option's value must look like; anything else is bad usage, said
// as "--NAME takes TAKES, not 'VALUE'".
struct ValueForm {
    enum Kind {
        Switch,       // no value
        Text,         // any text, the empty one too
        Path,         // any text but the empty one
        WholeNumber,  // decimal digits only, from minimum to maximum
        Size,         // WIDTHxHEIGHT, each from minimum to maximum
        Word,         // exactly `takes`
        EachText,     // any text, given any number of times: each is stored, in the order given
    };
    Kind kind = Switch;
    qint64 minimum = 0;
    qint64 maximum = 0;
    // WholeNumber: what the option takes; empty: "a whole number from
    // MINIMUM to MAXIMUM". Word: the one word it takes.
    QString takes;
};

// A value that has the option's form.
struct OptionValue {
    QString text;       // Text, Path
    qint64 number = 0;  // WholeNumber
    QString width;      // Size, without leading zeros, as the fields hold them
    QString height;
};

struct OptionEntry {
    Option option;
    QStringList names;    // without their dashes: "h", "help"
    QString valueName;    // empty for a switch
    QString description;  // its help text, its lines broken where they break
    ValueForm form;
    // Where the option goes when given; an EachText option's, once for each
    // time it is given.
    void (*store)(CommandRequest& request, const OptionValue& value);
};

// An entry of a help's option list: an option, or several on one line
// (--account A, --qos Q), in this help's wording where it is not the
// option's own.
struct OptionLine {
    OptionLine(Option option, const QString& wording = {})
        : options{option}
        , wording(wording)
    {
    }
    OptionLine(std::vector<Option> options, const QString& wording)
        : options(std::move(options))
        , wording(wording)
    {
    }

    std::vector<Option> options;
    QString wording;  // empty: the option's own description
};

// Options under a heading of a command's help. Without a heading they are
// named in the usage line instead: "attach DIR [--leave-running]".
struct OptionSection {
    QString heading;
    std::vector<OptionLine> lines;
};

struct CommandEntry {
    Command command;
    QString name;
    QString operands;     // "SETUP", "MANIFEST FRAME..."
    QString summary;      // its entry in the program's help
    QString description;  // its help's paragraph
    QString example;      // one command line, shown in its help
    // The command whose help documents this one too, below its own usage
    // line (retry: attach's); none: a help of its own.
    std::optional<Command> documentedWith;
    // The options the command takes, as its help lists them. Every command
    // takes -h/--help besides, listed where its sections put it.
    std::vector<OptionSection> sections;
    // What kvbatch-cli runs on itself, not a person: left out of the
    // program's help, the manual page and the completion, though it has a
    // help of its own.
    bool hidden = false;
};

// The program's own help, before and after its list of the commands.
struct ProgramEntry {
    QStringList usages;
    QString description;
    std::vector<OptionLine> options;
};

struct ExitStatusEntry {
    int status;
    QString meaning;
};

// Every option, in the order the values given are checked.
const std::vector<OptionEntry>& optionTable();
const OptionEntry& optionEntry(Option option);
// Every command, in the order the program's help lists them.
const std::vector<CommandEntry>& commandTable();
const CommandEntry& commandEntry(Command command);
const ProgramEntry& programEntry();
// Every help ends with these.
const std::vector<ExitStatusEntry>& exitStatusTable();

// The options `command`'s sections list, in their order.
std::vector<Option> optionsOf(const CommandEntry& command);
