#pragma once
// Ctrl+C (SIGINT) and SIGTERM as a Qt signal. The handler only counts and
// writes one byte into a pipe, which is all a signal handler may safely do;
// a socket notifier on the pipe's other end brings each signal into the
// event loop, where the run can be aborted. One per process.

#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <signal.h>

class SignalAbort : public QObject {
    Q_OBJECT
public:
    // Catches both signals from now on; until then they end the process.
    explicit SignalAbort(QObject* parent = nullptr);
    // Puts back what the signals did before.
    ~SignalAbort() override;
    SignalAbort(const SignalAbort&) = delete;
    SignalAbort& operator=(const SignalAbort&) = delete;

    // Signals received so far, also those the event loop has not seen yet:
    // a signal that came during a long write is seen right after it.
    int received() const;

signals:
    // Once per signal as the event loop sees it, with how many it has seen.
    void requested(int count);

private:
    void readPipe();

    std::unique_ptr<QSocketNotifier> mNotifier;
    struct sigaction mOldInterrupt {};
    struct sigaction mOldTerminate {};
    int mSeen = 0;
};
