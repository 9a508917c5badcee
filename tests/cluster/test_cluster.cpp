// Batches on a real Slurm cluster: the throwaway single-node one that
// script/test starts (script/slurm-up) and names in SLURM_CONF. kvbatch-cli
// is run as a user runs it and the window's cluster sheet follows what it
// left running; demo-render is the tool, and every cluster run is held
// against a local run of the same setup and seed. A squeue or sbatch of
// the test's own, put before the real one on PATH, plays a scheduler that
// is slow to answer or does not answer at all. Without a cluster every
// case fails, saying so: a missing cluster must not pass as a skip.

#include "cluster/cluster_check.h"
#include "core/batch/batch_setup.h"
#include "core/batch/setup_file.h"
#include "core/filter/filter_loader.h"
#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/cluster/cluster_choice.h"
#include "window/cluster/cluster_close_question.h"
#include "window/cluster/cluster_sheet.h"
#include "window/run/batch_end_line.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <sys/types.h>

namespace {

constexpr int kRunTimeoutMs = 240000;
constexpr int kBadSetup = 3;
constexpr int kToolFailed = 5;
constexpr int kAborted = 6;
constexpr int kLeftRunning = 7;

struct CliRun {
    int status = -1;
    QString err;
    QByteArray out;
};

CliRun finish(QProcess& process)
{
    CliRun run;
    if (!process.waitForFinished(kRunTimeoutMs)) {
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.status = process.exitCode();
    }
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    run.out = process.readAllStandardOutput();
    return run;
}

void startCli(QProcess& process, const QStringList& arguments, const QMap<QString, QString>& set = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = set.begin(); it != set.end(); ++it)
        environment.insert(it.key(), it.value());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KVBATCH_CLI), arguments);
}

CliRun runCli(const QStringList& arguments, const QMap<QString, QString>& set = {})
{
    QProcess process;
    startCli(process, arguments, set);
    return finish(process);
}

// The images of a folder by name, with their bytes.
QMap<QString, QByteArray> images(const QString& folder, const QString& pattern = QStringLiteral("*.jpg"))
{
    QMap<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList({pattern}, QDir::Files))
        files[name] = readTestFile(QDir(folder).filePath(name));
    return files;
}

// Files a finished cluster batch must not leave: run files, control files,
// the job script, task logs and status files, the batch record, and the
// setup and filter copy the tasks of a batch written on the nodes start from.
QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("bth-run-*"), QStringLiteral("controlfile*"),
                                   QStringLiteral("kvbatch_task-*"), QStringLiteral("kvbatch_job.sh"),
                                   QStringLiteral("kvbatch_cluster.*")},
                                  QDir::Files);
}

// The run and control files in `folder` by name, with their bytes; in the
// control files, `folder` itself reads as `asIn`, so two batches' compare.
QMap<QString, QByteArray> runAndControlFiles(const QString& folder, const QString& asIn)
{
    QMap<QString, QByteArray> files;
    for (const QString& name :
         QDir(folder).entryList({QStringLiteral("bth-run-*"), QStringLiteral("controlfile*")}, QDir::Files)) {
        QByteArray bytes = readTestFile(QDir(folder).filePath(name));
        if (name.startsWith(QLatin1String("controlfile")))
            bytes.replace(folder.toUtf8(), asIn.toUtf8());
        files[name] = bytes;
    }
    return files;
}

// The job the batch record in `folder` names for its first chunk.
QString recordedJobId(const QString& folder)
{
    static const QRegularExpression job(QStringLiteral("\"job\": \"([0-9]+)\""));
    return job.match(QString::fromUtf8(readTestFile(QDir(folder).filePath(QStringLiteral("kvbatch_cluster.json")))))
        .captured(1);
}

// The job id once the batch record holds it: a task may start, and write
// its log, before kvbatch-cli has written the record sbatch's answer goes in.
QString awaitJobId(const QString& folder)
{
    QDeadlineTimer deadline(60000);
    QString id = recordedJobId(folder);
    while (id.isEmpty() && !deadline.hasExpired()) {
        QTest::qWait(50);
        id = recordedJobId(folder);
    }
    return id;
}

// The tasks of `jobId` squeue still lists, one line each.
QStringList queuedTasks(const QString& jobId)
{
    QProcess squeue;
    squeue.start(QStringLiteral("squeue"), {"-h", "-r", "-j", jobId, "-o", "%i %T"});
    squeue.waitForFinished(30000);
    return QString::fromLocal8Bit(squeue.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

template <typename T>
T* sheetChild(const ClusterSheet& sheet, const char* name)
{
    T* found = sheet.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("the cluster sheet has no %s", name);
    return found;
}

// Runs the event loop until the sheet's run has ended.
bool waitForEnd(const ClusterSheet& sheet)
{
    QElapsedTimer clock;
    clock.start();
    while (!sheet.end() && clock.elapsed() < kRunTimeoutMs)
        QTest::qWait(100);
    return sheet.end().has_value();
}

// Waits for the sheet's run to end, then checks that it ended in an abort
// that left nothing behind: no task of the job queued, no file of the
// batch in `out`.
void verifyAbortLeftNothing(const ClusterSheet& sheet, const QString& jobId, const QString& out)
{
    QVERIFY(waitForEnd(sheet));
    QCOMPARE(sheet.end()->kind, ClusterEnd::Kind::Aborted);
    QVERIFY(!sheet.end()->error);
    QCOMPARE(queuedTasks(jobId), QStringList());
    QCOMPARE(leftovers(out), QStringList());
}

bool waitForFile(const QString& path, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!QFile::exists(path) && clock.elapsed() < timeoutMs)
        QTest::qWait(100);
    return QFile::exists(path);
}

bool isAlive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

// `name` in `folder`: a sh script that runs `before`, then the real
// command of that name with the arguments it was given.
void writeCommandBeforeReal(const QString& folder, const QString& name, const QString& before)
{
    const QString real = QStandardPaths::findExecutable(name);
    if (real.isEmpty() || !QDir().mkpath(folder))
        qFatal("cannot put a %s of its own before the real one", qPrintable(name));
    const QString script = folder + u'/' + name;
    writeTestFile(script, QStringLiteral("#!/bin/sh\n%1\nexec '%2' \"$@\"\n").arg(before, real).toUtf8());
    QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
}

// A squeue put before the real one on PATH for one test, which hangs while
// hang(true) holds, as squeue does against a controller that takes no
// calls; otherwise it is the real squeue. It notes the pid of each call it
// holds, so a test can see whether that call still waits.
class HangingSqueue {
public:
    explicit HangingSqueue(const QString& folder)
        : mFlag(folder + QStringLiteral("/hang"))
        , mPids(folder + QStringLiteral("/pids"))
        , mPath(qgetenv("PATH"))
    {
        writeCommandBeforeReal(
            folder, QStringLiteral("squeue"),
            QStringLiteral("if [ -e '%1' ]; then echo $$ >> '%2'; exec sleep 600; fi").arg(mFlag, mPids));
        qputenv("PATH", folder.toLocal8Bit() + ':' + mPath);
    }
    ~HangingSqueue()
    {
        qputenv("PATH", mPath);
        QFile::remove(mFlag);
    }
    HangingSqueue(const HangingSqueue&) = delete;
    HangingSqueue& operator=(const HangingSqueue&) = delete;

    void hang(bool on)
    {
        if (on)
            writeTestFile(mFlag, QByteArray());
        else
            QFile::remove(mFlag);
    }
    // The calls held so far, by pid, in order.
    QList<qint64> held() const
    {
        QList<qint64> pids;
        for (const QString& line : QString::fromLatin1(readTestFile(mPids)).split(u'\n', Qt::SkipEmptyParts))
            pids << line.toLongLong();
        return pids;
    }

private:
    QString mFlag;
    QString mPids;
    QByteArray mPath;
};

QStringList pngs(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files);
}

// A window's batch of 7 frames from the fixed seed 77 rendered into
// `folder` on this computer; none when it did not end.
std::unique_ptr<MainWindow> startSeededWindowBatch(RecordingDesktop& desktop, const QString& folder)
{
    std::unique_ptr<MainWindow> c = startBatchWindow(desktop, demoRenderPath(), folder);
    child<QLineEdit>(*c, "mFrameCountField")->setText(QStringLiteral("7"));
    child<QComboBox>(*c, "mSeedModePopup")->setCurrentIndex(OptionsPanel::kFixedSeed);
    c->options().seedModeChanged();
    child<QLineEdit>(*c, "mSeedField")->setText(QStringLiteral("77"));
    c->batchRun().startBatch();
    if (!runUntilBatchEnds(*c, kRunTimeoutMs))
        return nullptr;
    return c;
}

