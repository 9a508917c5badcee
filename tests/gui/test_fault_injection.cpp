// Faults from outside kvbatch: writes that stop part-way, output folders
// that take no files or vanish, render tools that misbehave. Each run must
// end in a state of the render run (Idle, or Failed with the close button),
// leave no half-written file in the output folder, keep what the user
// already had there, and leave the window ready for the next batch.

#include "core/platform/resident_memory.h"
#include "core/platform/xml_document.h"
#include "core/run/run_log_file.h"
#include "support/batch_window.h"
#include "support/recording_desktop.h"
#include "support/test_environment.h"
#include "support/window_children.h"
#include "window/main_window/main_window.h"
#include "window/platform/desktop.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

namespace {

constexpr int kRunTimeoutMs = 120000;
const QString kEarlierLog = QStringLiteral("the log of an earlier batch\n");
const QByteArray kEarlierControlFile = "<?xml version=\"1.0\"?>\n<Tasks/>\n";

enum class RunState { Idle, Running, Aborting, Failed, Undefined };

const char* stateName(RunState state)
{
    switch (state) {
    case RunState::Idle: return "Idle";
    case RunState::Running: return "Running";
    case RunState::Aborting: return "Aborting";
    case RunState::Failed: return "Failed";
    case RunState::Undefined: break;
    }
    return "Undefined";
}

// Where the window stands, read from the sheet and its buttons alone.
RunState runState(const MainWindow& c)
{
    if (!c.batchRun().sheet()->isVisible())
        return RunState::Idle;
    const bool abortShown = !child<QPushButton>(*c.batchRun().sheet(), "mAbortButton")->isHidden();
    const bool closeShown = !child<QPushButton>(*c.batchRun().sheet(), "mCloseButton")->isHidden();
    const bool animating = child<QProgressBar>(*c.batchRun().sheet(), "mProgressbar")->maximum() == 0;
    if (abortShown && !closeShown)
        return child<QPushButton>(*c.batchRun().sheet(), "mAbortButton")->isEnabled() ? RunState::Running
                                                                                      : RunState::Aborting;
    if (!abortShown && closeShown && !animating)
        return RunState::Failed;
    return RunState::Undefined;
}

// Every file a batch, its tool or the user put in the output folder has one
// of these names; a temporary file of a write that did not finish has not.
QStringList strayFiles(const QString& folder)
{
    static const QRegularExpression known(
        QStringLiteral("^(bth-run-\\d+\\.kvxml|controlfile\\.xml|kvbr_logfile\\.txt|kvbr_logfile-failed\\.txt|img-\\d+"
                       "\\.png|plain-file)$"));
    QStringList stray;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!known.match(name).hasMatch())
            stray << name;
    return stray;
}

// XML files that are there are whole.
QStringList brokenXmlFiles(const QString& folder)
{
    QStringList broken;
    for (const QString& name : QDir(folder).entryList({"*.kvxml", "*.xml"}, QDir::Files))
        if (!parseXml(readTestFile(QDir(folder).filePath(name))).document)
            broken << name;
    return broken;
}

