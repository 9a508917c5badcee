#pragma once
// One command of a scheduler (sbatch, squeue, …) and its run: started
// directly with an argument list (no shell), its input closed, bounded by a
// timeout so that a controller that does not answer is reported, never hung
// on. It runs either to its end before the call returns, for callers without
// an event loop, or in the background, reporting by a signal, so that a
// window following a job stays responsive while the scheduler is slow.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <optional>

class QProcess;

struct SchedulerCommand {
    QString program;
    QStringList arguments;
    // Why no command can be made (extra arguments that do not split); then
    // there is nothing to run.
    std::optional<QString> error;
    // The command as a user would type it, to be shown.
    QStringList shown() const { return QStringList{program} + arguments; }
};

struct CommandResult {
    std::optional<QString> error;  // could not start, or did not end in time
    int exitCode = 0;              // -1 for a command that crashed
    QString output;
    QString errorOutput;  // trimmed
};

// Long enough for a busy controller; sbatch itself gives up on one that
// cannot be reached well before this.
constexpr int kSchedulerCommandTimeoutMs = 120000;

// Runs `command` to its end, waiting at most `timeoutMs`.
CommandResult runSchedulerCommand(const SchedulerCommand& command, int timeoutMs = kSchedulerCommandTimeoutMs);

// Runs one command at a time in the background.
class SchedulerCall : public QObject {
    Q_OBJECT
public:
    explicit SchedulerCall(QObject* parent = nullptr);
    ~SchedulerCall() override;

    // Starts `command`; `finished` follows, also for one that cannot start
    // (never from within this call). One that runs longer than `timeoutMs`
    // is killed and ends with an error. A call still busy is stopped first.
    void start(const SchedulerCommand& command, int timeoutMs = kSchedulerCommandTimeoutMs);
    // Kills the command running, if any; its `finished` never comes.
    void stop();

signals:
    void finished(const CommandResult& result);

private:
    void end(CommandResult result);

    QProcess* mProcess = nullptr;
    QString mProgram;
    int mTimeoutMs = 0;
    QTimer mTimeout;
};
