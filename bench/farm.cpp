// kvbatch-bench farm [--frames N] [--size S]
// kvbatch-bench farm-submit [--frames N] [--chunks K] [--runs R] [--write-on-nodes]
//
// farm: N frames (400) of the ripple filter at S×S pixels (1024), rendered by
// demo-render, which renders one frame at a time on one core: once by
// `kvbatch-cli run` on this computer, once by `kvbatch-cli run --slurm` on
// the cluster in chunks sized for its C CPUs (C tasks). Both from process
// start to exit; the images must be the same.
//
// farm-submit: a batch of N frames (10 000) written in K chunks (100) with
// its job script and accepted by sbatch (held, then cancelled, so nothing
// renders), against writing the same batch for a local run. Best of R (3).
//
// farm-submit --write-on-nodes: the same batch submitted by the cluster
// runner without its run files (the tasks would write them): its manifest,
// the tasks' setup and filter copy, the job script and the record, until
// the runner says the job was accepted; against sbatch alone accepting the
// same array of a job script that does nothing. Also the files and folders
// the submit left in the output folder. Best of R (3).
//
// Both run on the cluster SLURM_CONF names; without one they start the
// throwaway cluster of script/slurm-up and stop it afterwards.

#include "bench.h"
#include "farm_frames.h"

#include "cluster/cluster_files.h"
#include "cluster/cluster_runner.h"
#include "cluster/slurm_scheduler.h"
#include "core/batch/batch_writer.h"
#include "core/batch/random_source.h"
#include "core/batch/setup_file.h"
#include "core/filter/filter_loader.h"
#include "core/platform/atomic_file.h"
#include "core/platform/path_join.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// The cluster SLURM_CONF names, or a throwaway one for as long as this lives.
class BenchCluster {
public:
    BenchCluster()
    {
        if (!qEnvironmentVariableIsEmpty("SLURM_CONF")) {
            mReady = true;
            return;
        }
        QProcess up;
        up.setProcessChannelMode(QProcess::MergedChannels);
        up.start(QStringLiteral(KVBATCH_SOURCE_DIR "/script/slurm-up"), {mDir.path()});
        up.waitForFinished(120000);
        mSaid = QString::fromLocal8Bit(up.readAll()).trimmed();
        mStarted = true;
        if (up.exitStatus() == QProcess::NormalExit && up.exitCode() == 0) {
            qputenv("SLURM_CONF", QDir(mDir.path()).filePath(QStringLiteral("slurm.conf")).toLocal8Bit());
            mReady = true;
        }
    }
    ~BenchCluster()
    {
        if (mStarted)
            QProcess::execute(QStringLiteral(KVBATCH_SOURCE_DIR "/script/slurm-down"), {mDir.path()});
    }
    BenchCluster(const BenchCluster&) = delete;
    BenchCluster& operator=(const BenchCluster&) = delete;

    bool ready() const { return mReady; }
    const QString& said() const { return mSaid; }

private:
    QTemporaryDir mDir;
    bool mStarted = false;
    bool mReady = false;
    QString mSaid;
};

