// kvbatch-bench cli [--frames N] [--kb K] [--runs R]
//
// (past 9999 frames, with the six-digit suffix and its thousand-frame
// folders; the peak is kvbatch-cli's resident memory at its largest)
//
// `kvbatch-cli write` of a setup whose filter is the synthetic one of
// `batch`, timed as a whole process from its start to its exit, against
// kvbatch-floor-writer writing as many files of the same sizes: the same
// process start, the same atomic writes, nothing else. They take turns R
// times (3 by default); each figure is the best.

#include "bench.h"
#include "bench_batch.h"

#include "core/batch/setup_file.h"
#include "core/platform/atomic_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// The resident high-water mark of process `pid` in kB, as its program has
// it since it started: a child's rusage would count the memory of the
// process it was forked from as well.
long peakOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// The process's run time in milliseconds, or -1 when it did not exit 0;
// with `peakKb`, its peak resident memory, looked at every 20 ms.
qint64 timedRun(const QString& program, const QStringList& arguments, long* peakKb = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    if (peakKb) {
        while (!process.waitForFinished(20) && process.state() != QProcess::NotRunning)
            *peakKb = std::max(*peakKb, peakOf(process.processId()));
    }
    if (!process.waitForFinished(-1) && process.state() != QProcess::NotRunning)
        return -1;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return timer.elapsed();
}

}  // namespace

int benchCli(const QStringList& args)
{
    BatchBenchOptions options;
    if (!readBatchBenchOptions("cli", args, options))
        return 2;
    QTemporaryDir work;
    QString error;
    BatchSetup setup = syntheticBatchSetup(options, &error);
    if (!work.isValid() || !setup.filter) {
        QTextStream(stderr) << "synthetic filter: " << error << '\n';
        return 1;
    }
    const QString filter = work.filePath(QStringLiteral("synthetic.kvxml"));
    const QString setupFile = work.filePath(QStringLiteral("synthetic.kvbatch"));
    setup.filterPath = filter;
    setup.filter.reset();
    if (!writeFileAtomically(filter, syntheticFilter(qsizetype(options.kb) * 1024))
        || !writeFileAtomically(setupFile, setupFileBytes(setup, work.path()))) {
        QTextStream(stderr) << "cannot write the setup\n";
        return 1;
    }

    qint64 cliMs = std::numeric_limits<qint64>::max();
    long peakKb = 0;
    qint64 floorMs = std::numeric_limits<qint64>::max();
    for (int run = 0; run < options.runs; ++run) {
        QTemporaryDir out;
        const qint64 ms = timedRun(QStringLiteral(KVBATCH_CLI),
                                   {QStringLiteral("write"), setupFile, QStringLiteral("--out"), out.path(),
                                    QStringLiteral("--seed"), QStringLiteral("1")},
                                   &peakKb);
        if (!out.isValid() || ms < 0) {
            QTextStream(stderr) << "kvbatch-cli write failed\n";
            return 1;
        }
        QStringList floorArgs{QString()};
        for (const QFileInfo& file : QDir(out.path()).entryInfoList(QDir::Files))
            floorArgs << QString::number(file.size());
        out.remove();
        cliMs = std::min(cliMs, ms);

        QTemporaryDir floorOut;
        floorArgs[0] = floorOut.path();
        const qint64 floor = floorOut.isValid() ? timedRun(QStringLiteral(KVBATCH_FLOOR_WRITER), floorArgs) : -1;
        if (floor < 0) {
            QTextStream(stderr) << "floor write failed\n";
            return 1;
        }
        floorMs = std::min(floorMs, floor);
    }
    const double ratio = double(cliMs) / double(std::max<qint64>(floorMs, 1));
    std::printf("cli: %d frames of %d KB: %lld ms; write floor %lld ms; peak %ld MB; ratio %.2f\n", options.frames,
                options.kb, static_cast<long long>(cliMs), static_cast<long long>(floorMs), peakKb / 1024, ratio);
    return 0;
}
