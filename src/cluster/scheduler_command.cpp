#include "cluster/scheduler_command.h"

#include <QProcess>
#include <utility>

namespace {

QString notStarted(const QString& program, const QProcess& process)
{
    return process.error() == QProcess::FailedToStart
               ? QStringLiteral("%1 is not installed or not on PATH").arg(program)
               : process.errorString();
}

QString notAnswered(const QString& program, int timeoutMs)
{
    return QStringLiteral("%1 did not answer within %2 s").arg(program).arg((timeoutMs + 999) / 1000);
}

CommandResult resultOf(QProcess& process)
{
    CommandResult result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.errorOutput = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return result;
}

CommandResult nothingToRun(const SchedulerCommand& command)
{
    CommandResult result;
    result.error = command.error;
    return result;
}

}  // namespace

CommandResult runSchedulerCommand(const SchedulerCommand& command, int timeoutMs)
{
    if (command.error)
        return nothingToRun(command);
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(command.program, command.arguments);
    if (!process.waitForStarted()) {
        CommandResult result;
        result.error = notStarted(command.program, process);
        return result;
    }
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        CommandResult result;
        result.error = notAnswered(command.program, timeoutMs);
        return result;
    }
    return resultOf(process);
}

SchedulerCall::SchedulerCall(QObject* parent)
    : QObject(parent)
{
    mTimeout.setSingleShot(true);
    connect(&mTimeout, &QTimer::timeout, this, [this] {
        CommandResult result;
        result.error = notAnswered(mProgram, mTimeoutMs);
        end(result);
    });
}

SchedulerCall::~SchedulerCall()
{
    stop();
}

void SchedulerCall::start(const SchedulerCommand& command, int timeoutMs)
{
    stop();
    mProgram = command.program;
    mTimeoutMs = timeoutMs;
    // A child: gone with this call at the latest.
    mProcess = new QProcess(this);
    QProcess* process = mProcess;
    process->setStandardInputFile(QProcess::nullDevice());
    // Queued, with the process as their context: nothing ends within start(),
    // and a stopped process says nothing more.
    connect(
        process, &QProcess::errorOccurred, process,
        [this, process](QProcess::ProcessError error) {
            // A crash or a kill ends through finished.
            if (error == QProcess::FailedToStart && process == mProcess) {
                CommandResult result;
                result.error = notStarted(mProgram, *process);
                end(result);
            }
        },
        Qt::QueuedConnection);
    connect(
        process, &QProcess::finished, process,
        [this, process] {
            if (process == mProcess)
                end(resultOf(*process));
        },
        Qt::QueuedConnection);
    if (command.error) {
        // Nothing to run; it still ends by the signal, as every call does.
        const CommandResult result = nothingToRun(command);
        QMetaObject::invokeMethod(
            process,
            [this, process, result] {
                if (process == mProcess)
                    end(result);
            },
            Qt::QueuedConnection);
        return;
    }
    mTimeout.start(timeoutMs);
    process->start(command.program, command.arguments);
}

void SchedulerCall::stop()
{
    mTimeout.stop();
    if (!mProcess)
        return;
    // Not deleted here: this may run inside one of its own signals. A killed
    // process goes once it has ended, which is soon; nothing waits for it.
    QProcess* process = std::exchange(mProcess, nullptr);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
    process->kill();
}

void SchedulerCall::end(CommandResult result)
{
    stop();
    emit finished(result);
}