// CPUs of the cluster's nodes, added up.
int clusterCpus()
{
    QProcess sinfo;
    sinfo.start(QStringLiteral("sinfo"),
                {QStringLiteral("-h"), QStringLiteral("-N"), QStringLiteral("-o"), QStringLiteral("%c")});
    sinfo.waitForFinished(30000);
    int cpus = 0;
    for (const QString& line : QString::fromLocal8Bit(sinfo.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        cpus += line.trimmed().toInt();
    return cpus;
}

}  // namespace

int benchFarm(const QStringList& args)
{
    const int frames = int(benchOption(args, "--frames", 400));
    const int size = int(benchOption(args, "--size", 1024));
    if (frames < 1 || frames > 9999 || size < 1 || size > 65535) {
        QTextStream(stderr) << "farm: --frames 1 to 9999, --size 1 to 65535\n";
        return 2;
    }
    BenchCluster cluster;
    if (!cluster.ready()) {
        QTextStream(stderr) << "farm: no cluster: " << cluster.said() << '\n';
        return 1;
    }
    const int cpus = std::max(clusterCpus(), 1);
    QTemporaryDir work;
    const QString setupFile = work.filePath(QStringLiteral("farm.kvbatch"));
    if (!writeFileAtomically(setupFile, setupFileBytes(rippleSetup(frames, size), work.path()))) {
        QTextStream(stderr) << "farm: cannot write the setup\n";
        return 1;
    }
    const QString local = work.filePath(QStringLiteral("local"));
    const QString farm = work.filePath(QStringLiteral("cluster"));
    QDir().mkpath(local);
    QDir().mkpath(farm);
    const int chunk = (frames + cpus - 1) / cpus;
    const qint64 localMs = timedCli({QStringLiteral("run"), setupFile, QStringLiteral("--out"), local,
                                     QStringLiteral("--seed"), QStringLiteral("1")});
    const qint64 clusterMs =
        timedCli({QStringLiteral("run"), setupFile, QStringLiteral("--out"), farm, QStringLiteral("--seed"),
                  QStringLiteral("1"), QStringLiteral("--slurm"), QStringLiteral("--chunk"), QString::number(chunk)});
    if (localMs < 0 || clusterMs < 0) {
        QTextStream(stderr) << "farm: a run failed\n";
        return 1;
    }
    if (imagesHash(local) != imagesHash(farm)) {
        QTextStream(stderr) << "farm: the cluster's images differ from the local run's\n";
        return 1;
    }
    std::printf("farm: %d frames: local %lld ms; cluster %lld ms; speed-up %.2f on %d CPUs\n", frames,
                static_cast<long long>(localMs), static_cast<long long>(clusterMs),
                double(localMs) / double(std::max<qint64>(clusterMs, 1)), cpus);
    return 0;
}

namespace {

// The files and folders under `folder`.
int entriesUnder(const QString& folder)
{
    int entries = 0;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++entries;
    }
    return entries;
}

// One submit of `base` into `out` with its run files left to the tasks, by
// the cluster runner, held: its time until the job was accepted, or -1.
qint64 submitWithoutRunFiles(const BatchSetup& base, const QString& out, int32_t chunkSize)
{
    BatchSetup setup = base;
    setup.outputFolder = out;
    setup.cluster.renderOn = RenderOn::Slurm;
    setup.cluster.framesPerTask = chunkSize;
    // Held: accepted and queued, and never run.
    setup.cluster.extraArguments = QStringLiteral("--hold");
    RandomSource random(1);
    setup.random = random.state();
    WriteOptions options;
    options.framesPerChunk = chunkSize;
    options.runFiles = false;

    QElapsedTimer timer;
    timer.start();
    const BatchSetup before = setup;
    const BatchFiles files = writeBatch(setup, random.generator(), options);
    QString error;
    if (!files.ok() || !writeTaskSetup(before, &error)) {
        QTextStream(stderr) << "farm-submit: the write failed " << error << '\n';
        return -1;
    }
    ClusterBatch batch = clusterBatchFor(setup, files);
    batch.taskWriter = TaskWriter{QStringLiteral(KVBATCH_CLI), QStringLiteral(KVBATCH_VERSION)};
    ClusterRunner runner;
    QEventLoop loop;
    qint64 ms = -1;
    QString jobId;
    QObject::connect(&runner, &ClusterRunner::submitted, &runner, [&](const QString& id) {
        ms = timer.elapsed();
        jobId = id;
        runner.detach();
    });
    std::optional<ClusterEnd> end;
    QObject::connect(&runner, &ClusterRunner::finished, &loop, [&](const ClusterEnd& ended) {
        end = ended;
        loop.quit();
    });
    runner.start(batch);
    if (!end)
        loop.exec();
    if (!jobId.isEmpty())
        SlurmScheduler().cancel(jobId);
    if (ms < 0)
        QTextStream(stderr) << "farm-submit: " << end->error.value_or(QStringLiteral("not submitted")) << '\n';
    // The first poll, killed by the detach, is let end before the runner goes.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    return ms;
}

// sbatch alone: the same held array of a job script that does nothing.
qint64 submitFloor(int32_t chunks)
{
    QTemporaryDir out;
    ArraySubmission submission;
    submission.jobScript = out.filePath(QStringLiteral("nothing.sh"));
    submission.outputFolder = out.path();
    submission.jobName = QStringLiteral("kvbatch-bench");
    submission.settings.extraArguments = QStringLiteral("--hold");
    for (int32_t chunk = 0; chunk < chunks; ++chunk)
        submission.tasks.push_back(chunk);
    if (!writeFileAtomically(submission.jobScript, "#!/bin/sh\ntrue\n"))
        return -1;
    SlurmScheduler slurm;
    QElapsedTimer timer;
    timer.start();
    const Submitted submitted = slurm.submit(submission);
    const qint64 ms = timer.elapsed();
    if (!submitted.jobId.isEmpty())
        slurm.cancel(submitted.jobId);
    if (submitted.error) {
        QTextStream(stderr) << "farm-submit: " << *submitted.error << '\n';
        return -1;
    }
    return ms;
}

int benchFarmSubmitNodes(const BatchSetup& base, int frames, int chunks, int runs)
{
    const int32_t chunkSize = (frames + chunks - 1) / chunks;
    const int32_t arrayTasks = (frames + chunkSize - 1) / chunkSize;
    qint64 submitMs = std::numeric_limits<qint64>::max();
    qint64 floorMs = std::numeric_limits<qint64>::max();
    int written = 0;
    for (int run = 0; run < runs; ++run) {
        const qint64 floor = submitFloor(arrayTasks);
        QTemporaryDir out;
        const qint64 ms = submitWithoutRunFiles(base, out.path(), chunkSize);
        if (floor < 0 || ms < 0)
            return 1;
        floorMs = std::min(floorMs, floor);
        submitMs = std::min(submitMs, ms);
        written = std::max(written, entriesUnder(out.path()));
    }
    std::printf("farm-submit-nodes: %d frames in %d chunks: %lld ms; floor %lld ms; files written %d; ratio %.2f\n",
                frames, arrayTasks, static_cast<long long>(submitMs), static_cast<long long>(floorMs), written,
                double(submitMs) / double(std::max<qint64>(floorMs, 1)));
    return 0;
}

}  // namespace

