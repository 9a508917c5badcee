/*
 * Writes three manual pages as roff source and returns each as one string. The page for
 * kvbatch-cli is assembled from the same tables and the same listEntry() and usageLine() texts as
 * its help, with each table text passed through roff() on its way in. The other two pages are
 * fixed text with the escapes already in it. All three open with heading(), which carries the
 * version.
 */
#include "cli/pages/man_pages.h"

#include "cli/command_line.h"
#include "cli/command_table.h"

namespace {

// The help's texts as roff input: its line breaks become spaces (man fills
// the lines to the reader's terminal), a backslash and a hyphen are kept as
// they are, and no line can be read as a request.
QString roff(const QString& text)
{
    // This also trims the ends and leaves a single line, so the test for a leading dot or quote
    // below looks at the only place where a request could start.
    QString out = text.simplified();
    // Backslashes have to go first: done after the hyphens, this would also rewrite the backslash
    // added there, and "-h" would end as "\e-h" instead of "\-h". In this order "a\b-c" becomes
    // "a\eb\-c".
    out.replace(u'\\', QStringLiteral("\\e"));
    out.replace(u'-', QStringLiteral("\\-"));
    // roff reads a line beginning with a dot or an apostrophe as a request. The zero-width "\&" in
    // front makes it ordinary text without printing anything.
    if (out.startsWith(u'.') || out.startsWith(u'\''))
        out.prepend(QStringLiteral("\\&"));
    return out;
}

// The name is inserted as it is, so callers pass it with its hyphens already escaped.
QString heading(const QString& name, const QString& section)
{
    return QStringLiteral(".TH %1 %2 \"\" \"kvbatch %3\" \"User Commands\"\n")
        .arg(name, section, QStringLiteral(KVBATCH_VERSION));
}

// A list entry as a tagged paragraph: its label in bold, its text below.
QString tagged(const ListEntry& entry)
{
    // .TP takes the line after it as the label and what follows as the indented text, so each must
    // keep its own line. Both go to one arg() call, so a "%2" within a label is not replaced.
    return QStringLiteral(".TP\n.B \"%1\"\n%2\n").arg(roff(entry.label), roff(entry.text));
}

// Reuses tagged() with the number as the label, so the statuses are laid out like the options.
QString exitStatuses()
{
    QString text = QStringLiteral(".SH \"EXIT STATUS\"\n");
    for (const ExitStatusEntry& status : exitStatusTable())
        text += tagged({QString::number(status.status), status.meaning});
    return text;
}

QString commands()
{
    QString text = QStringLiteral(".SH COMMANDS\n");
    for (const CommandEntry& command : commandTable()) {
        if (command.hidden)
            continue;
        text += QStringLiteral(".SS \"%1\"\n").arg(roff(usageLine(command)));
        // A command documented with another gets only its summary and a pointer to that one, as
        // retry does to attach. Its sections, if it has some, are still listed below.
        if (command.documentedWith)
            text += roff(command.summary) + QStringLiteral("; see ") + roff(commandEntry(*command.documentedWith).name)
                    + QStringLiteral(".\n");
        else
            text += roff(command.description) + u'\n';
        for (const OptionSection& section : command.sections) {
            // Options in a section without a heading are named in the usage line, which was
            // written above.
            if (section.heading.isEmpty())
                continue;
            QString title = section.heading;
            // The help's headings may end in a colon; as a title of its own here, "Options:"
            // becomes "Options".
            if (title.endsWith(u':'))
                title.chop(1);
            text += QStringLiteral(".PP\n.I \"%1\"\n").arg(roff(title));
            for (const OptionLine& line : section.lines)
                text += tagged(listEntry(line));
        }
    }
    return text;
}

}  // namespace

// Literal parts are written with their escapes in place, while texts from the tables go through
// roff(). Passing a literal through it as well would escape its backslashes a second time and
// print the requests as text.
QString kvbatchCliManPage()
{
    const ProgramEntry& program = programEntry();
    QString text = heading(QStringLiteral("KVBATCH\\-CLI"), QStringLiteral("1"));
    text +=
        QStringLiteral(".SH NAME\nkvbatch\\-cli \\- render kvbatch's batches from setup files, without a display\n");
    text += QStringLiteral(".SH SYNOPSIS\n");
    // The program name is set in bold on its own line and the rest of the usage follows on the
    // next; .br then ends the output line, as man would otherwise run the usages together.
    for (const QString& usage : program.usages)
        text += QStringLiteral(".B kvbatch\\-cli\n%1\n.br\n").arg(roff(usage));
    text += QStringLiteral(".SH DESCRIPTION\n%1\n").arg(roff(program.description));
    text += QStringLiteral(".SH OPTIONS\n");
    for (const OptionLine& line : program.options)
        text += tagged(listEntry(line));
    text += commands();
    text += exitStatuses();
    text += QStringLiteral(
        ".SH \"SEE ALSO\"\n.BR kvbatch (1);\n"
        "the user's manual, /usr/share/doc/kvbatch/docs/manual.md\n");
    return text;
}

