// kvbatch-cli: kvbatch's batches from setup files, without a display.

#include "cli/cli_commands.h"
#include "cli/cluster_commands.h"
#include "cli/command_line.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("kvbatch"));
    QCoreApplication::setApplicationName(QStringLiteral("kvbatch"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KVBATCH_VERSION));

    // Needs the QCoreApplication above, since arguments() is empty without one.
    const ParsedArguments parsed = parseArguments(QCoreApplication::arguments());
    // Tested before the request: bad usage must end with its own status, not fall through to the
    // help branch, which prints to standard output and returns 0.
    if (parsed.usageStatus)
        return *parsed.usageStatus;
    if (!parsed.request) {
        std::fputs(parsed.text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    // Each command's function supplies the process's exit status. The return after the switch is
    // reached only by a value outside the enum.
    switch (parsed.request->command) {
    case Command::Run: return runBatch(*parsed.request);
    case Command::Write: return writeBatchFiles(*parsed.request);
    case Command::Rerender: return rerenderFrames(*parsed.request);
    case Command::Attach: return attachBatch(*parsed.request);
    case Command::Retry: return retryBatch(*parsed.request);
    }
    return 0;
}
