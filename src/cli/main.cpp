// kvbatch-cli: kvbatch's batches from setup files, without a display.

#include "cli/batch_events.h"
#include "cli/cli_commands.h"
#include "cli/cli_messages.h"
#include "cli/cluster_commands.h"
#include "cli/command_line.h"
#include "cli/controls_listing.h"
#include "cli/exit_status.h"
#include "cli/suggest_command.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

int runCommand(const ParsedArguments& parsed)
{
    if (parsed.usageStatus)
        return *parsed.usageStatus;
    if (!parsed.request) {
        const bool written = std::fputs(parsed.text.toLocal8Bit().constData(), stdout) >= 0;
        return written ? ExitSuccess : ExitWriteFailed;
    }
    if (parsed.request->events)
        enableEvents();
    switch (parsed.request->command) {
    case Command::Controls: return listControls(*parsed.request);
    case Command::New: return newSetup(*parsed.request);
    case Command::Run: return runBatch(*parsed.request);
    case Command::Write: return writeBatchFiles(*parsed.request);
    case Command::Rerender: return rerenderFrames(*parsed.request);
    case Command::Attach: return attachBatch(*parsed.request);
    case Command::Retry: return retryBatch(*parsed.request);
    case Command::Suggest: return suggestBatch(*parsed.request);
    case Command::RenderChunk: return renderChunk(*parsed.request);
    }
    return ExitSuccess;
}

// What went to standard output (the help, the control file's path a
// script reads on) is only known to have arrived once it is flushed and
// closed: a full disk says so only then. A command that failed already
// keeps its own status.
int withStandardOutputWritten(int status)
{
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout) && std::fclose(stdout) == 0)
        return status;
    printProblem({QStringLiteral("Error:"), QStringLiteral("Standard output could not be written.")});
    return status == ExitSuccess ? ExitWriteFailed : status;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("kvbatch"));
    QCoreApplication::setApplicationName(QStringLiteral("kvbatch"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KVBATCH_VERSION));

    const int status = runCommand(parseArguments(QCoreApplication::arguments()));
    // Every batch ends with batch-ended, one refused before it began too.
    if (eventsEnabled() && !batchEndedSent())
        sendBatchEnded(BatchEnd::NotStarted, status);
    return withStandardOutputWritten(status);
}
