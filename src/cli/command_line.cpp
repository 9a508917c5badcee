/*
 * Turns the arguments into a request, a text to print or an exit status for wrong usage, and
 * builds the help pages from the command, option and exit status tables. parseArguments finds the
 * command first, gives the rest to QCommandLineParser, checks the operands, then has each option's
 * store function put its checked value into the request. Options of the EachText form are read
 * from the raw arguments in a second pass, since their order counts. A refusal goes through
 * usageError, which has already printed it when the status comes back.
 */
#include "cli/command_line.h"

#include "cli/batch_events.h"
#include "cli/cli_messages.h"
#include "cli/command_table.h"
#include "cli/exit_status.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

QString commandName(Command command)
{
    return commandEntry(command).name;
}

ParsedArguments usage(std::optional<Command> command, const QString& message)
{
    // Only the status is filled in. The message is out by the time this returns, so a caller needs
    // nothing more than to exit with it.
    ParsedArguments parsed;
    parsed.usageStatus = usageError(command, message);
    return parsed;
}

// "-h", "--help".
QString dashed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

bool isNamed(Option option, const QString& argument)
{
    // Compares the whole argument, with one dash for a one-letter name and two for a longer one.
    // It serves the place before the command, where no parser has been set up yet.
    const QStringList& names = optionEntry(option).names;
    return std::any_of(names.begin(), names.end(),
                       [&argument](const QString& name) { return argument == dashed(name); });
}

// ---- the help, made from the tables

// "--frames N", "-h, --help".
QString optionLabel(Option option)
{
    const OptionEntry& entry = optionEntry(option);
    QStringList names;
    for (const QString& name : entry.names)
        names << dashed(name);
    return names.join(QStringLiteral(", ")) + (entry.valueName.isEmpty() ? QString() : u' ' + entry.valueName);
}

}  // namespace

ListEntry listEntry(const OptionLine& line)
{
    QStringList labels;
    for (const Option option : line.options)
        labels << optionLabel(option);
    // A line without its own wording borrows the description of its first option, so such a line
    // must name at least one option.
    return {labels.join(QStringLiteral(", ")),
            line.wording.isEmpty() ? optionEntry(line.options.front()).description : line.wording};
}

namespace {

qsizetype widestLabel(const std::vector<ListEntry>& entries)
{
    qsizetype widest = 0;
    for (const ListEntry& entry : entries)
        widest = std::max(widest, entry.label.size());
    return widest;
}

// The entries one to a line, their texts in a column two spaces past the
// widest label; a text's further lines in the same column.
QString listed(const std::vector<ListEntry>& entries, qsizetype labelWidth)
{
    QString text;
    // Further lines of a text are indented by the label width plus 4, the two blanks before the
    // label and the two after it: with a width of 10 they start after 14 blanks. An empty text
    // still splits into one empty piece, so lines.first() exists. A label wider than labelWidth is
    // not cut but pushes its text to the right, which is why callers pass the widest.
    for (const ListEntry& entry : entries) {
        const QStringList lines = entry.text.split(u'\n');
        text += QStringLiteral("  ") + entry.label.leftJustified(labelWidth) + QStringLiteral("  ") + lines.first()
                + u'\n';
        for (const QString& line : lines.mid(1))
            text += QString(labelWidth + 4, u' ') + line + u'\n';
    }
    return text;
}

QString listed(const std::vector<ListEntry>& entries)
{
    return listed(entries, widestLabel(entries));
}

// Every help: its usage lines and its paragraph, then its lists, then the
// exit statuses.
QString helpPage(const QStringList& usages, const QString& description, const QString& lists)
{
    QString text;
    // Seven blanks are as wide as "Usage: ", so the second and later usage lines stand under the
    // first.
    for (const QString& line : usages)
        text += (text.isEmpty() ? QStringLiteral("Usage: ") : QString(7, u' ')) + QStringLiteral("kvbatch-cli ") + line
                + u'\n';
    // `lists` has to end with an empty line of its own, as both callers see to, because the exit
    // statuses follow it directly.
    text += u'\n' + description + QStringLiteral("\n\n") + lists;
    std::vector<ListEntry> statuses;
    for (const ExitStatusEntry& status : exitStatusTable())
        statuses.push_back({QString::number(status.status), status.meaning});
    return text + QStringLiteral("Exit status:\n") + listed(statuses);
}

QString programHelp()
{
    const ProgramEntry& program = programEntry();
    std::vector<ListEntry> commands;
    for (const CommandEntry& command : commandTable()) {
        // A hidden command is missing from this list only: parseArguments still finds it in the
        // table, and its own --help works.
        if (!command.hidden)
            commands.push_back({command.name + u' ' + command.operands, command.summary});
    }
    std::vector<ListEntry> options;
    for (const OptionLine& line : program.options)
        options.push_back(listEntry(line));
    return helpPage(program.usages, program.description,
                    QStringLiteral("Commands:\n") + listed(commands) + QStringLiteral("\nOptions:\n") + listed(options)
                        + u'\n');
}

}  // namespace

