// kvbatch-bench local [--frames N] [--size S] [--jobs J]
//
// N frames (400) of the farm benchmark's ripple batch at S×S pixels (1024),
// which demo-render renders one at a time on one core: once by
// `kvbatch-cli run` as one process, once by `kvbatch-cli run --jobs J` (J
// the CPU count unless given), both from process start to exit, and their
// images must be the same. The floor is what a user would do with
// `xargs -P J`: the same chunk control files, written beforehand, each run by
// a demo-render process of its own, J at once, and nothing else.

#include "bench.h"
#include "farm_frames.h"

#include "core/batch/batch_chunks.h"
#include "core/batch/batch_writer.h"
#include "core/batch/random_source.h"
#include "core/batch/setup_file.h"
#include "core/platform/atomic_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The chunks' control files of `setup`, run `jobs` at a time by demo-render:
// the time in milliseconds, or -1 when one did not exit 0.
qint64 timedChunks(BatchSetup setup, int jobs)
{
    RandomSource random(1);
    WriteOptions options;
    options.framesPerChunk = framesPerChunkFor(setup, options);
    const BatchFiles files = writeBatch(setup, random.generator(), options);
    if (!files.ok())
        return -1;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NSUnbufferedIO"), QStringLiteral("YES"));
    std::vector<std::unique_ptr<QProcess>> running;
    bool failed = false;
    const auto waitForOne = [&] {
        QProcess& process = *running.front();
        process.waitForFinished(-1);
        failed = failed || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0;
        running.erase(running.begin());
    };
    QElapsedTimer timer;
    timer.start();
    for (const auto& chunk : files.chunkControlFiles) {
        if (int(running.size()) == jobs)
            waitForOne();
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(QStringLiteral(KVBATCH_DEMO_RENDER), {chunk.second});
        running.push_back(std::move(process));
    }
    while (!running.empty())
        waitForOne();
    return failed ? -1 : timer.elapsed();
}

}  // namespace

int benchLocal(const QStringList& args)
{
    const int cpus = std::max(QThread::idealThreadCount(), 1);
    const int frames = int(benchOption(args, "--frames", 400));
    const int size = int(benchOption(args, "--size", 1024));
    const int jobs = int(benchOption(args, "--jobs", cpus));
    if (frames < 1 || frames > 9999 || size < 1 || size > 65535 || jobs < 1 || jobs > cpus) {
        QTextStream(stderr) << "local: --frames 1 to 9999, --size 1 to 65535, --jobs 1 to " << cpus << '\n';
        return 2;
    }
    QTemporaryDir work;
    const QString setupFile = work.filePath(QStringLiteral("local.kvbatch"));
    if (!writeFileAtomically(setupFile, setupFileBytes(rippleSetup(frames, size), work.path()))) {
        QTextStream(stderr) << "local: cannot write the setup\n";
        return 1;
    }
    const QString single = work.filePath(QStringLiteral("one"));
    const QString atOnce = work.filePath(QStringLiteral("at-once"));
    const QString floor = work.filePath(QStringLiteral("floor"));
    for (const QString& folder : {single, atOnce, floor})
        QDir().mkpath(folder);
    const QStringList run{QStringLiteral("run"), setupFile, QStringLiteral("--seed"), QStringLiteral("1")};
    const qint64 singleMs = timedCli(run + QStringList{QStringLiteral("--out"), single});
    const qint64 atOnceMs =
        timedCli(run + QStringList{QStringLiteral("--out"), atOnce, QStringLiteral("--jobs"), QString::number(jobs)});
    BatchSetup floorSetup = rippleSetup(frames, size);
    floorSetup.outputFolder = floor;
    floorSetup.cluster.jobs = jobs;
    const qint64 floorMs = timedChunks(floorSetup, jobs);
    if (singleMs < 0 || atOnceMs < 0 || floorMs < 0) {
        QTextStream(stderr) << "local: a run failed\n";
        return 1;
    }
    if (imagesHash(single) != imagesHash(atOnce) || imagesHash(single) != imagesHash(floor)) {
        QTextStream(stderr) << "local: the images of the runs differ\n";
        return 1;
    }
    std::printf(
        "local: %d frames: one process %lld ms; %d at once %lld ms; floor %lld ms; speed-up %.2f on %d CPUs; "
        "ratio %.2f\n",
        frames, static_cast<long long>(singleMs), jobs, static_cast<long long>(atOnceMs),
        static_cast<long long>(floorMs), double(singleMs) / double(std::max<qint64>(atOnceMs, 1)), cpus,
        double(atOnceMs) / double(std::max<qint64>(floorMs, 1)));
    return 0;
}