// Environment variables set for one test and put back as they were.
class ScopedEnvironment {
public:
    void set(const char* name, const QByteArray& value)
    {
        if (!mOld.contains(name))
            mOld.insert(name,
                        qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }
    ScopedEnvironment() = default;
    ~ScopedEnvironment()
    {
        for (auto it = mOld.cbegin(); it != mOld.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    QMap<QByteArray, std::optional<QByteArray>> mOld;
};

// The test cluster's configuration with its controller on a port nothing
// listens on, in `folder`.
QString deadControllerConf(const QString& folder)
{
    QString conf = QString::fromUtf8(readTestFile(qEnvironmentVariable("SLURM_CONF")));
    conf.replace(QRegularExpression(QStringLiteral("SlurmctldPort=[0-9]+")), QStringLiteral("SlurmctldPort=9"));
    const QString dead = QDir(folder).filePath(QStringLiteral("dead-controller.conf"));
    writeTestFile(dead, conf.toUtf8());
    return dead;
}

// The test cluster's MaxArraySize, as its controller says it; 0 when it does not.
int maxArraySize()
{
    QProcess scontrol;
    scontrol.start(QStringLiteral("scontrol"), {"show", "config"});
    scontrol.waitForFinished(30000);
    return QRegularExpression(QStringLiteral("^MaxArraySize\\s*=\\s*([0-9]+)"), QRegularExpression::MultilineOption)
        .match(QString::fromLocal8Bit(scontrol.readAllStandardOutput()))
        .captured(1)
        .toInt();
}

// What the manifest's last column, has_image, says after a batch that did
// not succeed: the frames it marks "no", and each row where it is wrong
// about the folder (or why there is no such column).
struct ImageMarks {
    QList<int> withoutImage;
    QStringList wrong;
};
ImageMarks imageMarks(const QString& folder)
{
    ImageMarks marks;
    const QList<QByteArray> rows =
        readTestFile(QDir(folder).filePath(QStringLiteral("kvbatch_manifest.csv"))).split('\n');
    if (!rows.front().endsWith(",has_image\r")) {
        marks.wrong << QStringLiteral("no has_image column: ") + QString::fromUtf8(rows.front());
        return marks;
    }
    for (qsizetype i = 1; i < rows.size(); ++i) {
        if (rows[i].isEmpty())
            continue;
        const QList<QByteArray> fields = rows[i].chopped(1).split(',');
        const bool there = QFile::exists(QDir(folder).filePath(QString::fromUtf8(fields[1])));
        if (fields.last() != (there ? "yes" : "no"))
            marks.wrong << QString::fromUtf8(rows[i]);
        if (fields.last() == "no")
            marks.withoutImage << fields[0].toInt();
    }
    return marks;
}

// The events of a run, each line read strictly as one JSON object; a line
// that is none fails the test.
QList<QJsonObject> events(const QByteArray& out)
{
    QList<QJsonObject> objects;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError parsed;
        const QJsonDocument document = QJsonDocument::fromJson(line, &parsed);
        if (parsed.error != QJsonParseError::NoError || !document.isObject())
            qFatal("an event line that is no JSON object: %s", line.constData());
        objects << document.object();
    }
    return objects;
}

QList<QJsonObject> eventsOf(const QList<QJsonObject>& all, const char* name)
{
    QList<QJsonObject> found;
    for (const QJsonObject& event : all) {
        if (event.value(QStringLiteral("event")) == QLatin1String(name))
            found << event;
    }
    return found;
}

}  // namespace

class TestCluster : public QObject {
    Q_OBJECT

private:
    QTemporaryDir mDir;
    QString mFilter;
    int mFolders = 0;

    // A folder of its own for each run, under a name that may hold
    // spaces and quotes.
    QString folder(const QString& name)
    {
        const QString path = mDir.filePath(QStringLiteral("%1 %2").arg(++mFolders).arg(name));
        QDir().mkpath(path);
        return path;
    }

    // 40 frames of the ripple filter, Amplitude drawn at random and Phase
    // swept, rendered by demo-render into `out`, 8 chunks of 5 on Slurm.
    QString writeSetup(const QString& out, RenderOn renderOn)
    {
        const QString path = out + QStringLiteral(".kvbatch");
        writeTestFile(path, setupFileBytes(rippleSetup(out, renderOn), mDir.path()));
        return path;
    }

    BatchSetup rippleSetup(const QString& out, RenderOn renderOn)
    {
        BatchSetup setup = freshSetup(mFilter);
        for (ControlRecord& record : setup.records) {
            if (record.controlId == QLatin1String("amplitude")) {
                record.active = 1;
                record.popState = Random;
            } else if (record.controlId == QLatin1String("phase")) {
                record.active = 1;
                record.popState = Sweep;
                record.minValue = 0.0;
                record.maxValue = 360.0;
                record.startValue = 0.0;
            }
        }
        setup.frameCount = 40;
        setup.width = QStringLiteral("24");
        setup.height = QStringLiteral("16");
        setup.toolPath = demoRenderPath();
        setup.outputFolder = out;
        setup.fixedSeed = 7;
        setup.cluster.renderOn = renderOn;
        setup.cluster.framesPerTask = 5;
        setup.cluster.maxRunning = 4;
        return setup;
    }

    // The images a local run of the same setup and seed makes.
    QMap<QString, QByteArray> localImages()
    {
        static QMap<QString, QByteArray> made;
        if (made.isEmpty()) {
            const QString out = folder(QStringLiteral("local"));
            const CliRun run = runCli({"run", writeSetup(out, RenderOn::ThisComputer)});
            if (run.status == 0)
                made = images(out);
        }
        return made;
    }

    // A batch of writeSetup's in `out` that kvbatch-cli started with
    // `options` and left running at Ctrl+C, each frame taking `sleepMs`: its
    // job id, or an empty text when it was not left running.
    QString leftRunning(const QString& out, const QString& sleepMs, const QStringList& options = {})
    {
        QProcess process;
        startCli(process, QStringList{"run", writeSetup(out, RenderOn::Slurm), "--leave-running"} + options,
                 {{"DEMO_RENDER_TEST_SLEEP_MS", sleepMs}});
        if (!waitForFile(QDir(out).filePath(QStringLiteral("kvbatch_task-0.log")), 60000))
            return QString();
        const QString jobId = awaitJobId(out);
        ::kill(pid_t(process.processId()), SIGINT);
        return finish(process).status == kLeftRunning ? jobId : QString();
    }

private slots:
    void initTestCase()
    {
        resetSettings();
        QVERIFY(mDir.isValid());
        mFilter = mDir.filePath(QStringLiteral("ripple.kvxml"));
        QVERIFY(QFile::copy(examplePath(QStringLiteral("ripple.kvxml")), mFilter));
    }

    void init()
    {
        // script/test says why its cluster did not start.
        if (qEnvironmentVariableIsEmpty("SLURM_CONF"))
            QFAIL(qPrintable(QStringLiteral("no test cluster: %1")
                                 .arg(qEnvironmentVariable("KVBATCH_NO_CLUSTER_REASON",
                                                           QStringLiteral("SLURM_CONF is not set (script/test starts "
                                                                          "one with script/slurm-up)")))));
        QProcess sinfo;
        sinfo.start(QStringLiteral("sinfo"), {"-h", "-o", "%T"});
        if (!sinfo.waitForFinished(30000) || sinfo.exitCode() != 0)
            QFAIL(qPrintable(QStringLiteral("no test cluster: sinfo fails with SLURM_CONF=%1: %2")
                                 .arg(qEnvironmentVariable("SLURM_CONF"),
                                      QString::fromLocal8Bit(sinfo.readAllStandardError()).trimmed())));
    }

    void sameImagesAsLocal_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("onNodes");
        QTest::newRow("plain folder") << QStringLiteral("cluster") << false;
        QTest::newRow("spaces and quotes") << QStringLiteral("it's a \"quoted\" $folder %a") << false;
        QTest::newRow("plain folder, written on the nodes") << QStringLiteral("nodes") << true;
        QTest::newRow("spaces and quotes, written on the nodes")
            << QStringLiteral("it's a \"quoted\" $folder %a on the nodes") << true;
    }

    // 40 frames in 8 chunks: every image as a local run makes it, one log
    // with every chunk in order, and nothing of the batch's own left over,
    // whether the run files were written before the submit or by each task.
    void sameImagesAsLocal()
    {
        QFETCH(QString, name);
        QFETCH(bool, onNodes);
        const QMap<QString, QByteArray> local = localImages();
        QCOMPARE(local.size(), 40);
        const QString out = folder(name);
        QStringList arguments{"run", writeSetup(out, RenderOn::Slurm)};
        if (onNodes)
            arguments << "--write-on-nodes";
        const CliRun run = runCli(arguments);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        // The tool the job script runs is named, and kvbatch-cli starts none itself.
        QVERIFY2(run.err.split(u'\n').contains(QLatin1String("kvbatch-cli: the cluster tasks run the render tool ")
                                               + demoRenderPath()),
                 qPrintable(run.err));
        QCOMPARE(run.err.contains(QLatin1String("kvbatch-cli: the cluster tasks write their own run files with ")
                                  + QFileInfo(QStringLiteral(KVBATCH_CLI)).canonicalFilePath()),
                 onNodes);
        QVERIFY(!run.err.contains(QLatin1String("starting the render tool")));
        QVERIFY(images(out) == local);
        QCOMPARE(leftovers(out), QStringList());
        const QString log = QString::fromUtf8(readTestFile(logFilePath(out)));
        qsizetype at = 0;
        for (int chunk = 0; chunk < 8; ++chunk) {
            const QString header =
                QStringLiteral("== chunk %1 (frames %2 to %3) ==").arg(chunk).arg(5 * chunk).arg(5 * chunk + 4);
            const qsizetype found = log.indexOf(header, at);
            QVERIFY2(found >= 0, qPrintable(header));
            at = found;
        }
        QVERIFY(log.contains(QLatin1String("demo-render: 5 images written")));
    }

    // The same batch from the command line's options instead of the setup's.
    void optionsOverTheSetup()
    {
        const QString out = folder(QStringLiteral("options"));
        const CliRun run = runCli({"run", writeSetup(out, RenderOn::ThisComputer), "--slurm", "--chunk", "8",
                                   "--max-running", "2", "--sbatch-args", "--comment='kvbatch test' --nice=0"});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY(run.err.contains(QLatin1String("--array=0-4%2")));
        QVERIFY(images(out) == localImages());
    }