// Options in sections without a heading are spelled out in brackets; sections with a heading are
// summed up in one closing "[options]", however many there are. An unheaded "-h, --help" beside
// two headed sections gives " [-h, --help] [options]" after the operands.
QString usageLine(const CommandEntry& command)
{
    QString line = command.name + u' ' + command.operands;
    bool listed = false;
    for (const OptionSection& section : command.sections) {
        if (!section.heading.isEmpty()) {
            listed = true;
            continue;
        }
        for (const OptionLine& entry : section.lines)
            line += QStringLiteral(" [") + listEntry(entry).label + u']';
    }
    return listed ? line + QStringLiteral(" [options]") : line;
}

namespace {

// A command's help, shared with the commands it documents too. Its
// options are lined up over all its sections.
QString commandHelp(Command command)
{
    // documentedWith is followed one step only. The command it names must carry the page itself:
    // if that one pointed on to a third, the loop below would leave its usage line and example
    // out.
    const CommandEntry& page = commandEntry(commandEntry(command).documentedWith.value_or(command));
    QStringList usages;
    QStringList examples;
    for (const CommandEntry& entry : commandTable()) {
        if (entry.documentedWith.value_or(entry.command) == page.command) {
            usages << usageLine(entry);
            examples << QStringLiteral("    ") + entry.example;
        }
    }
    // Collected first and laid out afterwards, because the label width is known only once the last
    // section has been measured.
    std::vector<std::pair<QString, std::vector<ListEntry>>> sections;
    qsizetype labelWidth = 0;
    for (const OptionSection& section : page.sections) {
        // These options already stand on the usage line, so they get no list.
        if (section.heading.isEmpty())
            continue;
        std::vector<ListEntry> entries;
        for (const OptionLine& line : section.lines)
            entries.push_back(listEntry(line));
        labelWidth = std::max(labelWidth, widestLabel(entries));
        sections.emplace_back(section.heading, std::move(entries));
    }
    QString lists;
    for (const auto& [heading, entries] : sections)
        lists += heading + u'\n' + listed(entries, labelWidth) + u'\n';
    return helpPage(usages,
                    page.description + QStringLiteral("\n\n") + (examples.size() == 1 ? "Example:\n" : "Examples:\n")
                        + examples.join(u'\n'),
                    lists);
}

// ---- the values' forms

// Decimal digits only: QString::toLongLong alone would take a sign and
// surrounding blanks.
std::optional<qint64> wholeNumber(const QString& text, qint64 maximum, int maximumDigits = 10)
{
    // With the default of ten digits the number fits in 64 bits, so toLongLong cannot overflow and
    // the comparison below settles the range. "4294967296" passes the digit check and is then
    // refused against INT32_MAX; "00000000001" is refused for its eleven digits.
    const QRegularExpression digits(QStringLiteral("^[0-9]{1,%1}$").arg(maximumDigits));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const qint64 value = text.toLongLong();
    if (value > maximum)
        return std::nullopt;
    return value;
}

// `text` as a value of the form `form`; none when it does not have it.
std::optional<OptionValue> formValue(const ValueForm& form, const QString& text)
{
    // Each form fills only its own fields: text for paths, words and free texts, number for whole
    // numbers, width and height for sizes. A switch gives back the empty value, which still
    // differs from none, the sign of a refusal.
    OptionValue value;
    switch (form.kind) {
    case ValueForm::Switch: return value;
    case ValueForm::Path:
        // An empty path is the one thing that sets Path apart from Text; whether the path exists
        // is not looked at here.
        if (text.isEmpty())
            return std::nullopt;
        [[fallthrough]];
    case ValueForm::Text:
    case ValueForm::EachText: value.text = text; return value;
    case ValueForm::Word:
        if (text != form.takes)
            return std::nullopt;
        value.text = text;
        return value;
    case ValueForm::WholeNumber: {
        const std::optional<qint64> number = wholeNumber(text, form.maximum);
        if (!number || *number < form.minimum)
            return std::nullopt;
        value.number = *number;
        return value;
    }
    case ValueForm::Size: {
        // No more digits than the maximum has, leading zeros included.
        const int digits = int(QString::number(form.maximum).size());
        const QStringList sides = text.split(u'x');
        // Exactly two sides are needed: "640", "640x480x2" and "640X480" are all refused, the last
        // because only a small x separates.
        if (sides.size() != 2)
            return std::nullopt;
        std::optional<qint64> sizes[2];
        for (int i = 0; i < 2; ++i) {
            sizes[i] = wholeNumber(sides[i], form.maximum, digits);
            if (!sizes[i] || *sizes[i] < form.minimum)
                return std::nullopt;
        }
        // Written back from the numbers, so leading zeros go: with a four-digit maximum,
        // "0640x0480" becomes 640 and 480.
        value.width = QString::number(*sizes[0]);
        value.height = QString::number(*sizes[1]);
        return value;
    }
    }
    return std::nullopt;
}

// What is wrong with `text` as a value of `option`.
QString refusal(const OptionEntry& option, const QString& text)
{
    // The messages put two dashes before the last name, so an option's long name has to come last
    // in its table entry.
    const QString name = option.names.last();
    const ValueForm& form = option.form;
    switch (form.kind) {
    case ValueForm::Path: return QStringLiteral("--%1 takes a path, not an empty text").arg(name);
    case ValueForm::Size:
        // The typed text goes in last, so a "%1" inside it is not taken for a place still to be
        // filled.
        return QStringLiteral("--%1 takes WIDTHxHEIGHT, each from %2 to %3, not '%4'")
            .arg(name)
            .arg(form.minimum)
            .arg(form.maximum)
            .arg(text);
    case ValueForm::WholeNumber: {
        // The form's own words win over the plain range when it has some.
        const QString takes = !form.takes.isEmpty()
                                  ? form.takes
                                  : QStringLiteral("a whole number from %1 to %2").arg(form.minimum).arg(form.maximum);
        return QStringLiteral("--%1 takes %2, not '%3'").arg(name, takes, text);
    }
    case ValueForm::Word: return QStringLiteral("--%1 takes %2, not '%3'").arg(name, form.takes, text);
    // formValue accepts any text for these forms, so it never sends them here.
    case ValueForm::Switch:
    case ValueForm::Text:
    case ValueForm::EachText: break;
    }
    return QString();
}

// The options given, with their values, in the order given: the values of
// an option QCommandLineParser keeps in order, but not the options' order
// among each other, which the row changes are applied in. `arguments` have
// been parsed already, so every option in them is one of `taken`.
std::vector<std::pair<Option, QString>> givenInOrder(const QStringList& arguments, const std::vector<Option>& taken)
{
    std::vector<std::pair<Option, QString>> given;
    // Starts past the program's name and the command. What follows "--" is operands only, and a
    // lone "-" is an operand too, the same reading QCommandLineParser has.
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--"))
            break;
        if (!argument.startsWith(u'-') || argument == QLatin1String("-"))
            continue;
        const QString named = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype equals = named.indexOf(u'=');
        // Without an equals sign the index is -1, for which left() gives the whole text. With
        // several, the first one splits: "--name=a=b" has the value "a=b".
        const QString name = named.left(equals);
        for (const Option option : taken) {
            const OptionEntry& entry = optionEntry(option);
            if (!entry.names.contains(name))
                continue;
            QString value;
            if (equals >= 0)
                value = named.mid(equals + 1);
            else if (!entry.valueName.isEmpty() && i + 1 < arguments.size())
                value = arguments[++i];
            given.emplace_back(option, value);
            break;
        }
    }
    return given;
}

