/*
 * Builds the text of a bash completion script from the command and option tables. One pass over
 * the commands gathers their names, their options and what their first operand completes to; a
 * second pass over the options gathers those that take a value. The pieces are case branches,
 * which the script template at the end puts in place, so a change to the tables reaches the
 * completion without an edit here.
 */
#include "cli/pages/bash_completion.h"

#include "cli/command_table.h"

namespace {

// One letter takes one dash, a longer name two: "h" becomes "-h", "help" becomes "--help".
QString dashed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// What the shell offers for an operand or a value named `name`: folders
// for a folder, kvbatch's setups for a setup, manifests for a manifest, any
// file for a path; nothing for a number or a text.
QString filesFor(const QString& name)
{
    if (name == QLatin1String("DIR"))
        return QStringLiteral("_filedir -d");
    if (name == QLatin1String("SETUP"))
        return QStringLiteral("_filedir kvbatch");
    if (name == QLatin1String("MANIFEST"))
        return QStringLiteral("_filedir csv");
    if (name == QLatin1String("PATH"))
        return QStringLiteral("_filedir");
    // Callers take the empty string as a sign to write no case branch at all.
    return QString();
}

}  // namespace

QString kvbatchCliBashCompletion()
{
    QStringList commands;
    QString optionCases;
    QString operandCases;
    for (const CommandEntry& command : commandTable()) {
        if (command.hidden)
            continue;
        commands << command.name;
        QStringList options;
        for (const Option option : optionsOf(command)) {
            for (const QString& name : optionEntry(option).names)
                options << dashed(name);
        }
        // A command whose sections already list the help option has it from the loop above; adding
        // it only when absent avoids offering it twice.
        if (!options.contains(QStringLiteral("--help")))
            options << QStringLiteral("-h") << QStringLiteral("--help");
        optionCases += QStringLiteral("        %1) options='%2' ;;\n").arg(command.name, options.join(u' '));
        // Only the first operand names a file; a manifest's frames are numbers.
        const QString files = filesFor(command.operands.section(u' ', 0, 0));
        // The script counts the operands before the cursor, and this guard offers files only while
        // that count is 0. For a command taking DIR, folders are offered for the first operand and
        // no longer once one has been typed.
        if (!files.isEmpty())
            operandCases += QStringLiteral("        %1) [ \"$operands\" -eq 0 ] && %2 ;;\n").arg(command.name, files);
    }
    QString valueCases;
    QStringList valued;
    for (const OptionEntry& option : optionTable()) {
        if (option.valueName.isEmpty())
            continue;
        QStringList names;
        for (const QString& name : option.names)
            names << dashed(name);
        // Options without file completion are gathered too: the script needs them all to know
        // which words are values and not operands.
        valued << names;
        if (const QString files = filesFor(option.valueName); !files.isEmpty())
            valueCases += QStringLiteral("    %1) %2; return ;;\n").arg(names.join(u'|'), files);
    }

    // The file branches (%2) must stand before the general one (%3), as bash runs the first
    // pattern that matches; the general one then offers nothing for a number or a text. %3 is used
    // again in the counting loop to step over an option's value. That loop starts at 2 because
    // words 0 and 1 are the program and the command. All five texts go to one arg() call, so a
    // percent sign inside one of them is not taken for a placeholder.
    return QStringLiteral(
               "# bash completion for kvbatch-cli, made from its command table.\n"
               "_kvbatch_cli()\n"
               "{\n"
               "    local cur prev words cword\n"
               "    _init_completion || return\n"
               "    if [ \"$cword\" -eq 1 ]; then\n"
               "        COMPREPLY=($(compgen -W '%1 -h --help -v --version' -- \"$cur\"))\n"
               "        return\n"
               "    fi\n"
               "    case $prev in\n"
               "%2"
               "    %3) return ;;\n"
               "    esac\n"
               "    local options=''\n"
               "    case ${words[1]} in\n"
               "%4"
               "    esac\n"
               "    if [[ $cur == -* ]]; then\n"
               "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
               "        return\n"
               "    fi\n"
               "    # The operands before this word, options and their values left out.\n"
               "    local i operands=0\n"
               "    for ((i = 2; i < cword; i++)); do\n"
               "        case ${words[i]} in\n"
               "        %3) ((i++)) ;;\n"
               "        -*) ;;\n"
               "        *) ((operands++)) ;;\n"
               "        esac\n"
               "    done\n"
               "    case ${words[1]} in\n"
               "%5"
               "    esac\n"
               "}\n"
               "complete -F _kvbatch_cli kvbatch-cli\n")
        .arg(commands.join(u' '), valueCases, valued.join(u'|'), optionCases, operandCases);
}