// Nothing here comes from the command table, so a change in what kvbatch opens or where it keeps
// its files has to be made in this text by hand.
QString kvbatchManPage()
{
    // The adjacent literals join without a break. A piece without "\n" runs on into the next, as
    // the long paragraphs do, and a request such as .TP works only if the piece before it ends in
    // "\n".
    return heading(QStringLiteral("KVBATCH"), QStringLiteral("1"))
           + QStringLiteral(
               ".SH NAME\n"
               "kvbatch \\- render many variations of one image filter with a render tool\n"
               ".SH SYNOPSIS\n"
               ".B kvbatch\n"
               "[\\fIFILE\\fR | \\fIFOLDER\\fR]\n"
               ".br\n"
               ".B kvbatch \\-\\-demo\n"
               ".SH DESCRIPTION\n"
               "kvbatch opens a filter file (.kvxml), lets you switch on the controls to vary, give each a "
               "range and a mode, and renders a numbered series of frames with the command\\-line render "
               "tool you choose: one run file per frame and one control file for the batch, the tool's "
               "progress followed on a sheet.\n"
               ".PP\n"
               "\\fIFILE\\fR is opened as dropping it on the window opens it: a filter (.kvxml), a saved "
               "setup (.kvbatch), or a batch's manifest (kvbatch_manifest.csv) in the results gallery; "
               "\\fIFOLDER\\fR, a batch's output folder, opens in the gallery too.\n"
               ".TP\n"
               ".B \\-\\-demo\n"
               "Starts kvbatch in a demo profile of its own, kept apart from your settings: "
               "kvbatch\\-demo\\-render, a stand\\-in render tool installed beside kvbatch, as the render "
               "tool, the Ripple example as the filter and a scratch output folder, so Start renders a "
               "batch at once.\n"
               ".SH FILES\n"
               ".TP\n"
               ".I ~/.config/kvbatch/kvbatch.conf\n"
               "The paths chosen and the window's layout (under $XDG_CONFIG_HOME when it is set).\n"
               ".TP\n"
               ".I ~/.local/share/kvbatch/demo\n"
               "The demo profile and its output folder (under $XDG_DATA_HOME when it is set).\n"
               ".TP\n"
               ".I /usr/share/doc/kvbatch/docs/manual.md\n"
               "The user's manual, which Help > kvbatch Manual (F1) shows.\n"
               ".TP\n"
               ".I /usr/share/kvbatch/examples\n"
               "Example filters.\n"
               ".SH \"SEE ALSO\"\n"
               ".BR kvbatch\\-cli (1),\n"
               ".BR kvbatch\\-demo\\-render (1)\n");
}

// Fixed text like the page above, so hyphens that must print as typed, as in option and program
// names, carry their backslash in the literal.
QString kvbatchDemoRenderManPage()
{
    return heading(QStringLiteral("KVBATCH\\-DEMO\\-RENDER"), QStringLiteral("1"))
           + QStringLiteral(
               ".SH NAME\n"
               "kvbatch\\-demo\\-render \\- a stand\\-in render tool for trying kvbatch\n"
               ".SH SYNOPSIS\n"
               ".B kvbatch\\-demo\\-render\n"
               ".I CONTROLFILE\n"
               ".SH DESCRIPTION\n"
               "Reads every Task of the control file kvbatch wrote, draws a picture from the values of "
               "each task's run file and writes it to the task's Result path in the format the control "
               "file names (JPG, PNG, TIF or TGA), printing its progress as it goes. The same values "
               "give the same picture. kvbatch \\-\\-demo runs it as its render tool.\n"
               ".SH \"EXIT STATUS\"\n"
               "0 when every image is written; otherwise not 0, with the reason on standard error.\n"
               ".SH \"SEE ALSO\"\n"
               ".BR kvbatch (1),\n"
               ".BR kvbatch\\-cli (1)\n");
}