// What a command's operand is, for the messages about it.
QString operandWords(Command command)
{
    switch (command) {
    case Command::Controls:
    case Command::New: return QStringLiteral("filter file");
    case Command::Rerender:
    case Command::Suggest: return QStringLiteral("manifest");
    case Command::Attach:
    case Command::Retry:
    case Command::RenderChunk: return QStringLiteral("output folder");
    case Command::Run:
    case Command::Write: break;
    }
    return QStringLiteral("setup file");
}

}  // namespace

int usageError(std::optional<Command> command, const QString& message)
{
    // An argument quoted in the message may hold a line break; the refusal still has to stay on
    // one line.
    QString line = message;
    line.replace(u'\n', u' ');
    printMessage(line);
    // Once the arguments are read, what only the setup can refuse reaches
    // a script following the events too.
    sendEvent(QStringLiteral("problem"),
              QJsonObject{{QStringLiteral("title"), QStringLiteral("Usage:")}, {QStringLiteral("message"), line}});
    // Before a command is known there is no usage line of its own to show, so the program's first
    // one stands in.
    const QString usage = QStringLiteral("Usage: kvbatch-cli %1\n")
                              .arg(command ? usageLine(commandEntry(*command)) : programEntry().usages.first());
    std::fputs(usage.toLocal8Bit().constData(), stderr);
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
    // Help and version asked for in place of a command are answered here, since the parser below
    // can only be set up for a known command.
    if (isNamed(Option::Help, name)) {
        ParsedArguments parsed;
        parsed.text = programHelp();
        return parsed;
    }
    if (isNamed(Option::Version, name)) {
        ParsedArguments parsed;
        parsed.text = QStringLiteral("kvbatch " KVBATCH_VERSION "\n");
        return parsed;
    }
    const std::vector<CommandEntry>& commands = commandTable();
    const auto entry = std::find_if(commands.begin(), commands.end(),
                                    [&name](const CommandEntry& command) { return command.name == name; });
    if (entry == commands.end()) {
        // Options belong after the command, so a leading dash here gets its own message instead of
        // being called an unknown command.
        if (name.startsWith(u'-'))
            return usage(std::nullopt, QStringLiteral("unknown option '%1' before the command").arg(name));
        return usage(std::nullopt, QStringLiteral("unknown command '%1'").arg(name));
    }
    CommandRequest request;
    request.command = entry->command;
    const Command command = request.command;

    std::vector<Option> taken = optionsOf(*entry);
    // Every command answers --help, also one whose table entry does not list it; a second
    // definition of the same name would be refused by the parser.
    if (std::find(taken.begin(), taken.end(), Option::Help) == taken.end())
        taken.push_back(Option::Help);
    QCommandLineParser parser;
    // "-frames 3" reads as "--frames 3", not as the letters f, r, a, m, e, s.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The description stays empty because the help is made from the tables, not by
    // QCommandLineParser.
    for (const Option option : taken)
        parser.addOption(QCommandLineOption(optionEntry(option).names, QString(), optionEntry(option).valueName));
    // The command is taken out so that it does not count as an operand, while the program's name
    // stays because the parser skips the first entry. parse() only reports an error, where
    // process() would print it and end the program itself.
    if (!parser.parse(QStringList{arguments[0]} + arguments.mid(2)))
        return usage(command, parser.errorText());
    // Only options given are asked about: asking about one this command does
    // not define makes Qt warn.
    const QStringList given = parser.optionNames();
    const auto isSet = [&given](const OptionEntry& option) {
        return std::any_of(option.names.begin(), option.names.end(),
                           [&given](const QString& optionName) { return given.contains(optionName); });
    };
    // Comes before the operand checks, so help needs no file to be named, but after parsing, so an
    // unknown option beside --help is still refused.
    if (isSet(optionEntry(Option::Help))) {
        ParsedArguments parsed;
        parsed.text = commandHelp(command);
        return parsed;
    }

    const QStringList operands = parser.positionalArguments();
    if (operands.isEmpty())
        return usage(command, QStringLiteral("no %1 given").arg(operandWords(command)));
    request.path = operands[0];
    if (request.path.isEmpty())
        return usage(command, QStringLiteral("the path given is empty"));
    if (command == Command::Rerender) {
        if (operands.size() < 2)
            return usage(command, QStringLiteral("no frames given"));
        for (const QString& operand : operands.mid(1)) {
            const std::optional<qint64> frame = wholeNumber(operand, INT32_MAX);
            // The bound of INT32_MAX is what lets the number be narrowed to int32_t below.
            if (!frame)
                return usage(command, QStringLiteral("'%1' is not a frame number (0, 1, 2, ...)").arg(operand));
            request.frames.push_back(int32_t(*frame));
        }
        // unique drops only equal neighbours, so the sort has to come first: "7 3 7" becomes 3, 7.
        std::sort(request.frames.begin(), request.frames.end());
        request.frames.erase(std::unique(request.frames.begin(), request.frames.end()), request.frames.end());
    } else if (command == Command::Suggest) {
        // Takes all the operands, the first of which is in request.path as well.
        request.manifests = operands;
    } else if (command == Command::RenderChunk) {
        if (operands.size() < 2)
            return usage(command, QStringLiteral("no chunk given"));
        if (operands.size() > 2)
            return usage(command, QStringLiteral("one chunk only, not also '%1'").arg(operands[2]));
        const std::optional<qint64> chunk = wholeNumber(operands[1], INT32_MAX);
        if (!chunk)
            return usage(command, QStringLiteral("'%1' is not a chunk number (0, 1, 2, ...)").arg(operands[1]));
        request.chunk = int32_t(*chunk);
    } else if (operands.size() > 1) {
        return usage(command, QStringLiteral("one %1 only, not also '%2'").arg(operandWords(command), operands[1]));
    }

    // Walks the table, not the arguments, so values are stored in the table's order whatever order
    // they were typed in. When an option is given twice, parser.value() returns the last value.
    // EachText options are left to the loop below, which keeps every one of theirs.
    for (const OptionEntry& option : optionTable()) {
        if (std::find(taken.begin(), taken.end(), option.option) == taken.end() || !isSet(option)
            || option.form.kind == ValueForm::EachText)
            continue;
        // A switch is defined without a value, so there is none to ask the parser for.
        const QString text = option.form.kind == ValueForm::Switch ? QString() : parser.value(option.names.first());
        const std::optional<OptionValue> value = formValue(option.form, text);
        if (!value)
            return usage(command, refusal(option, text));
        option.store(request, *value);
    }
    // Runs after the other options are stored, and calls store once for each time an option was
    // given, in the order typed. These texts skip formValue, so an empty one is stored too.
    for (const auto& [option, text] : givenInOrder(arguments, taken)) {
        const OptionEntry& entry = optionEntry(option);
        if (entry.form.kind == ValueForm::EachText)
            entry.store(request, OptionValue{text, 0, {}, {}});
    }
    // Options that exclude each other are compared only now, when the whole request is filled in
    // and their order no longer matters.
    if (request.replace && request.newFolder)
        return usage(command, QStringLiteral("--replace and --new-folder cannot both be given"));
    if (request.dryRun && request.saveAs)
        return usage(command, QStringLiteral("--save-as and --dry-run cannot both be given"));
    if (request.dryRun && request.events)
        return usage(command, QStringLiteral("--events and --dry-run cannot both be given: the plan goes to standard "
                                             "output too"));
    // These two commands make a setup file and have no default place for it, so the missing option
    // is an error here rather than after the work has begun.
    if ((command == Command::New || command == Command::Suggest) && !request.saveAs)
        return usage(command, QStringLiteral("no setup file to write given (-o SETUP)"));

    ParsedArguments parsed;
    // This is the only return that carries a request; the earlier ones hold a help or version
    // text, or the status of a refusal.
    parsed.request = std::move(request);
    return parsed;
}