int benchFarmSubmit(const QStringList& args)
{
    const int frames = int(benchOption(args, "--frames", 10000));
    const int chunks = int(benchOption(args, "--chunks", 100));
    const int runs = int(benchOption(args, "--runs", 3));
    if (frames < 1 || frames > 9999999 || chunks < 1 || chunks > frames || runs < 1) {
        QTextStream(stderr) << "farm-submit: --frames 1 or more, --chunks 1 to the frames, --runs 1 or more\n";
        return 2;
    }
    BenchCluster cluster;
    if (!cluster.ready()) {
        QTextStream(stderr) << "farm-submit: no cluster: " << cluster.said() << '\n';
        return 1;
    }
    BatchSetup base = rippleSetup(frames, 512);
    base.suffixStyle = 3;  // six digits: up to 999999 frames
    base.prefix = QStringLiteral("img");
    if (args.contains(QLatin1String("--write-on-nodes")))
        return benchFarmSubmitNodes(base, frames, chunks, runs);
    const int32_t chunkSize = (frames + chunks - 1) / chunks;

    qint64 submitMs = std::numeric_limits<qint64>::max();
    qint64 floorMs = std::numeric_limits<qint64>::max();
    SlurmScheduler slurm;
    for (int run = 0; run < runs; ++run) {
        {
            QTemporaryDir out;
            BatchSetup setup = base;
            setup.outputFolder = out.path();
            RandomSource random(1);
            QElapsedTimer timer;
            timer.start();
            const BatchFiles files = writeBatch(setup, random.generator());
            const qint64 ms = timer.elapsed();
            if (!files.ok()) {
                QTextStream(stderr) << "farm-submit: the local write failed\n";
                return 1;
            }
            floorMs = std::min(floorMs, ms);
        }
        QTemporaryDir out;
        BatchSetup setup = base;
        setup.outputFolder = out.path();
        RandomSource random(1);
        WriteOptions options;
        options.framesPerChunk = chunkSize;
        QElapsedTimer timer;
        timer.start();
        const BatchFiles files = writeBatch(setup, random.generator(), options);
        ClusterBatch batch;
        batch.scheduler = slurm.name();
        batch.tool = *setup.toolPath;
        batch.outputFolder = out.path();
        ArraySubmission submission;
        submission.jobScript = joinPathComponent(out.path(), kJobScriptName);
        submission.outputFolder = out.path();
        submission.jobName = QStringLiteral("kvbatch-bench");
        // Held: accepted and queued, and never run.
        submission.settings.extraArguments = QStringLiteral("--hold");
        for (const auto& [chunk, path] : files.chunkControlFiles)
            submission.tasks.push_back(chunk);
        const bool scriptWritten = writeFileAtomically(submission.jobScript,
                                                       jobScriptBytes(batch, slurm.taskIndexVariable()));
        const Submitted submitted = slurm.submit(submission);
        const qint64 ms = timer.elapsed();
        if (!submitted.jobId.isEmpty())
            slurm.cancel(submitted.jobId);
        if (!files.ok() || !scriptWritten || submitted.error) {
            QTextStream(stderr) << "farm-submit: " << submitted.error.value_or(QStringLiteral("the write failed"))
                                << '\n';
            return 1;
        }
        submitMs = std::min(submitMs, ms);
    }
    std::printf("farm-submit: %d frames in %d chunks: %lld ms; floor %lld ms; ratio %.2f\n", frames, chunks,
                static_cast<long long>(submitMs), static_cast<long long>(floorMs),
                double(submitMs) / double(std::max<qint64>(floorMs, 1)));
    return 0;
}
