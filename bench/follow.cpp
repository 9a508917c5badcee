// kvbatch-bench follow [--mb M]
//
// How much following a render tool costs: demo-render prints M megabytes
// (default 200) of progress lines, once through the real run (start action,
// the runner's pipe, decoding, run log file, progress line and bar, system log,
// end handler) and once with its output sent to /dev/null, which is the
// floor: what the tool itself costs. Best of three of each. Peak is the
// largest resident set the process had while following: the kernel's
// high-water mark (VmHWM), reset through /proc/self/clear_refs before the
// first run.
//
// The system log goes to a Desktop of our own whose log() pays what an
// enabled logging category pays for each line, the text encoded and written
// out, here to /dev/null.

#include "bench.h"
#include "core/platform/resident_memory.h"
#include "window/controls/controls_panel.h"
#include "window/filter/filter_session.h"
#include "window/main_window/main_window.h"
#include "window/options/options_panel.h"
#include "window/paths/paths_panel.h"
#include "window/platform/desktop.h"
#include "window/run/batch_run_presenter.h"
#include "window/run/progress_sheet.h"

#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

class FollowDesktop final : public Desktop {
public:
    FollowDesktop()
        : mSink(std::fopen("/dev/null", "w"))
    {
    }
    ~FollowDesktop() override { std::fclose(mSink); }

    void alert(QWidget*, const QString& title, const QString& message, const QString&) override
    {
        QTextStream(stderr) << "alert: " << title << ' ' << message << '\n';
        ++alerts;
    }
    void beep() override {}
    void log(const QString& line) override
    {
        loggedChars += line.size();
        const QByteArray bytes = line.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), mSink);
        std::fputc('\n', mSink);
        if (line == QLatin1String("checkRenderTaskStatus with code=0"))
            ++successes;
    }
    void openPanel(QWidget*, const OpenPanelRequest&, OpenPanelDone) override {}
    bool openUrl(const QUrl&) override { return true; }
    void runShellCommand(const QString&) override {}

    int alerts = 0;
    int successes = 0;
    qint64 loggedChars = 0;

private:
    std::FILE* mSink;
};

const char kFilter[] = R"(<Filter>
  <Information name-en="Follow" author="kvbatch-bench"/>
  <Components>
    <SliderControl id="s"><Name value-en="S"/></SliderControl>
  </Components>
  <Presets>
    <Preset><Settings variation="1"/><Controls><Control id="s"><Value value="0.5"/></Control></Controls></Preset>
  </Presets>
</Filter>
)";

qint64 floorRun(const QString& tool, const QString& controlFile)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NSUnbufferedIO"), QStringLiteral("YES"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(tool, {controlFile});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        return -1;
    return timer.elapsed();
}

}  // namespace

int benchFollow(const QStringList& args)
{
    const int megabytes = int(benchOption(args, "--mb", 200));
    if (megabytes <= 0) {
        QTextStream(stderr) << "usage: kvbatch-bench follow [--mb M]\n";
        return 2;
    }

    QTemporaryDir dir;
    const QString filterPath = dir.filePath(QStringLiteral("follow.kvxml"));
    QFile filter(filterPath);
    if (!dir.isValid() || !filter.open(QIODevice::WriteOnly) || filter.write(kFilter) < 0)
        return 1;
    filter.close();
    qputenv("DEMO_RENDER_TEST_FLOOD_MB", QByteArray::number(megabytes));

    FollowDesktop desktop;
    MainWindow c(desktop);
    c.loadWindow();
    // Chosen as a user chooses it: a tool set from elsewhere would be asked about.
    c.paths().toolChosen(QStringLiteral(KVBATCH_DEMO_RENDER));
    c.filterSession().setPath(filterPath);
    c.filterSession().load();
    c.findChild<QLineEdit*>(QStringLiteral("mFrameCountField"))->setText(QStringLiteral("1"));
    c.findChild<QLineEdit*>(QStringLiteral("mWidthField"))->setText(QStringLiteral("8"));
    c.findChild<QLineEdit*>(QStringLiteral("mHeightField"))->setText(QStringLiteral("8"));
    c.findChild<QCheckBox*>(QStringLiteral("mOS_Cleanup"))->setChecked(false);
    c.findChild<QCheckBox*>(QStringLiteral("mOS_Logfile"))->setChecked(false);
    c.findChild<QCheckBox*>(QStringLiteral("mOS_Manifest"))->setChecked(false);

    qint64 best = std::numeric_limits<qint64>::max();
    qint64 bestFloor = best;
    const bool peakReset = resetPeak();
    long peakKb = -1;
    for (int round = 0; round < 3; ++round) {
        // A folder of its own for each round: one that holds an earlier
        // round's images would stop the batch with a question.
        QTemporaryDir output;
        c.paths().setOutputPath(output.path());
        const qint64 loggedBefore = desktop.loggedChars;
        QEventLoop loop;
        QObject::connect(c.batchRun().sheet(), &QDialog::finished, &loop, &QEventLoop::quit);
        QElapsedTimer timer;
        timer.start();
        c.batchRun().startBatch();
        if (!output.isValid() || !c.batchRun().sheet()->isVisible()) {
            QTextStream(stderr) << "follow: the batch did not start\n";
            return 1;
        }
        loop.exec();
        best = std::min(best, timer.elapsed());
        peakKb = std::max(peakKb, statusKb("VmHWM"));
        if (desktop.successes != round + 1 || desktop.alerts > 0
            || desktop.loggedChars - loggedBefore < qint64(megabytes) * 1024 * 1024) {
            QTextStream(stderr) << "follow: the run did not complete\n";
            return 1;
        }

        const qint64 floor = floorRun(*c.paths().toolPath(), c.batchRun().run().files.filesToRemove.last());
        if (floor < 0) {
            QTextStream(stderr) << "follow: the floor run failed\n";
            return 1;
        }
        bestFloor = std::min(bestFloor, floor);
    }

    QTextStream(stdout) << "follow: " << megabytes << " MB: " << best << " ms; floor " << bestFloor << " ms; ratio "
                        << QString::number(double(best) / double(std::max<qint64>(1, bestFloor)), 'f', 2) << "; peak "
                        << (peakReset && peakKb >= 0 ? peakKb / 1024 : -1) << " MB\n";
    return 0;
}