// A render tool written as a shell script.
QString writeTool(const QString& folder, const QByteArray& body)
{
    const QString path = QDir(folder).filePath(QStringLiteral("tool.sh"));
    writeTestFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Keeps the count of what reached the system log, not the text: a tool
// that prints a gigabyte must not have its output kept twice.
class CountingDesktop final : public Desktop {
public:
    void alert(QWidget*, const QString& title, const QString& message, const QString&) override
    {
        alerts << RecordedAlert{title, message};
    }
    void beep() override { ++beeps; }
    void log(const QString& line) override { loggedChars += line.size(); }
    void openPanel(QWidget*, const OpenPanelRequest&, OpenPanelDone) override {}
    bool openUrl(const QUrl&) override { return true; }
    void runShellCommand(const QString&) override {}

    QList<RecordedAlert> alerts;
    int beeps = 0;
    qsizetype loggedChars = 0;
};

// ---- the batch under a file size limit, in a process of its own

constexpr char kLimitedChild[] = "KVBATCH_FAULT_LIMITED_OUT";

// Runs one batch into the folder named by kLimitedChild, waits for its end
// and prints what the user was told and where the window stands.
int runLimitedBatch(int argc, char* argv[])
{
    QApplication app(argc, argv);
    resetSettings();
    RecordingDesktop desktop;
    const auto c = startBatchWindow(desktop, demoRenderPath(), qEnvironmentVariable(kLimitedChild));
    c->batchRun().startBatch();
    runUntilBatchEnds(*c, kRunTimeoutMs);
    QTextStream out(stdout);
    for (const RecordedAlert& alert : std::as_const(desktop.alerts))
        // One line each: a message's own line breaks go as "\n".
        out << "alert\t" << alert.title << '\t' << QString(alert.message).replace(u'\n', QStringLiteral("\\n")) << '\n';
    out << "state\t" << stateName(runState(*c)) << '\n';
    return 0;
}

struct LimitedRun {
    QList<RecordedAlert> alerts;
    QString state;
};

LimitedRun runUnderFileSizeLimit(const QString& out, rlim_t limit)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kLimitedChild, out);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // In the child before it runs the test program: a write past `limit`
    // bytes fails with EFBIG instead of ending the process.
    child.setChildProcessModifier([limit] {
        const rlimit fileSize{limit, limit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        signal(SIGXFSZ, SIG_IGN);
    });
    child.start(QCoreApplication::applicationFilePath(), {});
    LimitedRun run;
    if (!child.waitForFinished(kRunTimeoutMs) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        run.state = QStringLiteral("child did not finish");
        return run;
    }
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('\t');
        if (fields.value(0) == QLatin1String("alert"))
            run.alerts << RecordedAlert{fields.value(1),
                                        fields.value(2).replace(QStringLiteral("\\n"), QStringLiteral("\n"))};
        else if (fields.value(0) == QLatin1String("state"))
            run.state = fields.value(1);
    }
    return run;
}

}  // namespace

class TestFaultInjection : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> mDir;
    QString mOut;

    // The output folder already holds a control file and a log file from
    // an earlier batch: a failed write must not cost them.
    void seedEarlierBatch()
    {
        writeTestFile(controlFilePath(mOut), kEarlierControlFile);
        writeTestFile(logFilePath(mOut), kEarlierLog.toUtf8());
    }

    // After any fault the window must run the next batch as usual.
    void nextBatchSucceeds(MainWindow& c, RecordingDesktop& desktop)
    {
        if (runState(c) == RunState::Failed)
            QTest::mouseClick(child<QPushButton>(*c.batchRun().sheet(), "mCloseButton"), Qt::LeftButton);
        QCOMPARE(stateName(runState(c)), "Idle");
        c.paths().toolChosen(demoRenderPath());
        c.paths().setOutputPath(mOut);
        QVERIFY(QDir().mkpath(mOut));
        desktop.clear();
        c.batchRun().startBatch();
        QCOMPARE(stateName(runState(c)), "Running");
        QVERIFY(runUntilBatchEnds(c, kRunTimeoutMs));
        QCOMPARE(stateName(runState(c)), "Idle");
        QCOMPARE(desktop.alerts, QList<RecordedAlert>());
        QCOMPARE(QDir(mOut).entryList({"img-*.png"}, QDir::Files).size(), 3);
        QCOMPARE(readTestFile(logFilePath(mOut)), loggedOutput(desktop).toUtf8());
        QCOMPARE(strayFiles(mOut), QStringList());
    }

