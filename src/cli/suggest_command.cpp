/*
 * Proposes the next batch from the given manifests and writes its setup file. Refusals come before
 * the write, each with its own exit status, so a failed proposal or too many frames leaves the
 * output path untouched.
 */
#include "cli/suggest_command.h"

#include "cli/cli_messages.h"
#include "cli/exit_status.h"
#include "core/batch/random_source.h"
#include "core/explore/next_batch.h"
#include "core/platform/atomic_file.h"

#include <QFileInfo>

int suggestBatch(const CommandRequest& request)
{
    // Written whole or not at all, as new's -o: a file already there is
    // replaced only once the new one is complete.
    const QString out = QFileInfo(request.saveAs.value_or(QString())).absoluteFilePath();

    NextBatchOptions options;
    // Without --frames the default that NextBatchOptions starts with stays.
    options.frames = request.overrides.frameCount.value_or(options.frames);
    options.evolve = request.evolve;
    options.variation = request.variation;
    RandomSource random;
    // The proposal gets the folder the file will lie in, which is why the output path was made
    // absolute first.
    const ProposedSetupFile file = proposedSetupFile(request.manifests, options, request.overrides.seed,
                                                     QFileInfo(out).absolutePath(), random);
    if (file.next.error) {
        printProblem(*file.next.error);
        return ExitBadSetup;
    }
    // Tested only now because the suffix style comes from the proposed setup. No limit means any
    // count passes this test.
    const std::optional<int32_t> limit = frameLimitForSuffixStyle(file.next.setup.suffixStyle);
    if (limit && options.frames > *limit)
        return usageError(request.command,
                          QStringLiteral("--frames can be at most %1 with this setup's file name suffix, not %2")
                              .arg(*limit)
                              .arg(options.frames));
    QString error;
    if (!writeFileAtomically(out, file.bytes, &error)) {
        printMessage(error);
        printProblem(errorAlert(QStringLiteral("Could not write the setup file %1.").arg(out)));
        return ExitWriteFailed;
    }
    // The seed is printed from the finished proposal, so it is shown also when none was asked for.
    printMessage(QStringLiteral("%1 frames from %2 batches, seed %3: %4")
                     .arg(file.next.setup.frameCount)
                     .arg(file.next.setup.parents.size())
                     .arg(file.seed)
                     .arg(out));
    return ExitSuccess;
}
