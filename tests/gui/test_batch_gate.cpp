// Every way of starting a batch goes through one gate. The same setup and
// folder give the window's Start and `kvbatch-cli run` the same refusal,
// and nothing a batch made is lost: a tool that cannot run is refused
// before the earlier batch is touched, a folder another batch holds is
// refused naming it, what a killed write left goes with the next batch,
// frames made again merge into their batch's manifest and keep its log.

#include "core/batch/batch_gate.h"
#include "core/batch/folder_lock.h"
#include "core/batch/manifest.h"
#include "core/batch/manifest_reader.h"
#include "core/batch/setup_file.h"
#include "core/run/run_log_file.h"
#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/gallery/gallery_window.h"
#include "window/main_window/main_window.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

constexpr int kRunTimeoutMs = 60000;

struct CliRun {
    int status = -1;
    QString err;
    QString out;
};

CliRun runCli(const QStringList& arguments, const QMap<QString, QString>& environment = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KVBATCH_CLI), arguments);
    CliRun run;
    if (process.waitForFinished(kRunTimeoutMs) && process.exitStatus() == QProcess::NormalExit)
        run.status = process.exitCode();
    else
        process.kill();
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    return run;
}

// A process id that is gone: a child that has been waited for.
qint64 endedProcess()
{
    QProcess done;
    done.start(QStringLiteral("/bin/true"), QStringList());
    done.waitForFinished();
    return done.processId() > 0 ? done.processId() : 999999;
}

void writeLock(const QString& folder, const QString& host, qint64 pid, const QString& job = QString())
{
    QByteArray bytes = "host=" + host.toUtf8() + "\npid=" + QByteArray::number(pid) + '\n';
    if (!job.isEmpty())
        bytes += "job=" + job.toUtf8() + '\n';
    writeTestFile(QDir(folder).filePath(kFolderLockName), bytes);
}

// The images of the manifest's frames that its has_image column says are there.
QStringList imagesSaidThere(const QString& manifestPath)
{
    const std::vector<QStringList> records = csvRecords(readTestFile(manifestPath));
    QStringList images;
    for (size_t i = 1; i < records.size(); ++i) {
        if (records[i].last() == QLatin1String("yes"))
            images << records[i][1];
    }
    return images;
}

}  // namespace

class TestBatchGate : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mDir;
    QString mOut;

    std::unique_ptr<MainWindow> window(RecordingDesktop& desktop) { return startManifestWindow(desktop, mOut); }

    // The window's setup as a file for kvbatch-cli: both start the same batch.
    QString setupFileOf(const MainWindow& c) const
    {
        const QString path = mDir->filePath("batch.kvbatch");
        BatchSetup setup = c.setupFromWindow();
        setup.fixedSeed = 7;
        setup.random = RandomState{7, 0};
        writeTestFile(path, setupFileBytes(setup, mDir->path()));
        return path;
    }

    void seedEarlierBatch() const
    {
        for (const char* name : {"img-1.png", "img-2.png", "img-3.png", "kvbatch_manifest.csv", "kvbr_logfile.txt"})
            writeTestFile(QDir(mOut).filePath(name), "of the earlier batch");
    }