    void abortMidRun_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("run files written at the submit") << QStringList{};
        QTest::newRow("run files written on the nodes") << QStringList{"--write-on-nodes"};
    }

    // Abort mid-run: the array is cancelled, none of its tasks stays in the
    // queue, and the folder is cleaned up as after a local abort.
    void abortMidRun()
    {
        QFETCH(QStringList, options);
        const QString out = folder(QStringLiteral("abort"));
        QProcess process;
        startCli(process, QStringList{"run", writeSetup(out, RenderOn::Slurm)} + options,
                 {{"DEMO_RENDER_TEST_SLEEP_MS", "400"}});
        QVERIFY(waitForFile(QDir(out).filePath(QStringLiteral("kvbatch_task-0.log")), 60000));
        const QString jobId = awaitJobId(out);
        QVERIFY(!jobId.isEmpty());
        QVERIFY(!queuedTasks(jobId).isEmpty());
        ::kill(pid_t(process.processId()), SIGINT);
        const CliRun run = finish(process);
        QCOMPARE(run.status, kAborted);
        QVERIFY(run.err.contains(QLatin1String("cancelling job")));
        QCOMPARE(queuedTasks(jobId), QStringList());
        QCOMPARE(leftovers(out), QStringList());
        const qsizetype made = images(out).size();
        QVERIFY(made < 40);
        // How far it got, counted by the images in the folder, and the
        // manifest saying which frames they are.
        QVERIFY2(run.err.contains(QStringLiteral("Aborted: %1 of 40 images written").arg(made)), qPrintable(run.err));
        const ImageMarks marks = imageMarks(out);
        QVERIFY2(marks.wrong.isEmpty(), qPrintable(marks.wrong.join(u'\n')));
        QCOMPARE(marks.withoutImage.size(), 40 - made);
    }

    void failedChunkRetried_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("run files written at the submit") << QStringList{};
        QTest::newRow("run files written on the nodes") << QStringList{"--write-on-nodes"};
    }

    // A chunk whose tool fails ends the batch failed, naming that chunk and
    // its frames and keeping what a retry needs; the retry completes it.
    void failedChunkRetried()
    {
        QFETCH(QStringList, options);
        const QString out = folder(QStringLiteral("retry"));
        const CliRun failed = runCli(QStringList{"run", writeSetup(out, RenderOn::Slurm)} + options,
                                     {{"DEMO_RENDER_TEST_FAIL_IMAGES", "img-13.jpg"}});
        QCOMPARE(failed.status, kToolFailed);
        QVERIFY2(
            failed.err.contains(QLatin1String("chunk 2 (frames 10 to 14) failed: the render tool ended with status 4")),
            qPrintable(failed.err));
        QVERIFY(QFile::exists(QDir(out).filePath(QStringLiteral("kvbatch_task-2.log"))));
        // Chunk 2 got as far as img-11 and img-12 before it failed at img-13:
        // frames 12 to 14 have no image, and the manifest and the count say so.
        QCOMPARE(images(out).size(), 37);
        QVERIFY2(
            failed.err.contains(QLatin1String("failed in 1 of 8 chunks (37 of 40 images written); kvbatch-cli retry ")),
            qPrintable(failed.err));
        ImageMarks marks = imageMarks(out);
        QVERIFY2(marks.wrong.isEmpty(), qPrintable(marks.wrong.join(u'\n')));
        QCOMPARE(marks.withoutImage, QList<int>({12, 13, 14}));

        // The retry fails again one frame later, then succeeds: each end
        // marks the manifest anew.
        const CliRun again = runCli({"retry", out}, {{"DEMO_RENDER_TEST_FAIL_IMAGES", "img-14.jpg"}});
        QCOMPARE(again.status, kToolFailed);
        QVERIFY2(again.err.contains(QLatin1String("(38 of 40 images written)")), qPrintable(again.err));
        marks = imageMarks(out);
        QVERIFY2(marks.wrong.isEmpty(), qPrintable(marks.wrong.join(u'\n')));
        QCOMPARE(marks.withoutImage, QList<int>({13, 14}));

        const CliRun retried = runCli({"retry", out});
        QVERIFY2(retried.status == 0, qPrintable(retried.err));
        QVERIFY2(retried.err.contains(QLatin1String("--array=2%4 ")), qPrintable(retried.err));
        QVERIFY(images(out) == localImages());
        QCOMPARE(leftovers(out), QStringList());
        marks = imageMarks(out);
        QVERIFY2(marks.wrong.isEmpty(), qPrintable(marks.wrong.join(u'\n')));
        QCOMPARE(marks.withoutImage, QList<int>());
    }

    void nodesWriteTheWholeWritesBytes_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("every frame") << QStringList{};
        QTest::newRow("from frame 7") << QStringList{"--start", "7"};
    }

    // Each task writes its chunk's run and control files byte for byte as
    // the whole write before the submit does, and the submit's manifest
    // holds the values the whole write gives: rows drawn at random, swept,
    // spread (drawn before the first frame) and taken from a list, with
    // the chunks of --start's frames. Cleanup off keeps the files.
    void nodesWriteTheWholeWritesBytes()
    {
        QFETCH(QStringList, options);
        const auto setupIn = [this](const QString& out) {
            BatchSetup setup = rippleSetup(out, RenderOn::Slurm);
            setup.cleanup = false;
            for (ControlRecord& record : setup.records) {
                if (record.controlId == QLatin1String("blur")) {
                    record.active = 1;
                    record.popState = Spread;
                } else if (record.controlType == Variation) {
                    record.active = 1;
                    record.popState = List;
                    record.listText = QStringLiteral("3, 17, 400");
                }
            }
            const QString path = out + QStringLiteral(".kvbatch");
            writeTestFile(path, setupFileBytes(setup, mDir.path()));
            return path;
        };
        const QString whole = folder(QStringLiteral("whole"));
        const QString nodes = folder(QStringLiteral("nodes"));
        const CliRun before = runCli(QStringList{"run", setupIn(whole)} + options);
        QVERIFY2(before.status == 0, qPrintable(before.err));
        const CliRun onNodes = runCli(QStringList{"run", setupIn(nodes), "--write-on-nodes"} + options);
        QVERIFY2(onNodes.status == 0, qPrintable(onNodes.err));

        const QMap<QString, QByteArray> written = runAndControlFiles(whole, nodes);
        // From frame 7 on: frames 7 to 39 in chunks 1 to 7.
        QCOMPARE(written.size(), options.isEmpty() ? 40 + 8 : 33 + 7);
        const QMap<QString, QByteArray> byTasks = runAndControlFiles(nodes, nodes);
        QCOMPARE(byTasks.keys(), written.keys());
        for (const QString& name : written.keys())
            QVERIFY2(byTasks[name] == written[name], qPrintable(name));
        QCOMPARE(readTestFile(QDir(nodes).filePath(QStringLiteral("kvbatch_manifest.csv"))),
                 readTestFile(QDir(whole).filePath(QStringLiteral("kvbatch_manifest.csv"))));
        QVERIFY(images(nodes) == images(whole));
        if (!options.isEmpty())
            return;
        // The run files kvbatch-cli write gives the same setup, too.
        const QString inspect = folder(QStringLiteral("write"));
        const CliRun write = runCli({"write", setupIn(inspect)});
        QVERIFY2(write.status == 0, qPrintable(write.err));
        for (int frame = 0; frame < 40; ++frame) {
            const QString name = QStringLiteral("bth-run-%1.kvxml").arg(frame);
            QVERIFY2(byTasks[name] == readTestFile(QDir(inspect).filePath(name)), qPrintable(name));
        }
    }

    void nodeTaskRefuses_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("changeFilter");
        QTest::addColumn<QString>("line");
        QTest::newRow("another version")
            << QStringLiteral("0.0-other") << false
            << QStringLiteral(
                   "was submitted by kvbatch-cli 0.0-other: its run files are written by that version only.");
        QTest::newRow("a changed filter copy")
            << QStringLiteral(KVBATCH_VERSION) << true << QStringLiteral("is not the one the batch was submitted with");
    }

    // A batch submitted held writes none of its run files, control files or
    // image folders before its tasks run. A task run by a kvbatch-cli of
    // another version than the one that submitted the batch, or on a filter
    // copy that has changed, writes nothing and says why; on the cluster,
    // attach then ends the batch failed, naming each chunk and that line.
    void nodeTaskRefuses()
    {
        QFETCH(QString, version);
        QFETCH(bool, changeFilter);
        QFETCH(QString, line);
        const QString out = folder(QStringLiteral("refused"));
        QProcess process;
        startCli(process, {"run", writeSetup(out, RenderOn::Slurm), "--write-on-nodes", "--leave-running",
                           "--sbatch-args", "--hold"});
        const QString jobId = awaitJobId(out);
        QVERIFY(!jobId.isEmpty());
        ::kill(pid_t(process.processId()), SIGINT);
        QCOMPARE(finish(process).status, kLeftRunning);
        QCOMPARE(
            QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList({"kvbatch.lock", "kvbatch_cluster.json", "kvbatch_cluster.kvbatch", "kvbatch_cluster.kvxml",
                         "kvbatch_job.sh", "kvbatch_manifest.csv", "kvbatch_manifest.kvbatch"}));
        // What each task runs, as the job script names it.
        QVERIFY(readTestFile(QDir(out).filePath(QStringLiteral("kvbatch_job.sh")))
                    .contains("render-chunk \"$folder\" \"$chunk\" --start 0 --submitted-by '" KVBATCH_VERSION "'"));

        if (changeFilter) {
            const QString filter = QDir(out).filePath(QStringLiteral("kvbatch_cluster.kvxml"));
            writeTestFile(filter, readTestFile(filter) + "<!-- changed -->\n");
        }
        const CliRun task = runCli({"render-chunk", out, "3", "--start", "0", "--submitted-by", version});
        QCOMPARE(task.status, kBadSetup);
        QVERIFY2(task.err.contains(line), qPrintable(task.err));
        QCOMPARE(QDir(out).entryList({QStringLiteral("bth-run-*"), QStringLiteral("controlfile*")}, QDir::Files),
                 QStringList());
        if (!changeFilter) {
            QProcess::execute(QStringLiteral("scancel"), {jobId});
            return;
        }

        QProcess release;
        release.start(QStringLiteral("scontrol"), {"release", jobId});
        QVERIFY(release.waitForFinished(30000));
        QCOMPARE(release.exitCode(), 0);
        const CliRun attached = runCli({"attach", out});
        QCOMPARE(attached.status, kToolFailed);
        QVERIFY2(attached.err.contains(QLatin1String("chunk 0 (frames 0 to 4) failed: ")), qPrintable(attached.err));
        QVERIFY2(attached.err.contains(line), qPrintable(attached.err));
        QVERIFY2(attached.err.contains(QLatin1String("failed in 8 of 8 chunks (0 of 40 images written)")),
                 qPrintable(attached.err));
        QVERIFY(
            QString::fromUtf8(readTestFile(QDir(out).filePath(QStringLiteral("kvbatch_task-3.log")))).contains(line));
        QCOMPARE(QDir(out).entryList({QStringLiteral("bth-run-*"), QStringLiteral("controlfile*")}, QDir::Files),
                 QStringList());
    }

    // --events json over a cluster batch whose third chunk fails, and its
    // retry: a chunk-ended for every chunk, a frame-done for every image,
    // and one batch-ended, the last line, saying what the status says.
    void eventsOfAClusterBatch()
    {
        const QString out = folder(QStringLiteral("events"));
        const CliRun failed = runCli({"run", writeSetup(out, RenderOn::Slurm), "--events", "json"},
                                     {{"DEMO_RENDER_TEST_FAIL_IMAGES", "img-13.jpg"}});
        QCOMPARE(failed.status, kToolFailed);
        QList<QJsonObject> all = events(failed.out);
        QVERIFY(!all.isEmpty());
        QCOMPARE(all.first().value("event").toString(), QStringLiteral("batch-started"));
        QCOMPARE(all.first().value("cluster"), QJsonValue(true));
        QCOMPARE(all.first().value("frames").toInt(), 40);
        QCOMPARE(eventsOf(all, "batch-ended").size(), 1);
        QJsonObject ended = all.last();
        QCOMPARE(ended.value("event").toString(), QStringLiteral("batch-ended"));
        QCOMPARE(ended.value("how").toString(), QStringLiteral("failed"));
        QCOMPARE(ended.value("exitStatus").toInt(), kToolFailed);
        QCOMPARE(ended.value("imagesWritten").toInt(), 37);
        QCOMPARE(ended.value("frames").toInt(), 40);
        QCOMPARE(ended.value("failedChunks").toInt(), 1);
        QList<int> chunks;
        for (const QJsonObject& chunk : eventsOf(all, "chunk-ended")) {
            chunks << chunk.value("chunk").toInt();
            const bool third = chunk.value("chunk").toInt() == 2;
            QCOMPARE(chunk.value("succeeded").toBool(), !third);
            QCOMPARE(chunk.value("status").toInt(), third ? 4 : 0);
            QCOMPARE(chunk.value("firstFrame").toInt(), 5 * chunk.value("chunk").toInt());
            QCOMPARE(chunk.value("frames").toInt(), 5);
            if (third)
                QVERIFY(chunk.value("failure").toString().contains(QLatin1String("status 4")));
        }
        std::sort(chunks.begin(), chunks.end());
        QCOMPARE(chunks, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
        QCOMPARE(eventsOf(all, "frame-done").size(), 37);
        QVERIFY(!eventsOf(all, "problem").isEmpty());

        // The retry says the chunks that had ended at its first look, and
        // the images that were there already, too.
        const CliRun retried = runCli({"retry", out, "--events", "json"});
        QVERIFY2(retried.status == 0, qPrintable(retried.err));
        all = events(retried.out);
        QCOMPARE(all.first().value("event").toString(), QStringLiteral("batch-started"));
        QCOMPARE(all.first().value("attached"), QJsonValue(true));
        QCOMPARE(eventsOf(all, "batch-ended").size(), 1);
        ended = all.last();
        QCOMPARE(ended.value("how").toString(), QStringLiteral("done"));
        QCOMPARE(ended.value("exitStatus").toInt(), 0);
        QCOMPARE(ended.value("imagesWritten").toInt(), 40);
        QCOMPARE(eventsOf(all, "chunk-ended").size(), 8);
        QCOMPARE(eventsOf(all, "frame-done").size(), 40);
        QVERIFY(images(out) == localImages());
    }

    // Ctrl+C with --leave-running leaves the job running; attach follows it
    // to its end as the first run would have.
    void detachAndAttach()
    {
        const QString out = folder(QStringLiteral("attach"));
        QProcess process;
        startCli(process, {"run", writeSetup(out, RenderOn::Slurm), "--leave-running"},
                 {{"DEMO_RENDER_TEST_SLEEP_MS", "150"}});
        QVERIFY(waitForFile(QDir(out).filePath(QStringLiteral("kvbatch_task-0.log")), 60000));
        ::kill(pid_t(process.processId()), SIGINT);
        const CliRun left = finish(process);
        QCOMPARE(left.status, kLeftRunning);
        QVERIFY(left.err.contains(QLatin1String("kvbatch-cli attach ") + out));
        QVERIFY(QFile::exists(QDir(out).filePath(QStringLiteral("kvbatch_cluster.json"))));

        const CliRun attached = runCli({"attach", out});
        QVERIFY2(attached.status == 0, qPrintable(attached.err));
        QVERIFY(images(out) == localImages());
        QCOMPARE(leftovers(out), QStringList());
    }

    void ctrlCWhileSubmitting_data()
    {
        QTest::addColumn<bool>("leaveRunning");
        QTest::newRow("cancel") << false;
        QTest::newRow("leave running") << true;
    }

    // Ctrl+C before sbatch has answered acts once it has: the job is
    // cancelled and cleaned up, or left running with its record, which
    // attach follows to the end. No job is left without a record.
    void ctrlCWhileSubmitting()
    {
        QFETCH(bool, leaveRunning);
        const QString out = folder(QStringLiteral("ctrl-c submitting"));
        const QString slow = mDir.filePath(QStringLiteral("slow-sbatch-%1").arg(mFolders));
        const QString asked = slow + QStringLiteral("/asked");
        // Only the submission is slow; the check's test-only run is not it.
        writeCommandBeforeReal(slow, QStringLiteral("sbatch"),
                               QStringLiteral("[ \"$1\" = --test-only ] || { touch '%1'; sleep 2; }").arg(asked));
        QStringList arguments{"run", writeSetup(out, RenderOn::Slurm)};
        if (leaveRunning)
            arguments << "--leave-running";
        QProcess process;
        startCli(process, arguments, {{"PATH", slow + u':' + qEnvironmentVariable("PATH")}});
        QVERIFY(waitForFile(asked, 60000));
        ::kill(pid_t(process.processId()), SIGINT);
        const CliRun run = finish(process);
        const QString jobId = QRegularExpression(QStringLiteral("submitted job ([0-9]+)")).match(run.err).captured(1);
        QVERIFY2(!jobId.isEmpty(), qPrintable(run.err));
        if (!leaveRunning) {
            QCOMPARE(run.status, kAborted);
            QVERIFY2(run.err.contains(QLatin1String("cancelling the job being submitted")), qPrintable(run.err));
            QCOMPARE(queuedTasks(jobId), QStringList());
            QCOMPARE(leftovers(out), QStringList());
            return;
        }
        QCOMPARE(run.status, kLeftRunning);
        QVERIFY2(run.err.contains(QLatin1String("leaving the job being submitted running; follow it again with: "
                                                "kvbatch-cli attach ")
                                  + out),
                 qPrintable(run.err));
        QCOMPARE(recordedJobId(out), jobId);
        const CliRun attached = runCli({"attach", out});
        QVERIFY2(attached.status == 0, qPrintable(attached.err));
        QVERIFY(images(out) == localImages());
        QCOMPARE(leftovers(out), QStringList());
    }

    // Submissions that cannot go ahead say why and leave nothing behind:
    // the checks refuse them before a file is written, and a submission
    // that fails all the same takes back what was written for it.
    void submissionRefused_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("deadController");
        QTest::addColumn<bool>("refusedAfterTheCheck");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("sbatch not on PATH") << QStringList{} << QStringLiteral("/nowhere") << false << false
                                            << QStringList{"Error: No Slurm cluster is set up on this computer\n",
                                                           "scontrol is not installed or not on PATH"};
        QTest::newRow("no controller reachable")
            << QStringList{} << QString() << true << false
            << QStringList{"Error: The Slurm controller does not answer: ", "Unable to contact slurm controller"};
        QTest::newRow("unknown partition") << QStringList{"--partition", "nosuch"} << QString() << false << false
                                           << QStringList{"Error: The cluster has no partition \"nosuch\"."};
        QTest::newRow("unclosed quote") << QStringList{"--sbatch-args", "--comment='x"} << QString() << false << false
                                        << QStringList{"a single quote is not closed"};
        // sbatch's first line in the sentence, the rest of what it said on a line of its own.
        QTest::newRow("refused after the check")
            << QStringList{"--save-state"} << QString() << false << true
            << QStringList{
                   "Error: Could not submit the batch: sbatch refused the job: sbatch: error: invalid partition "
                   "specified: gone\n",
                   "\nkvbatch-cli: sbatch: error: invalid partition specified: gone\nsbatch: error: Batch job "
                   "submission failed: Invalid partition name specified\n"};
        // The tasks' setup and filter copy go with the manifest.
        QTest::newRow("refused after the check, written on the nodes")
            << QStringList{"--save-state", "--write-on-nodes"} << QString() << false << true
            << QStringList{
                   "Error: Could not submit the batch: sbatch refused the job: sbatch: error: invalid "
                   "partition specified: gone\n"};
    }

    void submissionRefused()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, path);
        QFETCH(bool, deadController);
        QFETCH(bool, refusedAfterTheCheck);
        QFETCH(QStringList, messages);
        const QString out = folder(QStringLiteral("refused"));
        QMap<QString, QString> environment;
        if (!path.isEmpty())
            environment.insert(QStringLiteral("PATH"), path);
        if (deadController)
            environment.insert(QStringLiteral("SLURM_CONF"), deadControllerConf(mDir.path()));
        if (refusedAfterTheCheck) {
            // The partition goes away between the check and the submission.
            const QString refusing = mDir.filePath(QStringLiteral("refusing-sbatch-%1").arg(mFolders));
            writeCommandBeforeReal(
                refusing, QStringLiteral("sbatch"),
                QStringLiteral("[ \"$1\" = --test-only ] || { echo 'sbatch: error: invalid partition "
                               "specified: gone' >&2; echo 'sbatch: error: Batch job submission "
                               "failed: Invalid partition name specified' >&2; exit 1; }"));
            environment.insert(QStringLiteral("PATH"), refusing + u':' + qEnvironmentVariable("PATH"));
        }
        const QString setup = writeSetup(out, RenderOn::Slurm);
        const QByteArray setupBytes = readTestFile(setup);
        const CliRun run = runCli(QStringList{"run", setup} + options, environment);
        QCOMPARE(run.status, kToolFailed);
        for (const QString& message : messages)
            QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // Nothing at all is left: no run file, no manifest claiming frames,
        // and --save-state has not moved the setup's draws on.
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(readTestFile(setup), setupBytes);
    }

    void clusterCheck_data()
    {
        QTest::addColumn<QStringList>("settings");  // field=value of the cluster settings
        QTest::addColumn<QString>("environment");   // what the check finds instead of the test cluster
        QTest::addColumn<int>("overMaxArraySize");  // with chunks of 1, tasks beyond MaxArraySize; -1 for 8 chunks of 5
        QTest::addColumn<bool>("testsTheJob");      // sbatch --test-only is asked
        // %1 the tasks, %2 MaxArraySize, %3 the chunk that fits; empty when it passes.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("detail");  // held by the detail

        const QString refused = QStringLiteral("The batch cannot go to the cluster: sbatch refused the job: ");
        const QString noCluster = QStringLiteral("No Slurm cluster is set up on this computer");
        QTest::newRow("passes") << QStringList{} << QString() << -1 << true << QString() << QString();
        QTest::newRow("passes with every setting")
            << QStringList{"partition=main", "account=kvbatch", "qos=normal",
                           "memory=1M",      "timeLimit=5",     "extraArguments=--comment='kvbatch check' --nice=0"}
            << QString() << -1 << true << QString() << QString();
        QTest::newRow("array as large as MaxArraySize")
            << QStringList{} << QString() << 0 << true << QString() << QString();
        QTest::newRow("array larger than MaxArraySize")
            << QStringList{} << QString() << 1 << true
            << QStringLiteral(
                   "The batch needs %1 array tasks, but this cluster takes at most %2 (MaxArraySize); "
                   "a chunk of %3 frames would fit it (--chunk %3).")
            << QString();
        QTest::newRow("controller down")
            << QStringList{} << QStringLiteral("dead controller") << -1 << false
            << QStringLiteral(
                   "The Slurm controller does not answer: slurm_load_ctl_conf error: Unable to contact slurm "
                   "controller (connect failure)")
            << QStringLiteral("Unable to contact slurm controller");
        QTest::newRow("no Slurm commands") << QStringList{} << QStringLiteral("no commands") << -1 << false << noCluster
                                           << QStringLiteral("scontrol is not installed or not on PATH");
        QTest::newRow("SLURM_CONF names no file") << QStringList{} << QStringLiteral("missing conf") << -1 << false
                                                  << noCluster << QStringLiteral("which does not exist");
        QTest::newRow("unreadable configuration")
            << QStringList{} << QStringLiteral("empty conf") << -1 << false << noCluster
            << QStringLiteral("Unable to process configuration file");
        QTest::newRow("unknown partition") << QStringList{"partition=nosuch"} << QString() << -1 << false
                                           << QStringLiteral("The cluster has no partition \"nosuch\".") << QString();
        QTest::newRow("refused account")
            << QStringList{"account=refused"} << QString() << -1 << true
            << refused + "sbatch: error: Batch job submission failed: Invalid account or account/partition combination specified"
            << QStringLiteral("Invalid account");
        QTest::newRow("refused QoS")
            << QStringList{"qos=refused"} << QString() << -1 << true
            << refused + "sbatch: error: Batch job submission failed: Job's QOS not permitted to use this partition"
            << QStringLiteral("QOS not permitted");
        QTest::newRow("more memory than the node has")
            << QStringList{"memory=999999G"} << QString() << -1 << true
            << refused + "allocation failure: Requested node configuration is not available"
            << QStringLiteral("Requested node configuration");
        QTest::newRow("bad extra argument")
            << QStringList{"extraArguments=--nosuch"} << QString() << -1 << true
            << refused + "sbatch: unrecognized option '--nosuch'" << QStringLiteral("Try \"sbatch --help\"");
        QTest::newRow("unclosed quote")
            << QStringList{"extraArguments=--comment='x"} << QString() << -1 << false
            << QStringLiteral("The extra sbatch arguments cannot be read: a single quote is not closed.") << QString();
    }

    // Before anything is written, the check asks the cluster itself whether
    // it would run the batch, and names the first thing it would refuse;
    // it runs sbatch only to test the job, and leaves nothing in the output
    // folder or among the temporary files.
    void clusterCheck()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, environment);
        QFETCH(int, overMaxArraySize);
        QFETCH(bool, testsTheJob);
        QFETCH(QString, message);
        QFETCH(QString, detail);
        const QString out = folder(QStringLiteral("check"));
        const QString temporary = folder(QStringLiteral("check temporary"));
        BatchSetup setup = rippleSetup(out, RenderOn::Slurm);
        for (const QString& setting : settings) {
            const QString field = setting.section(u'=', 0, 0);
            const QString value = setting.section(u'=', 1);
            QString* const texts[] = {&setup.cluster.partition, &setup.cluster.account,
                                      &setup.cluster.qos,       &setup.cluster.memory,
                                      &setup.cluster.timeLimit, &setup.cluster.extraArguments};
            const char* const names[] = {"partition", "account", "qos", "memory", "timeLimit", "extraArguments"};
            for (size_t i = 0; i < std::size(names); ++i) {
                if (field == QLatin1String(names[i]))
                    *texts[i] = value;
            }
        }
        int32_t chunks = 8;
        int maximum = 0;
        if (overMaxArraySize >= 0) {
            maximum = maxArraySize();
            QVERIFY(maximum > 0);
            chunks = maximum + overMaxArraySize;
            setup.frameCount = chunks;
            setup.cluster.framesPerTask = 1;
        }

        // A cluster without accounting, like the test cluster, takes any
        // account and QoS; one with accounting refuses others in these words.
        const QString realSbatch = QStandardPaths::findExecutable(QStringLiteral("sbatch"));
        const QString fake = mDir.filePath(QStringLiteral("check-sbatch-%1").arg(mFolders));
        const QString calls = fake + QStringLiteral("/calls");
        writeCommandBeforeReal(
            fake, QStringLiteral("sbatch"),
            QStringLiteral(
                "echo \"$*\" >> '%1'\n"
                "case \"$*\" in\n"
                "*--test-only*--account=refused*) echo 'sbatch: error: Batch job submission failed: Invalid "
                "account or account/partition combination specified' >&2; exit 1;;\n"
                "*--test-only*--qos=refused*) echo \"sbatch: error: Batch job submission failed: Job's QOS not "
                "permitted to use this partition\" >&2; exit 1;;\n"
                "esac")
                .arg(calls));
        ScopedEnvironment scoped;
        scoped.set("TMPDIR", temporary.toLocal8Bit());
        scoped.set("PATH", fake.toLocal8Bit() + ':' + qgetenv("PATH"));
        if (environment == QLatin1String("dead controller")) {
            scoped.set("SLURM_CONF", deadControllerConf(fake).toLocal8Bit());
        } else if (environment == QLatin1String("no commands")) {
            scoped.set("PATH", "/nowhere");
        } else if (environment == QLatin1String("missing conf")) {
            scoped.set("SLURM_CONF", QDir(fake).filePath(QStringLiteral("slurm.conf")).toLocal8Bit());
        } else if (environment == QLatin1String("empty conf")) {
            const QString empty = QDir(fake).filePath(QStringLiteral("empty.conf"));
            writeTestFile(empty, QByteArray());
            scoped.set("SLURM_CONF", empty.toLocal8Bit());
        }

        const std::optional<Problem> problem = checkClusterBatch(setup, chunks);
        if (message.isEmpty()) {
            QVERIFY2(!problem, qPrintable(problem ? problem->message + u'\n' + problem->detail : QString()));
        } else {
            QVERIFY(problem);
            QCOMPARE(problem->title, QStringLiteral("Error:"));
            if (overMaxArraySize > 0)
                message = message.arg(chunks).arg(maximum).arg((chunks + maximum - 1) / maximum);
            // Run by the test's own sbatch, the real one names itself by its path.
            QString said = problem->message;
            said.replace(realSbatch + QLatin1String(": "), QLatin1String("sbatch: "));
            QCOMPARE(said, message);
            QVERIFY2(problem->detail.contains(detail), qPrintable(problem->detail));
        }
        const QStringList asked = QString::fromLocal8Bit(readTestFile(calls)).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(!asked.isEmpty(), testsTheJob);
        for (const QString& call : asked)
            QVERIFY2(call.startsWith(QLatin1String("--test-only ")), qPrintable(call));
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QCOMPARE(QDir(temporary).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void noBatchToFollow_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("attach") << QStringLiteral("attach");
        QTest::newRow("retry") << QStringLiteral("retry");
    }

    // attach and retry of a folder that holds no cluster batch say so.
    void noBatchToFollow()
    {
        QFETCH(QString, command);
        const QString out = folder(QStringLiteral("empty"));
        const CliRun run = runCli({command, out});
        QCOMPARE(run.status, 3);
        QVERIFY2(run.err.contains(
                     QStringLiteral("There is no cluster batch in %1 (no kvbatch_cluster.json there).").arg(out)),
                 qPrintable(run.err));
    }

    // ---- the window's cluster sheet, on batches the command line left running

    // Attached to a batch left running: the job, the tasks and the frames as
    // it goes, and at the end every chunk done with every image made.
    void sheetAttachesAndFollows_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("run files written at the submit") << QStringList{};
        QTest::newRow("run files written on the nodes") << QStringList{"--write-on-nodes"};
    }

    void sheetAttachesAndFollows()
    {
        QFETCH(QStringList, options);
        const QString out = folder(QStringLiteral("sheet attach"));
        const QString jobId = leftRunning(out, QStringLiteral("150"), options);
        QVERIFY(!jobId.isEmpty());

        RecordingDesktop desktop;
        ClusterSheet sheet(desktop);
        sheet.show();
        sheet.attach(out);
        QCOMPARE(sheetChild<QLabel>(sheet, "mJobField")->text(), jobId);
        QVERIFY(waitForEnd(sheet));
        QVERIFY(sheet.end()->succeeded());
        QCOMPARE(sheetChild<QLabel>(sheet, "mTasksField")->text(),
                 QStringLiteral("0 pending, 0 running, 8 done, 0 failed"));
        QCOMPARE(sheetChild<QLabel>(sheet, "mFramesField")->text(), QStringLiteral("40 of 40"));
        QCOMPARE(sheetChild<QProgressBar>(sheet, "mProgressbar")->value(), 40);
        QVERIFY(images(out) == localImages());
        QCOMPARE(leftovers(out), QStringList());
    }

    // A failed batch shows its failed chunk, and Retry Failed completes it.
    void sheetRetriesFailedChunks()
    {
        const QString out = folder(QStringLiteral("sheet retry"));
        QCOMPARE(
            runCli({"run", writeSetup(out, RenderOn::Slurm)}, {{"DEMO_RENDER_TEST_FAIL_IMAGES", "img-33.jpg"}}).status,
            kToolFailed);
        RecordingDesktop desktop;
        ClusterSheet sheet(desktop);
        sheet.show();
        sheet.attach(out);
        QVERIFY(waitForEnd(sheet));
        QCOMPARE(sheet.end()->kind, ClusterEnd::Kind::Failed);
        QVERIFY(sheetChild<QLabel>(sheet, "mStatusField")
                    ->text()
                    .startsWith(QLatin1String("chunk 6 (frames 30 to 34) failed")));
        QCOMPARE(sheetChild<QLabel>(sheet, "mTasksField")->text(),
                 QStringLiteral("0 pending, 0 running, 7 done, 1 failed"));
        // The failed chunk rendered img-31 and img-32 before it stopped.
        QCOMPARE(sheetChild<QLabel>(sheet, "mFramesField")->text(), QStringLiteral("37 of 40 images written"));
        QCOMPARE(sheetChild<QProgressBar>(sheet, "mProgressbar")->value(), 37);
        QPushButton* retry = sheetChild<QPushButton>(sheet, "mRetryButton");
        QVERIFY(retry->isVisible());
        retry->click();
        QVERIFY(!retry->isVisible());
        QVERIFY(waitForEnd(sheet));
        QVERIFY2(sheet.end()->succeeded(), qPrintable(sheetChild<QLabel>(sheet, "mStatusField")->text()));
        // The pace of the retried chunk's five frames, with nothing left.
        const QString pace = sheetChild<QLabel>(sheet, "mPaceField")->text();
        QVERIFY2(QRegularExpression("^\\d+:\\d\\d elapsed, [0-9.]+ frames/min$").match(pace).hasMatch(),
                 qPrintable(pace));
        QVERIFY(images(out) == localImages());
        QCOMPARE(leftovers(out), QStringList());
    }

    // Start with "Render on" set to the cluster: the batch goes out in chunks
    // and its images are those the same window makes on this computer with
    // the same seed. The choice and the settings are remembered and are
    // part of the window's setup.
    void startOnTheClusterFromTheWindow()
    {
        resetSettings();
        const QString local = folder(QStringLiteral("window local"));
        const QString out = folder(QStringLiteral("window cluster"));
        RecordingDesktop desktop;
        std::unique_ptr<MainWindow> c = startSeededWindowBatch(desktop, local);
        QVERIFY(c);
        QVERIFY(!c->batchRun().sheet()->isVisible());
        QCOMPARE(desktop.alerts, QList<RecordedAlert>());
        const QMap<QString, QByteArray> localPngs = images(local, QStringLiteral("*.png"));
        QCOMPARE(localPngs.size(), 7);

        ClusterSettings settings;
        settings.renderOn = RenderOn::Slurm;
        settings.framesPerTask = 3;
        settings.maxRunning = 2;
        child<QComboBox>(*c, "mRenderOnPopup")->setCurrentIndex(1);
        emit child<QComboBox>(*c, "mRenderOnPopup")->activated(1);
        QCOMPARE(clusterSettingsOf(c.get()).renderOn, RenderOn::Slurm);
        showClusterSettings(c.get(), settings);
        c->paths().setOutputPath(out);
        c->batchRun().startBatch();
        ClusterSheet* sheet = c->findChild<ClusterSheet*>();
        QVERIFY(sheet);
        QVERIFY(waitForEnd(*sheet));
        QVERIFY2(sheet->end()->succeeded(), qPrintable(sheetChild<QLabel>(*sheet, "mStatusField")->text()));
        QVERIFY(images(out, QStringLiteral("*.png")) == localPngs);
        QCOMPARE(leftovers(out), QStringList());
        QVERIFY(readTestFile(logFilePath(out)).contains("== chunk 2 (frame 6) =="));
        QVERIFY(c->setupFromWindow().cluster == settings);
        // The line beside Start says how it ended, as after a local batch.
        auto* endLine = child<BatchEndLine>(*c, "mBatchEndLine");
        QVERIFY2(endLine->text().startsWith(QStringLiteral("Done: 7 images in %1 — ").arg(QDir(out).dirName())),
                 qPrintable(endLine->text()));
        QCOMPARE(endLine->folder(), out);
        sheet->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(c->findChild<ClusterSheet*>(), nullptr);

        // A failed chunk says so there too; Retry Failed on the sheet puts
        // the line right.
        const QString failing = folder(QStringLiteral("window cluster failing"));
        c->paths().setOutputPath(failing);
        {
            ToolEnvironment environment{{"DEMO_RENDER_TEST_FAIL_IMAGES", "img-5.png"}};
            c->batchRun().startBatch();
            QVERIFY(endLine->text().isEmpty());
            sheet = c->findChild<ClusterSheet*>();
            QVERIFY(sheet);
            QVERIFY(waitForEnd(*sheet));
        }
        QCOMPARE(sheet->end()->kind, ClusterEnd::Kind::Failed);
        const QString failingName = QDir(failing).dirName();
        QVERIFY2(endLine->text().startsWith(
                     QStringLiteral("Failed in 1 chunk (5 of 7 images written) in %1 — ").arg(failingName)),
                 qPrintable(endLine->text()));
        sheetChild<QPushButton>(*sheet, "mRetryButton")->click();
        QVERIFY(waitForEnd(*sheet));
        QVERIFY2(sheet->end()->succeeded(), qPrintable(sheetChild<QLabel>(*sheet, "mStatusField")->text()));
        QVERIFY2(endLine->text().startsWith(QStringLiteral("Done: 7 images in %1 — ").arg(failingName)),
                 qPrintable(endLine->text()));

        // A window opened afterwards starts with the same choice and settings.
        std::unique_ptr<MainWindow> next = startBatchWindow(desktop, demoRenderPath(), out);
        QCOMPARE(child<QComboBox>(*next, "mRenderOnPopup")->currentIndex(), 1);
        QVERIFY(clusterSettingsOf(next.get()) == settings);
    }

    // "This computer, 3 at once": the batch renders in three chunks on this
    // computer, with the images one process makes; the choice is part of
    // the window's setup and is remembered.
    void startManyAtOnceFromTheWindow()
    {
        resetSettings();
        const QString single = folder(QStringLiteral("window one process"));
        const QString out = folder(QStringLiteral("window at once"));
        RecordingDesktop desktop;
        std::unique_ptr<MainWindow> c = startSeededWindowBatch(desktop, single);
        QVERIFY(c);
        QCOMPARE(desktop.alerts, QList<RecordedAlert>());

        QComboBox* renderOn = child<QComboBox>(*c, "mRenderOnPopup");
        QVERIFY(renderOn->count() >= 4);
        QCOMPARE(renderOn->itemText(3), QStringLiteral("This computer, 3 at once"));
        renderOn->setCurrentIndex(3);
        emit renderOn->activated(3);
        QCOMPARE(clusterSettingsOf(c.get()).jobs, 3);
        c->paths().setOutputPath(out);
        c->batchRun().startBatch();
        QVERIFY(runUntilBatchEnds(*c, kRunTimeoutMs));
        QCOMPARE(desktop.alerts, QList<RecordedAlert>());
        QCOMPARE(c->findChild<ClusterSheet*>(), nullptr);
        const QMap<QString, QByteArray> onePng = images(single, QStringLiteral("*.png"));
        QCOMPARE(onePng.size(), 7);
        QVERIFY(images(out, QStringLiteral("*.png")) == onePng);
        QVERIFY(readTestFile(logFilePath(out)).contains("== chunk 2 (frame 6) =="));
        QCOMPARE(c->setupFromWindow().cluster.jobs, 3);
        QCOMPARE(c->setupFromWindow().cluster.renderOn, RenderOn::ThisComputer);

        std::unique_ptr<MainWindow> next = startBatchWindow(desktop, demoRenderPath(), out);
        QCOMPARE(child<QComboBox>(*next, "mRenderOnPopup")->currentIndex(), 3);

        // A chunk that fails: the sheet says which frames, the other
        // chunks' images are there.
        const QString failing = folder(QStringLiteral("window at once failing"));
        ToolEnvironment environment{{"DEMO_RENDER_TEST_FAIL_IMAGES", "img-5.png"}};
        c->paths().setOutputPath(failing);
        c->batchRun().startBatch();
        QVERIFY(runUntilBatchEnds(*c, kRunTimeoutMs));
        auto* end = child<QLabel>(*c->batchRun().sheet(), "mRunEndField");
        QVERIFY2(end->text().contains("chunk 1 (frames 3 to 5) failed: the render tool ended with status 4: "
                                      "demo-render: failing at img-5.png as asked"),
                 qPrintable(end->text()));
        QCOMPARE(pngs(failing), (QStringList{"img-1.png", "img-2.png", "img-3.png", "img-4.png", "img-7.png"}));
    }

    // File > Attach to Cluster Batch… asks for the folder and follows the
    // batch in it on a sheet of its own.
    void attachFromTheFileMenu()
    {
        const QString out = folder(QStringLiteral("menu attach"));
        QVERIFY(!leftRunning(out, QStringLiteral("150")).isEmpty());

        RecordingDesktop desktop;
        std::unique_ptr<MainWindow> window = startBatchWindow(desktop, demoRenderPath(),
                                                              folder(QStringLiteral("window")));
        child<QAction>(*window, "actionAttachClusterBatch")->trigger();
        QCOMPARE(desktop.panels.size(), 1);
        QVERIFY(desktop.panels.last().request.canChooseDirectories);
        desktop.panels.last().done({out});
        ClusterSheet* sheet = window->findChild<ClusterSheet*>();
        QVERIFY(sheet);
        QVERIFY(sheet->isVisible());
        QVERIFY(waitForEnd(*sheet));
        QVERIFY(sheet->end()->succeeded());
        QVERIFY(images(out) == localImages());
        QCOMPARE(leftovers(out), QStringList());
    }

    // Abort on the sheet cancels the job: nothing of it stays queued, and
    // the folder is cleaned up.
    void sheetAborts()
    {
        const QString out = folder(QStringLiteral("sheet abort"));
        const QString jobId = leftRunning(out, QStringLiteral("400"));
        QVERIFY(!jobId.isEmpty());

        RecordingDesktop desktop;
        ClusterSheet sheet(desktop);
        sheet.show();
        sheet.attach(out);
        sheetChild<QPushButton>(sheet, "mAbortButton")->click();
        verifyAbortLeftNothing(sheet, jobId, out);
    }

    // Closing the sheet while it follows a job asks first; each answer does
    // what its button on the sheet does, and Keep Following nothing.
    void sheetCloseAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("Leave Running") << int(ClusterJobAnswer::LeaveRunning);
        QTest::newRow("Cancel Cluster Job") << int(ClusterJobAnswer::CancelJob);
        QTest::newRow("Keep Following") << int(ClusterJobAnswer::Keep);
    }
    void sheetCloseAsks()
    {
        QFETCH(int, answer);
        const QString out = folder(QStringLiteral("sheet close ") + QLatin1String(QTest::currentDataTag()));
        const QString jobId = leftRunning(out, QStringLiteral("400"));
        QVERIFY(!jobId.isEmpty());

        RecordingDesktop desktop;
        ClusterSheet sheet(desktop);
        sheet.show();
        sheet.attach(out);
        QVERIFY(!sheet.close());
        // Asked again while it asks: still one question.
        QVERIFY(!sheet.close());
        QCOMPARE(desktop.clusterJobQuestions.size(), 1);
        QVERIFY(sheet.isVisible());
        const RecordedClusterJobQuestion question = desktop.clusterJobQuestions.first();
        QCOMPARE(question.asker, static_cast<QWidget*>(&sheet));
        QCOMPARE(question.jobs, QStringList{jobId});
        QCOMPARE(question.folders, QStringList{out});
        question.done(ClusterJobAnswer(answer));

        if (ClusterJobAnswer(answer) == ClusterJobAnswer::Keep) {
            QVERIFY(sheet.runner().isRunning());
            QVERIFY(!queuedTasks(jobId).isEmpty());
            sheetChild<QPushButton>(sheet, "mAbortButton")->click();
            QVERIFY(waitForEnd(sheet));
            QCOMPARE(queuedTasks(jobId), QStringList());
            return;
        }
        QVERIFY(waitForEnd(sheet));
        if (ClusterJobAnswer(answer) == ClusterJobAnswer::LeaveRunning) {
            QCOMPARE(sheet.end()->kind, ClusterEnd::Kind::Detached);
            QVERIFY(!queuedTasks(jobId).isEmpty());
            // Followed again to its end, nothing is left behind.
            ClusterSheet again(desktop);
            again.show();
            again.attach(out);
            QVERIFY(waitForEnd(again));
            QVERIFY(again.end()->succeeded());
        } else {
            QCOMPARE(sheet.end()->kind, ClusterEnd::Kind::Aborted);
            QCOMPARE(queuedTasks(jobId), QStringList());
        }
        QCOMPARE(leftovers(out), QStringList());
        // Once the job has ended, the sheet closes without a question.
        QVERIFY(sheet.close());
        QCOMPARE(desktop.clusterJobQuestions.size(), 1);
    }

    // The sheet asks the scheduler in the background: while a poll waits
    // for a squeue that does not answer, the event loop goes on and Abort
    // acts at once, the waiting call stopped and the job cancelled.
    void sheetStaysResponsiveWhileAPollHangs()
    {
        const QString out = folder(QStringLiteral("hanging poll"));
        const QString jobId = leftRunning(out, QStringLiteral("400"));
        QVERIFY(!jobId.isEmpty());
        HangingSqueue squeue(mDir.filePath(QStringLiteral("hanging-poll-squeue")));
        squeue.hang(true);

        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(10);
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start();
        RecordingDesktop desktop;
        ClusterSheet sheet(desktop);
        sheet.show();
        sheet.attach(out);
        QTRY_COMPARE_WITH_TIMEOUT(squeue.held().size(), 1, 30000);
        const qint64 held = squeue.held().first();
        const int ticksAtHold = ticks;
        QTRY_VERIFY(ticks >= ticksAtHold + 20);
        // Still the first poll, still waiting, and no second one on top.
        QVERIFY(isAlive(held));
        QCOMPARE(squeue.held().size(), 1);
        QCOMPARE(sheetChild<QLabel>(sheet, "mTasksField")->text(), QString());

        // Calls from now on get their answer; the one held does not.
        squeue.hang(false);
        QPushButton* abort = sheetChild<QPushButton>(sheet, "mAbortButton");
        QVERIFY(abort->isVisible());
        abort->click();
        QTRY_VERIFY(!isAlive(held));
        verifyAbortLeftNothing(sheet, jobId, out);
    }

    // A squeue that does not answer in time is stopped and said on the
    // sheet, which follows the job on; when the scheduler answers again
    // the sheet shows the tasks again.
    void silentSchedulerTimesOut()
    {
        const QString out = folder(QStringLiteral("silent scheduler"));
        const QString jobId = leftRunning(out, QStringLiteral("1500"));
        QVERIFY(!jobId.isEmpty());
        HangingSqueue squeue(mDir.filePath(QStringLiteral("silent-scheduler-squeue")));
        squeue.hang(true);

        RecordingDesktop desktop;
        ClusterSheet sheet(desktop);
        // Several poll intervals long: polls must not pile up meanwhile.
        sheet.runner().setCommandTimeout(3 * ClusterRunner::kPollIntervalMs);
        qsizetype heldAtFirstAnswer = -1;
        connect(&sheet.runner(), &ClusterRunner::queueRead, this, [&](const std::optional<QString>&) {
            if (heldAtFirstAnswer < 0)
                heldAtFirstAnswer = squeue.held().size();
        });
        sheet.show();
        sheet.attach(out);
        QLabel* status = sheetChild<QLabel>(sheet, "mStatusField");
        QTRY_COMPARE_WITH_TIMEOUT(
            status->text(), QStringLiteral("The scheduler does not answer: squeue did not answer within 3 s"), 30000);
        QCOMPARE(heldAtFirstAnswer, 1);
        QVERIFY(sheet.runner().isRunning());
        QTRY_VERIFY(!isAlive(squeue.held().first()));

        squeue.hang(false);
        QTRY_VERIFY_WITH_TIMEOUT(!sheetChild<QLabel>(sheet, "mTasksField")->text().isEmpty(), 30000);
        QTRY_COMPARE(status->text(), QString());
        sheetChild<QPushButton>(sheet, "mAbortButton")->click();
        verifyAbortLeftNothing(sheet, jobId, out);
    }

    void windowBatchThatCannotGoToTheCluster_data()
    {
        QTest::addColumn<QString>("cluster");
        QTest::addColumn<QString>("alert");  // empty: refused on the sheet, after the files were written
        QTest::newRow("no Slurm set up") << "no conf"
                                         << "Error: No Slurm cluster is set up on this computer";
        QTest::newRow("refused after the check") << "refusing sbatch" << QString();
    }

    // Start on a cluster that takes no job: refused before anything is
    // written, or, when the submission itself fails, everything written
    // is taken back. Either way the folder is as it was and the Seed line
    // shows the draws it showed before.
    void windowBatchThatCannotGoToTheCluster()
    {
        QFETCH(QString, cluster);
        QFETCH(QString, alert);
        resetSettings();
        const QString out = folder(QStringLiteral("window refused"));
        RecordingDesktop desktop;
        std::unique_ptr<MainWindow> c = startBatchWindow(desktop, demoRenderPath(), out);
        ClusterSettings settings;
        settings.renderOn = RenderOn::Slurm;
        showClusterSettings(c.get(), settings);
        const QString seed = child<QLineEdit>(*c, "mSeedField")->text();
        const RandomState random = c->batchRun().random().state();
        ScopedEnvironment environment;
        if (cluster == QLatin1String("no conf")) {
            environment.set("SLURM_CONF", QFile::encodeName(mDir.filePath(QStringLiteral("no-such-slurm.conf"))));
        } else {
            const QString refusing = mDir.filePath(QStringLiteral("window-refusing-sbatch"));
            writeCommandBeforeReal(
                refusing, QStringLiteral("sbatch"),
                QStringLiteral("[ \"$1\" = --test-only ] || { echo 'sbatch: error: Batch job "
                               "submission failed: Invalid partition name specified' >&2; exit 1; }"));
            environment.set("PATH", QFile::encodeName(refusing) + ':' + qgetenv("PATH"));
        }
        c->batchRun().startBatch();
        if (!alert.isEmpty()) {
            QCOMPARE(desktop.alerts.size(), 1);
            QCOMPARE(desktop.alerts.first().title + u' ' + desktop.alerts.first().message, alert);
            QVERIFY(!c->findChild<ClusterSheet*>());
        } else {
            ClusterSheet* sheet = c->findChild<ClusterSheet*>();
            QVERIFY(sheet);
            QTRY_VERIFY_WITH_TIMEOUT(sheet->end().has_value(), kRunTimeoutMs);
            QCOMPARE(sheet->end()->kind, ClusterEnd::Kind::NotSubmitted);
        }
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
        QCOMPARE(c->batchRun().random().state(), random);
        QCOMPARE(child<QLineEdit>(*c, "mSeedField")->text(), seed);
    }

    void closeWindowDuringAJob_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("leave running") << int(ClusterJobAnswer::LeaveRunning) << true;
        QTest::newRow("cancel") << int(ClusterJobAnswer::CancelJob) << true;
        QTest::newRow("keep window open") << int(ClusterJobAnswer::Keep) << false;
    }

    // Closing the window while its cluster job runs asks first, once.
    // Leave Running closes it with the job still queued, for kvbatch-cli
    // attach to follow to its end; Cancel Cluster Job closes it once no
    // task is left in the queue and the folder is cleaned up; Keep Window
    // Open leaves the window and the job as they were, and with the job
    // ended the window closes without asking.
    void closeWindowDuringAJob()
    {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        resetSettings();
        const QString out = folder(QStringLiteral("window close"));
        RecordingDesktop desktop;
        std::unique_ptr<MainWindow> c = startBatchWindow(desktop, demoRenderPath(), out);
        child<QLineEdit>(*c, "mFrameCountField")->setText(QStringLiteral("8"));
        ClusterSettings settings;
        settings.renderOn = RenderOn::Slurm;
        settings.framesPerTask = 2;
        settings.maxRunning = 2;
        showClusterSettings(c.get(), settings);
        QString jobId;
        {
            // sbatch hands the tool's test switch on to the tasks.
            ToolEnvironment slow({{"DEMO_RENDER_TEST_SLEEP_MS", "1500"}});
            c->batchRun().startBatch();
            jobId = awaitJobId(out);
        }
        QVERIFY(!jobId.isEmpty());
        ClusterSheet* sheet = c->findChild<ClusterSheet*>();
        QVERIFY(sheet);
        QVERIFY(waitForFile(QDir(out).filePath(QStringLiteral("kvbatch_task-0.log")), 60000));

        // One question at a time, as when quitting closes the window and
        // its sheet alike: the sheet's first, and the window's once that is
        // answered.
        QVERIFY(!sheet->close());
        QVERIFY(!c->close());
        QCOMPARE(desktop.clusterJobQuestions.size(), 1);
        QCOMPARE(desktop.clusterJobQuestions.first().asker, static_cast<QWidget*>(sheet));
        desktop.clusterJobQuestions.first().done(ClusterJobAnswer::Keep);
        QVERIFY(sheet->runner().isRunning());

        QVERIFY(!c->close());
        QCOMPARE(desktop.clusterJobQuestions.size(), 2);
        const RecordedClusterJobQuestion question = desktop.clusterJobQuestions.last();
        QCOMPARE(question.asker, static_cast<QWidget*>(c.get()));
        QCOMPARE(question.jobs, QStringList{jobId});
        QCOMPARE(question.folders, QStringList{out});
        QVERIFY(windowAsksAboutClusterJobs(c.get()));
        QVERIFY(!c->close());
        QVERIFY(!sheet->close());
        QCOMPARE(desktop.clusterJobQuestions.size(), 2);

        question.done(ClusterJobAnswer(answer));
        QVERIFY(!windowAsksAboutClusterJobs(c.get()));
        if (closes) {
            QTRY_VERIFY_WITH_TIMEOUT(!c->isVisible(), kRunTimeoutMs);
        } else {
            QCoreApplication::processEvents();
            QVERIFY(c->isVisible());
        }

        if (ClusterJobAnswer(answer) == ClusterJobAnswer::LeaveRunning) {
            QCOMPARE(sheet->end()->kind, ClusterEnd::Kind::Detached);
            QVERIFY(!queuedTasks(jobId).isEmpty());
            const CliRun attached = runCli({"attach", out});
            QVERIFY2(attached.status == 0, qPrintable(attached.err));
            QCOMPARE(pngs(out).size(), 8);
        } else if (ClusterJobAnswer(answer) == ClusterJobAnswer::CancelJob) {
            QCOMPARE(sheet->end()->kind, ClusterEnd::Kind::Aborted);
            QVERIFY(!sheet->end()->error);
            QCOMPARE(queuedTasks(jobId), QStringList());
            QVERIFY(pngs(out).size() < 8);
        } else {
            QVERIFY(sheet->runner().isRunning());
            QVERIFY(!queuedTasks(jobId).isEmpty());
            sheetChild<QPushButton>(*sheet, "mAbortButton")->click();
            QVERIFY(waitForEnd(*sheet));
            QCOMPARE(sheet->end()->kind, ClusterEnd::Kind::Aborted);
            QVERIFY(c->close());
            QCOMPARE(desktop.clusterJobQuestions.size(), 2);
        }
        QCOMPARE(leftovers(out), QStringList());
    }

    // A task killed for its time limit is named as such.
    void timeLimit()
    {
        const QString out = folder(QStringLiteral("time limit"));
        const CliRun run = runCli({"run", writeSetup(out, RenderOn::Slurm), "--chunk", "40", "--time-limit", "1"},
                                  {{"DEMO_RENDER_TEST_SLEEP_MS", "5000"}});
        QCOMPARE(run.status, kToolFailed);
        QVERIFY2(run.err.contains(QLatin1String("chunk 0 (frames 0 to 39) failed: killed for its time limit")),
                 qPrintable(run.err));
    }
};

QTEST_MAIN(TestCluster)
#include "test_cluster.moc"