private slots:
    void init()
    {
        mOut = freshBatchFolder(mDir);
        QVERIFY(!mOut.isEmpty());
    }

    // ---- writes that stop part-way

    void writesStopPartWay_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("floodMegabytes");
        QTest::addColumn<QList<RecordedAlert>>("alerts");
        QTest::addColumn<int>("runFilesLeft");

        // One failure, one alert; the cleanup takes the run files written.
        const QString notWritten = QStringLiteral("\nFailed to create files in out directory");
        QTest::newRow("first run file") << "run file" << QByteArray()
                                        << QList<RecordedAlert>{{"Error:", "Could not create runfile." + notWritten}}
                                        << 0;
        QTest::newRow("control file") << "control file" << QByteArray()
                                      << QList<RecordedAlert>{{"Error:", "Could not create controlfile." + notWritten}}
                                      << 0;
        // A megabyte of progress lines makes the log the largest file.
        QTest::newRow("log file") << "log file" << QByteArray("1") << QList<RecordedAlert>{} << 0;
    }
    void writesStopPartWay()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, floodMegabytes);
        QFETCH(QList<RecordedAlert>, alerts);
        QFETCH(int, runFilesLeft);

        // The sizes of this batch's files, from a batch that keeps them.
        RecordingDesktop desktop;
        auto c = startBatchWindow(desktop, demoRenderPath(), mOut);
        child<QCheckBox>(*c, "mOS_Cleanup")->setChecked(false);
        c->batchRun().startBatch();
        QVERIFY(runUntilBatchEnds(*c, kRunTimeoutMs));
        const qint64 runFileSize = QFileInfo(QDir(mOut).filePath("bth-run-0.kvxml")).size();
        const qint64 controlFileSize = QFileInfo(controlFilePath(mOut)).size();
        QVERIFY(runFileSize > 0 && runFileSize < controlFileSize);
        QVERIFY(QDir(mOut).removeRecursively() && QDir().mkpath(mOut));
        seedEarlierBatch();

        // The limit cuts the named file in the middle and lets every smaller
        // one through (the images of this batch are smaller still).
        rlim_t limit = rlim_t(runFileSize / 2);
        if (file == "control file")
            limit = rlim_t((runFileSize + controlFileSize) / 2);
        else if (file == "log file")
            limit = rlim_t(2 * controlFileSize);
        ToolEnvironment environment{{"DEMO_RENDER_TEST_FLOOD_MB", floodMegabytes}};
        const LimitedRun run = runUnderFileSizeLimit(mOut, limit);

        QCOMPARE(run.state, QString("Idle"));
        if (file == "log file") {
            QCOMPARE(run.alerts.size(), 1);
            QCOMPARE(run.alerts.first().title, QString("Error Writing Log:"));
            QVERIFY2(run.alerts.first().message.contains(logFilePath(mOut)), qPrintable(run.alerts.first().message));
            QCOMPARE(QDir(mOut).entryList({"img-*.png"}, QDir::Files).size(), 3);
        } else {
            QCOMPARE(run.alerts, alerts);
        }
        QCOMPARE(runFiles(mOut).size(), runFilesLeft);
        QCOMPARE(strayFiles(mOut), QStringList());
        QCOMPARE(brokenXmlFiles(mOut), QStringList());
        // What the earlier batch left is whole or gone: its log, a name this
        // batch writes, was replaced before the batch began; only a
        // successful batch replaces its control file (and then cleans it up).
        QVERIFY(!QFile::exists(logFilePath(mOut)));
        if (file != "log file")
            QCOMPARE(readTestFile(controlFilePath(mOut)), kEarlierControlFile);

        nextBatchSucceeds(*c, desktop);
    }

    // ---- output folders that take no files

    void folderRefusesFiles_data()
    {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("runFilesLeft");

        QTest::newRow("folder inside a plain file") << "plain-file"
                                                    << "Could not create runfile." << 0;
        // The cleanup takes the run files written before the failure.
        QTest::newRow("third run file's name is a folder") << "bth-run-2.kvxml"
                                                           << "Could not create runfile." << 0;
        QTest::newRow("control file's name is a folder") << "controlfile.xml"
                                                         << "Could not create controlfile." << 0;
    }
    void folderRefusesFiles()
    {
        QFETCH(QString, blocked);
        QFETCH(QString, failure);
        QFETCH(int, runFilesLeft);

        RecordingDesktop desktop;
        auto c = startBatchWindow(desktop, demoRenderPath(), mOut);
        const QString blocker = QDir(mOut).filePath(blocked);
        QString folder = mOut;
        if (blocked == "plain-file") {
            // Even root cannot make a file inside a plain file.
            writeTestFile(blocker, "not a folder");
            folder = QDir(blocker).filePath("out");
        } else {
            QVERIFY(QDir().mkpath(blocker));
        }
        c->paths().setOutputPath(folder);

        c->batchRun().startBatch();
        QCOMPARE(stateName(runState(*c)), "Idle");
        // One failure, one alert, what the system said behind its details.
        QCOMPARE(desktop.alerts,
                 (QList<RecordedAlert>{{"Error:", failure + "\nFailed to create files in out directory"}}));
        QVERIFY2(desktop.alertDetails.first().contains(
                     QDir(folder).filePath(blocked == "plain-file" ? "bth-run-0.kvxml" : blocked)),
                 qPrintable(desktop.alertDetails.first()));
        QVERIFY(!c->batchRun().runner().process());
        QCOMPARE(runFiles(mOut).size(), runFilesLeft);
        QCOMPARE(strayFiles(mOut), QStringList());
        QCOMPARE(brokenXmlFiles(mOut), QStringList());

        QVERIFY(QFile::remove(blocker) || QDir(blocker).removeRecursively());
        nextBatchSucceeds(*c, desktop);
    }

    // ---- render tools that misbehave

    void misbehavingTool_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("abort");
        QTest::addColumn<QString>("endState");
        QTest::addColumn<bool>("logFile");

        QTest::newRow("exits before reading the control file") << QByteArray("exit 0\n") << false << "Idle" << true;
        QTest::newRow("exits with a failure before reading it") << QByteArray("exit 3\n") << false << "Failed" << false;
        QTest::newRow("closes its output early and keeps running")
            << QByteArray("printf '\\rRendering\\r10%%\\r'\nexec >/dev/null 2>&1\nsleep 1\nexit 0\n") << false << "Idle"
            << true;
        QTest::newRow("closes its output and runs until aborted")
            << QByteArray("printf '\\rRendering\\r10%%\\r'\nexec >/dev/null 2>&1\nexec sleep 600\n") << true << "Failed"
            << false;
        // The child keeps the write end of the pipe for ten minutes.
        QTest::newRow("leaves a child holding the pipe")
            << QByteArray("printf '\\rRendering\\r50%%'\nsleep 600 &\necho $! > \"$KVBATCH_TEST_PID_FILE\"\nexit 0\n")
            << false << "Idle" << true;
        QTest::newRow("removes the output folder")
            << QByteArray("rm -rf \"$(dirname \"$1\")\"\nexit 0\n") << false << "Idle" << false;
    }
    void misbehavingTool()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, abort);
        QFETCH(QString, endState);
        QFETCH(bool, logFile);

        const QString pidFile = mDir->filePath("pid");
        ToolEnvironment environment{{"KVBATCH_TEST_PID_FILE", QFile::encodeName(pidFile)}};
        RecordingDesktop desktop;
        auto c = startBatchWindow(desktop, writeTool(mDir->path(), script), mOut);
        seedEarlierBatch();

        c->batchRun().startBatch();
        QCOMPARE(stateName(runState(*c)), "Running");
        if (abort) {
            QTRY_VERIFY_WITH_TIMEOUT(c->batchRun().runner().process()
                                         && c->batchRun().runner().process()->state() == QProcess::Running,
                                     kRunTimeoutMs);
            QTest::mouseClick(child<QPushButton>(*c->batchRun().sheet(), "mAbortButton"), Qt::LeftButton);
            QCOMPARE(stateName(runState(*c)), "Aborting");
        }
        const bool endedInTime = runUntilBatchEnds(*c, kRunTimeoutMs);
        // A child the tool left behind is the tool's; end it here so that
        // nothing outlives the test.
        if (QFile::exists(pidFile)) {
            const pid_t leftBehind = readTestFile(pidFile).trimmed().toInt();
            QVERIFY(leftBehind > 0);
            ::kill(leftBehind, SIGKILL);
        }
        QVERIFY(endedInTime);

        QCOMPARE(stateName(runState(*c)), qPrintable(endState));
        // One for a failed run, one with each alert.
        QCOMPARE(desktop.beeps, (endState == "Failed" ? 1 : 0) + desktop.alerts.size());
        if (QDir(mOut).exists()) {
            QVERIFY(runFiles(mOut).isEmpty());
            QCOMPARE(strayFiles(mOut), QStringList());
            // The cleanup took the earlier control file's place too.
            QVERIFY(!QFile::exists(controlFilePath(mOut)));
            // The earlier batch's log, a name this batch writes, was replaced
            // before the batch began: a run that keeps none leaves none.
            QCOMPARE(readTestFile(logFilePath(mOut)), logFile ? loggedOutput(desktop).toUtf8() : QByteArray());
            QCOMPARE(QFile::exists(logFilePath(mOut)), logFile);
            // A failed run keeps what the tool said, under a name of its own.
            QCOMPARE(QFile::exists(failedLogPath(mOut)), endState == "Failed");
            if (endState == "Failed")
                QCOMPARE(readTestFile(failedLogPath(mOut)), loggedOutput(desktop).toUtf8());
            QVERIFY(desktop.alerts.isEmpty());
        } else {
            // The folder went with the tool: the log has nowhere to go.
            QCOMPARE(desktop.alerts.size(), 1);
            QCOMPARE(desktop.alerts.first().title, QString("Error Writing Log:"));
        }

        nextBatchSucceeds(*c, desktop);
    }

    // A gigabyte of progress lines: the run follows it to the end, the
    // progress field shows only the last line, and the log keeps all of it,
    // on disk: what the run holds in memory does not grow with the output.
    void floodOfOutput()
    {
        CountingDesktop desktop;
        auto c = startBatchWindow(desktop, demoRenderPath(), mOut);
        child<QLineEdit>(*c, "mFrameCountField")->setText("1");
        // The high-water mark of the resident set starts again from here.
        QFile clearRefs("/proc/self/clear_refs");
        const bool peakReset = clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
        clearRefs.close();
        const long residentBefore = statusKb("VmRSS");
        {
            ToolEnvironment environment{{"DEMO_RENDER_TEST_FLOOD_MB", "1024"}};
            c->batchRun().startBatch();
        }
        QVERIFY(runUntilBatchEnds(*c, kRunTimeoutMs));
        const long peak = statusKb("VmHWM");

        QCOMPARE(stateName(runState(*c)), "Idle");
        QCOMPARE(desktop.alerts, QList<RecordedAlert>());
        const qint64 logSize = QFileInfo(logFilePath(mOut)).size();
        QVERIFY(logSize > 1024LL * 1024 * 1024);
        // All of it ASCII: a character is a byte.
        QCOMPARE(desktop.loggedChars, logSize + QString("checkRenderTaskStatus with code=0").size());
        QCOMPARE(child<QLabel>(*c->batchRun().sheet(), "mLogViewField")->text(),
                 QString("demo-render: 1 images written"));
        QFile log(logFilePath(mOut));
        QVERIFY(log.open(QIODevice::ReadOnly) && log.seek(logSize - 1024));
        QVERIFY(log.readAll().endsWith("Rendering 1 of 1: img-1.png 100%\rdemo-render: 1 images written\n"));
        QCOMPARE(strayFiles(mOut), QStringList());
        QVERIFY(QFile::remove(logFilePath(mOut)));
        // Holding the output would take two bytes a character: gigabytes.
        // Far less than that allows for a sanitizer's own keeping.
        if (peakReset && residentBefore > 0 && peak > 0)
            QVERIFY2(peak - residentBefore < 512 * 1024,
                     qPrintable(QString("grew by %1 kB").arg(peak - residentBefore)));
    }

    // ---- the disk fills up while the tool runs

    // The log takes all the room a small file system has left; the run
    // goes on, the images are written, and the end says why there is no log.
    void diskFullMidRun_data()
    {
        QTest::addColumn<QByteArray>("exitStatus");
        QTest::addColumn<QString>("endState");
        QTest::newRow("the run succeeds") << QByteArray() << "Idle";
        QTest::newRow("the run fails") << QByteArray("3") << "Failed";
    }
    void diskFullMidRun()
    {
        QFETCH(QByteArray, exitStatus);
        QFETCH(QString, endState);

        // A file system of its own, a megabyte large, over the output folder.
        if (mount("tmpfs", QFile::encodeName(mOut).constData(), "tmpfs", 0, "size=1m") != 0) {
            const QByteArray reason = "cannot mount a small tmpfs here (it needs root): "
                                      + QByteArray(std::strerror(errno));
            QSKIP(reason.constData());
        }
        const auto unmount = qScopeGuard([this] { umount2(QFile::encodeName(mOut).constData(), MNT_DETACH); });

        RecordingDesktop desktop;
        auto c = startBatchWindow(desktop, demoRenderPath(), mOut);
        {
            ToolEnvironment environment{{"DEMO_RENDER_TEST_FLOOD_MB", "4"}, {"DEMO_RENDER_TEST_EXIT", exitStatus}};
            c->batchRun().startBatch();
        }
        QVERIFY(runUntilBatchEnds(*c, kRunTimeoutMs));

        QCOMPARE(stateName(runState(*c)), qPrintable(endState));
        QCOMPARE(desktop.alerts.size(), 1);
        QCOMPARE(desktop.alerts.first().title, QString("Error Writing Log:"));
        const QString logPath = endState == "Idle" ? logFilePath(mOut) : failedLogPath(mOut);
        const QString message = desktop.alerts.first().message;
        QVERIFY2(message.contains(logPath) && message.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))),
                 qPrintable(message));
        // The room the log took was given back at once, for the images.
        if (endState == "Idle")
            QCOMPARE(QDir(mOut).entryList({"img-*.png"}, QDir::Files).size(), 3);
        else
            QVERIFY(child<QLabel>(*c->batchRun().sheet(), "mFailedLogField")->isHidden());
        QVERIFY(!QFile::exists(logFilePath(mOut)));
        QVERIFY(!QFile::exists(failedLogPath(mOut)));
        QVERIFY(runFiles(mOut).isEmpty());
        QCOMPARE(strayFiles(mOut), QStringList());
        // The whole output still reached the system log.
        QVERIFY(loggedOutput(desktop).size() > 4 * 1024 * 1024);
    }

    // ---- a chunk of a batch several at once fails

    // The middle chunk's tool fails: the sheet names its frame and offers
    // Retry Failed, which renders that chunk alone (the other chunks'
    // images are not written again) and ends the batch as one that never
    // failed, its files gone.
    void retryFailedChunkOnTheSheet()
    {
        RecordingDesktop desktop;
        auto c = startBatchWindow(desktop, demoRenderPath(), mOut);
        auto* renderOn = child<QComboBox>(*c, "mRenderOnPopup");
        if (renderOn->count() <= 3)
            QSKIP("this computer has fewer than three CPUs");
        // One frame a chunk, as the person picks "This computer, 3 at once".
        renderOn->setCurrentIndex(3);
        emit renderOn->activated(3);
        {
            ToolEnvironment environment{{"DEMO_RENDER_TEST_FAIL_IMAGES", "img-2.png"}};
            c->batchRun().startBatch();
            QVERIFY(runUntilBatchEnds(*c, kRunTimeoutMs));
        }
        QCOMPARE(stateName(runState(*c)), "Failed");
        const QDialog& sheet = *c->batchRun().sheet();
        QVERIFY2(child<QLabel>(sheet, "mRunEndField")->text().contains("chunk 1 (frame 1) failed"),
                 qPrintable(child<QLabel>(sheet, "mRunEndField")->text()));
        // Every line of the end shows: the sheet grows for lines that wrap.
        const auto* end = child<QLabel>(sheet, "mRunEndField");
        QVERIFY(end->heightForWidth(end->width()) > 2 * end->fontMetrics().lineSpacing());
        QVERIFY(end->height() >= end->heightForWidth(end->width()));
        auto* retry = child<QPushButton>(sheet, "mRetryButton");
        QVERIFY(retry->isVisible());
        QCOMPARE(runFiles(mOut), QStringList{"bth-run-1.kvxml"});

        const QStringList kept{"img-1.png", "img-3.png"};
        for (const QString& image : kept) {
            QVERIFY(QFileInfo(QDir(mOut).filePath(image)).size() > 0);
            writeTestFile(QDir(mOut).filePath(image), "kept");
        }
        QTest::mouseClick(retry, Qt::LeftButton);
        QCOMPARE(stateName(runState(*c)), "Running");
        QVERIFY(retry->isHidden());
        QVERIFY(runUntilBatchEnds(*c, kRunTimeoutMs));

        QCOMPARE(stateName(runState(*c)), "Idle");
        for (const QString& image : kept)
            QCOMPARE(readTestFile(QDir(mOut).filePath(image)), QByteArray("kept"));
        QVERIFY(QImage(QDir(mOut).filePath("img-2.png")).size() == QSize(24, 16));
        QVERIFY(runFiles(mOut).isEmpty());
        QCOMPARE(QDir(mOut).entryList({"controlfile*", "kvbatch_task-*", "kvbatch_cluster.json"}), QStringList{});
        QCOMPARE(QString::fromUtf8(readTestFile(logFilePath(mOut))).count(QStringLiteral("== chunk ")), 3);
    }
};

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet(kLimitedChild))
        return runLimitedBatch(argc, argv);
    QApplication app(argc, argv);
    TestFaultInjection test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_fault_injection.moc"