private slots:
    void init()
    {
        mOut = freshBatchFolder(mDir);
        QVERIFY(!mOut.isEmpty());
    }

    // ---- the same answer from the window and the command line

    void sameAnswerFromBothFrontEnds_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("problem");  // "" when the batch runs
        QTest::addColumn<int>("status");       // kvbatch-cli's exit status

        const QString host = QSysInfo::machineHostName();
        QTest::newRow("no tool") << "no tool"
                                 << "Error: No Batch render tool choosen" << 3;
        QTest::newRow("tool missing") << "tool missing"
                                      << "Error: Could not start the render tool TOOL: render-tool does not exist" << 5;
        QTest::newRow("tool not executable")
            << "tool not executable"
            << "Error: Could not start the render tool TOOL: render.sh is not executable" << 5;
        QTest::newRow("folder held by a running batch")
            << "held"
            << "Error: The folder OUT is in use by another batch: process 1 on " + host + "." << 4;
        QTest::newRow("folder held by a cluster job elsewhere")
            << "held by a job"
            << "Error: The folder OUT is in use by another batch: cluster job 4711, submitted by process 1 on "
               "render-node-9."
            << 4;
        QTest::newRow("lock of a batch that has gone") << "stale lock"
                                                       << "" << 0;
        QTest::newRow("filter among the results")
            << "filter in the folder"
            << "Error: The filter OUT/img-2.png is a file this batch would write or remove: keep it in another folder, "
               "or choose another output folder."
            << 3;
        QTest::newRow("a batch can start") << "empty folder"
                                           << "" << 0;
    }

    void sameAnswerFromBothFrontEnds()
    {
        QFETCH(QString, state);
        QFETCH(QString, problem);
        QFETCH(int, status);

        RecordingDesktop desktop;
        auto c = window(desktop);
        QString tool = demoRenderPath();
        if (state == "no tool") {
            c->paths().setToolPath(std::nullopt);
        } else if (state == "tool missing") {
            tool = mDir->filePath("render-tool");
        } else if (state == "tool not executable") {
            tool = mDir->filePath("render.sh");
            writeTestFile(tool, "#!/bin/sh\nexit 0\n");
        } else if (state == "filter in the folder") {
            const QString filter = QDir(mOut).filePath("img-2.png");
            QVERIFY(QFile::copy(fixturePath("run/four_kinds.kvxml"), filter));
            c->filterSession().setPath(filter);
            c->filterSession().load();
        }
        if (state != "no tool")
            c->paths().toolChosen(tool);
        // What an earlier batch left: it stays whenever the batch is refused.
        if (state.startsWith("tool") || state == "no tool")
            seedEarlierBatch();
        if (state == "held")
            writeLock(mOut, QSysInfo::machineHostName(), 1);
        else if (state == "held by a job")
            writeLock(mOut, "render-node-9", 1, "4711");
        else if (state == "stale lock")
            writeLock(mOut, QSysInfo::machineHostName(), endedProcess());
        const QString setup = setupFileOf(*c);
        problem.replace("TOOL", tool).replace("OUT", mOut);
        const QMap<QString, QByteArray> before = folderFiles(mOut);

        c->batchRun().startBatch();
        if (problem.isEmpty()) {
            QVERIFY(c->batchRun().runner().isRunning());
            QVERIFY(runUntilBatchEnds(*c, kRunTimeoutMs));
            QCOMPARE(desktop.alerts, QList<RecordedAlert>());
            QVERIFY(QFile::exists(QDir(mOut).filePath("img-3.png")));
            // The batch let its folder go.
            QVERIFY(!QFile::exists(QDir(mOut).filePath(kFolderLockName)));
        } else {
            QCOMPARE(desktop.alerts.size(), 1);
            QCOMPARE(desktop.alerts.first().title + u' ' + desktop.alerts.first().message, problem);
            QVERIFY(!c->batchRun().runner().process());
            QVERIFY(desktop.existingFilesQuestions.isEmpty());
            QCOMPARE(folderFiles(mOut), before);
        }

        // The command line, on the very same setup and folder.
        for (const QString& name : QDir(mOut).entryList(QDir::Files | QDir::Hidden)) {
            if (!before.contains(name))
                QFile::remove(QDir(mOut).filePath(name));
        }
        for (auto it = before.begin(); it != before.end(); ++it)
            writeTestFile(QDir(mOut).filePath(it.key()), it.value());
        const CliRun run = runCli({"run", setup});
        QCOMPARE(run.status, status);
        if (problem.isEmpty()) {
            QVERIFY(QFile::exists(QDir(mOut).filePath("img-3.png")));
            QVERIFY(!QFile::exists(QDir(mOut).filePath(kFolderLockName)));
        } else {
            QVERIFY2(run.err.split(u'\n').contains("kvbatch-cli: " + problem), qPrintable(run.err));
            QCOMPARE(folderFiles(mOut), before);
        }
    }

    // An earlier batch's files: the window asks, the command line wants
    // --replace or --new-folder; both say nothing of it before asking.
    void earlierBatchIsAsked()
    {
        RecordingDesktop desktop;
        auto c = window(desktop);
        seedEarlierBatch();
        const QString setup = setupFileOf(*c);
        const QMap<QString, QByteArray> before = folderFiles(mOut);
        c->batchRun().startBatch();
        QCOMPARE(desktop.existingFilesQuestions.size(), 1);
        QCOMPARE(desktop.existingFilesQuestions.first().title,
                 QStringLiteral("The output folder already holds 5 files this batch would write"));
        QCOMPARE(folderFiles(mOut), before);
        desktop.existingFilesQuestions.first().done(ExistingFilesAnswer::Cancel, false);

        const CliRun run = runCli({"run", setup});
        QCOMPARE(run.status, 2);
        QVERIFY2(run.err.contains("--replace removes them first"), qPrintable(run.err));
        QCOMPARE(folderFiles(mOut), before);

        // --dry-run says what Replace would do, and does nothing.
        const CliRun dry = runCli({"run", setup, "--replace", "--dry-run"});
        QCOMPARE(dry.status, 0);
        const QStringList lines = dry.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.first(), "folder: " + mOut);
        QVERIFY2(lines.contains("writes 10 files:"), qPrintable(dry.out));
        QVERIFY2(lines.contains("removes 5 files:"), qPrintable(dry.out));
        QVERIFY(lines.contains("  img-1.png"));
        QCOMPARE(folderFiles(mOut), before);
    }

    // Replace takes every file of the earlier batch, also the images its
    // manifest lists under names the new batch does not write.
    void replaceLeavesNoMixOfTwoBatches()
    {
        RecordingDesktop desktop;
        auto c = window(desktop);
        child<QLineEdit>(*c, "mFrameCountField")->setText("5");
        c->batchRun().startBatch();
        QVERIFY(runUntilBatchEnds(*c, kRunTimeoutMs));
        QVERIFY(QFile::exists(QDir(mOut).filePath("img-5.png")));

        desktop.existingFilesAnswer = ExistingFilesAnswer::Replace;
        child<QLineEdit>(*c, "mFrameCountField")->setText("2");
        c->batchRun().startBatch();
        QVERIFY(runUntilBatchEnds(*c, kRunTimeoutMs));
        QCOMPARE(QDir(mOut).entryList({"*.png"}), (QStringList{"img-1.png", "img-2.png"}));
        QVERIFY(desktop.existingFilesQuestions.first().message.contains("Replace also removes 3 more files"));
    }

    // ---- the folder's lock

    void folderLock_data()
    {
        QTest::addColumn<QString>("holder");  // what the lock file says
        QTest::addColumn<bool>("listed");     // the scheduler still lists its job
        QTest::addColumn<QString>("ownJob");  // the job a follower takes it for
        QTest::addColumn<bool>("taken");

        const QString host = QSysInfo::machineHostName();
        const QString gone = QString::number(endedProcess());
        QTest::newRow("none") << QString() << false << QString() << true;
        QTest::newRow("a running process here") << host + " 1" << false << QString() << false;
        QTest::newRow("a process here that has gone") << host + ' ' + gone << false << QString() << true;
        QTest::newRow("a process on another host") << "elsewhere " + gone << false << QString() << false;
        QTest::newRow("a job still queued") << host + ' ' + gone + " 12" << true << QString() << false;
        QTest::newRow("a job that has left the queue") << host + ' ' + gone + " 12" << false << QString() << true;
        QTest::newRow("its own job, still queued") << host + ' ' + gone + " 12" << true << "12" << true;
        QTest::newRow("a lock that names nobody") << "garbage" << false << QString() << false;
    }

    void folderLock()
    {
        QFETCH(QString, holder);
        QFETCH(bool, listed);
        QFETCH(QString, ownJob);
        QFETCH(bool, taken);

        if (holder == "garbage") {
            writeTestFile(QDir(mOut).filePath(kFolderLockName), "\x01\x02 not a lock");
        } else if (!holder.isEmpty()) {
            const QStringList parts = holder.split(u' ');
            writeLock(mOut, parts[0], parts[1].toLongLong(), parts.value(2));
        }
        const JobListed jobListed = [listed](const QString&) { return listed; };
        QCOMPARE(!FolderLock::heldByOther(mOut, jobListed, ownJob), taken);
        {
            FolderLock lock;
            const std::optional<Problem> problem = FolderLock::take(mOut, lock, jobListed, ownJob);
            QCOMPARE(!problem, taken);
            QCOMPARE(lock.held(), taken);
            if (taken) {
                const std::optional<LockHolder> now = readLockHolder(mOut);
                QVERIFY(now);
                QCOMPARE(now->pid, qint64(getpid()));
                // A second batch of this very process is refused too.
                FolderLock second;
                QVERIFY(FolderLock::take(mOut, second, jobListed));
                QVERIFY(!second.held());
                lock.setJob("77");
                QCOMPARE(readLockHolder(mOut)->job, QStringLiteral("77"));
            }
        }
        // Let go when the holder goes; a lock it never took stays.
        QCOMPARE(QFile::exists(QDir(mOut).filePath(kFolderLockName)), !taken);
    }

    // Two runs started into one folder at the same moment: one renders, the
    // other is refused naming the folder's holder.
    void twoRunsIntoOneFolder()
    {
        RecordingDesktop desktop;
        auto c = window(desktop);
        const QString setup = setupFileOf(*c);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DEMO_RENDER_TEST_SLEEP_MS", "300");
        QProcess first;
        QProcess second;
        for (QProcess* run : {&first, &second}) {
            run->setProcessEnvironment(env);
            run->start(QStringLiteral(KVBATCH_CLI), {"run", setup, "--replace"});
        }
        QVERIFY(first.waitForFinished(kRunTimeoutMs));
        QVERIFY(second.waitForFinished(kRunTimeoutMs));
        QList<int> statuses{first.exitCode(), second.exitCode()};
        std::sort(statuses.begin(), statuses.end());
        QCOMPARE(statuses, (QList<int>{0, 4}));
        const QString refused = QString::fromLocal8Bit((first.exitCode() == 4 ? first : second).readAllStandardError());
        QVERIFY2(refused.contains("is in use by another batch: process"), qPrintable(refused));
        QCOMPARE(QDir(mOut).entryList({"*.png"}).size(), 3);
        QCOMPARE(csvRecords(readTestFile(QDir(mOut).filePath(kManifestFileName))).size(), size_t(4));
        QVERIFY(!QFile::exists(QDir(mOut).filePath(kFolderLockName)));
    }

    // A write killed half way leaves its temporary files, under the names
    // of the batch's own files: the next batch into the folder takes them.
    void killedWriteIsCleanedUpByTheNext()
    {
        RecordingDesktop desktop;
        auto c = window(desktop);
        const QString setup = setupFileOf(*c);
        QProcess write;
        write.start(QStringLiteral(KVBATCH_CLI), {"write", setup, "--frames", "999"});
        QVERIFY(write.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!runFiles(mOut).isEmpty(), kRunTimeoutMs);
        write.kill();
        write.waitForFinished();
        // Whether or not the kill caught a write in the middle, these are
        // what one leaves.
        for (const char* name : {"bth-run-5.kvxml.Ab12Cd", "controlfile.xml.x9Y8z7", "kvbr_logfile.txt.QwErTy"})
            writeTestFile(QDir(mOut).filePath(name), "half");
        writeTestFile(QDir(mOut).filePath("notes.txt.AbCdEf"), "the user's");

        const CliRun run = runCli({"run", setup, "--replace"});
        QCOMPARE(run.status, 0);
        QStringList left = QDir(mOut).entryList(QDir::Files | QDir::Hidden);
        left.removeIf([](const QString& name) { return !name.contains(u'.') || name.count(u'.') < 2; });
        QCOMPARE(left, QStringList{"notes.txt.AbCdEf"});
    }

    // ---- frames made again

    // run --start K into the folder of that very batch renders only its
    // later frames: the manifest keeps every frame's row, the earlier
    // frames' images stay, the batch's log stays, the run's own goes beside.
    void startIntoItsOwnBatchMerges()
    {
        RecordingDesktop desktop;
        auto c = window(desktop);
        child<QLineEdit>(*c, "mFrameCountField")->setText("6");
        const QString setup = setupFileOf(*c);
        QCOMPARE(runCli({"run", setup}).status, 0);
        const QString manifest = QDir(mOut).filePath(kManifestFileName);
        const QByteArray rows = readTestFile(manifest);
        const QByteArray log = readTestFile(logFilePath(mOut));
        const QByteArray first = readTestFile(QDir(mOut).filePath("img-1.png"));
        QVERIFY(QFile::remove(QDir(mOut).filePath("img-6.png")));

        // Without --replace, the images it would render again are named.
        const CliRun refused = runCli({"run", setup, "--start", "4"});
        QCOMPARE(refused.status, 2);
        QVERIFY2(refused.err.contains("--replace renders them again in their place"), qPrintable(refused.err));

        const CliRun run = runCli({"run", setup, "--start", "4", "--replace"});
        QCOMPARE(run.status, 0);
        QCOMPARE(readTestFile(manifest), rows);
        QCOMPARE(readTestFile(logFilePath(mOut)), log);
        QCOMPARE(readTestFile(QDir(mOut).filePath("img-1.png")), first);
        QVERIFY(QFile::exists(QDir(mOut).filePath("img-6.png")));
        QVERIFY(QFile::exists(QDir(mOut).filePath("kvbr_logfile-rerender-1.txt")));

        // Another batch's folder is no place to go on from frame 4.
        BatchSetup other = openSetupFile(setup).setup;
        other.fixedSeed = 8;
        other.random = RandomState{8, 0};
        writeTestFile(setup, setupFileBytes(other, mDir->path()));
        const CliRun mixed = runCli({"run", setup, "--start", "4", "--replace"});
        QCOMPARE(mixed.status, 3);
        QVERIFY2(mixed.err.contains("holds the manifest of another batch"), qPrintable(mixed.err));
        QCOMPARE(readTestFile(manifest), rows);
    }

    // A failed batch's manifest says which frames have images; rendering
    // the missing ones again makes it say so of them too.
    void rerenderMendsHasImage()
    {
        RecordingDesktop desktop;
        auto c = window(desktop);
        const QString setup = setupFileOf(*c);
        const CliRun failed = runCli({"run", setup}, {{"DEMO_RENDER_TEST_FAIL_IMAGES", "img-2.png"}});
        QCOMPARE(failed.status, 5);
        const QString manifest = QDir(mOut).filePath(kManifestFileName);
        // The tool stops at the image it fails.
        QCOMPARE(imagesSaidThere(manifest), (QStringList{"img-1.png"}));
        const QByteArray failedLog = readTestFile(failedLogPath(mOut));

        const CliRun again = runCli({"rerender", manifest, "1", "2"});
        QCOMPARE(again.status, 0);
        QCOMPARE(imagesSaidThere(manifest), (QStringList{"img-1.png", "img-2.png", "img-3.png"}));
        QCOMPARE(readTestFile(failedLogPath(mOut)), failedLog);
        QVERIFY(QFile::exists(QDir(mOut).filePath("kvbr_logfile-rerender-1.txt")));
        QVERIFY(!QFile::exists(logFilePath(mOut)));

        // At the batch's size over an image it has: said on standard error.
        const CliRun over = runCli({"rerender", manifest, "0"});
        QCOMPARE(over.status, 0);
        QVERIFY2(over.err.contains("kvbatch-cli: replacing img-1.png"), qPrintable(over.err));
        QVERIFY(QFile::exists(QDir(mOut).filePath("kvbr_logfile-rerender-2.txt")));
    }

    // Frames made again go into their own batch's folder, or a copy of it,
    // or an empty one; into a folder of another batch they are refused,
    // and its manifest stays as it was.
    void framesMadeAgainGoOnlyIntoTheirBatch()
    {
        RecordingDesktop desktop;
        auto c = window(desktop);
        const QString setup = setupFileOf(*c);
        QCOMPARE(runCli({"run", setup}).status, 0);
        const QString manifest = QDir(mOut).filePath(kManifestFileName);

        const QString other = mDir->filePath("other");
        QVERIFY(QDir().mkpath(other));
        BatchSetup otherSetup = openSetupFile(setup).setup;
        otherSetup.fixedSeed = 99;
        otherSetup.random = RandomState{99, 0};
        otherSetup.outputFolder = other;
        writeTestFile(mDir->filePath("other.kvbatch"), setupFileBytes(otherSetup, mDir->path()));
        QCOMPARE(runCli({"run", mDir->filePath("other.kvbatch")}).status, 0);
        const QMap<QString, QByteArray> otherFiles = folderFiles(other);

        const CliRun refused = runCli({"rerender", manifest, "1", "--out", other});
        QCOMPARE(refused.status, 3);
        QVERIFY2(refused.err.contains("holds the manifest of another batch"), qPrintable(refused.err));
        QCOMPARE(folderFiles(other), otherFiles);

        const QString copy = mDir->filePath("copy");
        QVERIFY(QDir().mkpath(copy));
        for (const QString& name : QDir(mOut).entryList(QDir::Files))
            QVERIFY(QFile::copy(QDir(mOut).filePath(name), QDir(copy).filePath(name)));
        QVERIFY(QFile::remove(QDir(copy).filePath("img-2.png")));
        const CliRun intoCopy = runCli({"rerender", manifest, "1", "--out", copy});
        QCOMPARE(intoCopy.status, 0);
        QCOMPARE(readTestFile(QDir(copy).filePath("img-2.png")), readTestFile(QDir(mOut).filePath("img-2.png")));
        QCOMPARE(readTestFile(QDir(copy).filePath(kManifestFileName)), readTestFile(manifest));
    }

    void mergeManifestRows_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QByteArray>("merged");

        const QByteArray header = "frame,image,run_file,A\r\n";
        QTest::newRow("rows replaced in place") << header + "0,a.png,r0,1\r\n1,b.png,r1,2\r\n2,c.png,r2,3\r\n"
                                                << header + "0,a.png,r0,1\r\n1,b.png,r1,20\r\n2,c.png,r2,3\r\n";
        QTest::newRow("a frame not listed yet goes last") << header + "0,a.png,r0,1\r\n"
                                                          << header + "0,a.png,r0,1\r\n1,b.png,r1,20\r\n";
        QTest::newRow("a marked manifest keeps its column")
            << QByteArray("frame,image,run_file,A,has_image\r\n0,a.png,r0,1,yes\r\n1,b.png,r1,2,yes\r\n")
            << QByteArray("frame,image,run_file,A,has_image\r\n0,a.png,r0,1,yes\r\n1,b.png,r1,20,no\r\n");
    }

    void mergeManifestRows()
    {
        QFETCH(QByteArray, manifest);
        QFETCH(QByteArray, merged);
        const QString path = QDir(mOut).filePath(kManifestFileName);
        writeTestFile(path, manifest);
        QVERIFY(::mergeManifestRows(path, {{1, manifestRow(1, "b.png", "r1", {"20"})}}));
        QCOMPARE(readTestFile(path), merged);
    }

    // ---- Render Again

    // Render Again from a batch whose filter has changed since asks first;
    // rerender refuses it unless allowed.
    void renderAgainAsksAboutAChangedFilter()
    {
        RecordingDesktop desktop;
        auto c = window(desktop);
        const QString filter = mDir->filePath("filter.kvxml");
        QVERIFY(QFile::copy(fixturePath("run/four_kinds.kvxml"), filter));
        c->filterSession().setPath(filter);
        c->filterSession().load();
        c->batchRun().startBatch();
        QVERIFY(runUntilBatchEnds(*c, kRunTimeoutMs));
        writeTestFile(filter, readTestFile(filter) + "<!-- edited -->\n");

        c->results().showResults(mOut);
        desktop.confirmAnswer = false;
        emit c->results().gallery()->renderAgainRequested(0, "", "");
        QCOMPARE(desktop.confirmations.size(), 1);
        QCOMPARE(desktop.confirmations.first().title, QStringLiteral("Render anyway?"));
        QVERIFY(!c->batchRun().sheet()->isVisible());

        const CliRun run = runCli({"rerender", QDir(mOut).filePath(kManifestFileName), "0"});
        QCOMPARE(run.status, 3);
        QVERIFY2(run.err.contains("has changed since the setup"), qPrintable(run.err));
    }
};

QTEST_MAIN(TestBatchGate)
#include "test_batch_gate.moc"
