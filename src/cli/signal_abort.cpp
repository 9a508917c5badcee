/*
 * Passes SIGINT and SIGTERM from the handler to the event loop through a pipe, whose read end
 * wakes readPipe. The handler has no object to work on, so the pipe and the counter are globals,
 * and -1 in the pipe means that no handler was installed.
 */
#include "cli/signal_abort.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

int gPipe[2] = {-1, -1};
std::atomic<int> gReceived{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free counter");

void onSignal(int)
{
    // The signal may land between a failed call and its errno check, which must not see write's
    // errno.
    const int savedErrno = errno;
    gReceived.fetch_add(1);
    const char byte = 1;
    // A full pipe already holds enough bytes to wake the event loop.
    if (write(gPipe[1], &byte, 1) < 0) {
    }
    errno = savedErrno;
}

}  // namespace

SignalAbort::SignalAbort(QObject* parent)
    : QObject(parent)
{
    // Non-blocking, so a full pipe cannot hang the handler and readPipe's loop ends once the pipe
    // is empty.
    if (pipe2(gPipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        // Without the pipe the signals keep ending the process, as they
        // would have anyway.
        gPipe[0] = gPipe[1] = -1;
        return;
    }
    gReceived = 0;
    mNotifier = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    connect(mNotifier.get(), &QSocketNotifier::activated, this, &SignalAbort::readPipe);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &mOldInterrupt);
    sigaction(SIGTERM, &action, &mOldTerminate);
}

SignalAbort::~SignalAbort()
{
    if (gPipe[0] < 0)
        return;
    // The handlers go first: none may write to a descriptor that is already closed.
    sigaction(SIGINT, &mOldInterrupt, nullptr);
    sigaction(SIGTERM, &mOldTerminate, nullptr);
    mNotifier.reset();
    close(gPipe[0]);
    close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

int SignalAbort::received() const
{
    return gReceived.load();
}

void SignalAbort::readPipe()
{
    char bytes[64];
    ssize_t count = 0;
    while ((count = read(gPipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit requested(++mSeen);
    }
}
