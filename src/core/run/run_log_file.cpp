#include "core/run/run_log_file.h"

#include "core/platform/path_join.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

mode_t currentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

RunLogFile::~RunLogFile()
{
    discard();
}

void RunLogFile::open(const QString& folder)
{
    discard();
    mFolder = folder;
    mFailedStep.clear();
    mFailureCode = 0;
    mEncoder.resetState();
    mTempPath = QFile::encodeName(joinPathComponent(folder, kLogFileName)) + ".XXXXXX";
    // Not inherited: the render tool must not hold the log open.
    mFd = mkostemp(mTempPath.data(), O_CLOEXEC);
    if (mFd < 0) {
        const int code = errno;
        mTempPath.clear();
        fail("Cannot create a file in the folder of %1", code);
    }
}

void RunLogFile::append(QStringView text)
{
    if (mFd < 0 || text.isEmpty())
        return;
    const qsizetype before = mBuffer.size();
    mBuffer.resize(before + mEncoder.requiredSpace(text.size()));
    char* end = mEncoder.appendToBuffer(mBuffer.data() + before, text);
    mBuffer.resize(end - mBuffer.constData());
    // Written as it arrives: each read of the tool's output is one write.
    flush();
}

void RunLogFile::flush()
{
    const char* data = mBuffer.constData();
    qsizetype left = mBuffer.size();
    while (left > 0) {
        const ssize_t written = write(mFd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot write %1", errno);
            return;
        }
        data += written;
        left -= written;
    }
    // Resized, not cleared: the buffer keeps its room for the next read.
    mBuffer.resize(0);
}

void RunLogFile::fail(const char* step, int code)
{
    if (mFailedStep.isEmpty()) {
        mFailedStep = QString::fromLatin1(step);
        mFailureCode = code;
    }
    discard();
}

std::optional<QString> RunLogFile::keep(const QString& fileName)
{
    const QString path = joinPathComponent(mFolder, fileName);
    if (mFd >= 0) {
        // mkostemp makes the file readable by its owner only; give it the
        // permissions any other new file of this user gets.
        if (fchmod(mFd, 0666 & ~currentUmask()) != 0)
            fail("Cannot set the permissions of %1", errno);
        else if (fsync(mFd) != 0)
            fail("Cannot write %1 to disk", errno);
    }
    if (mFd >= 0) {
        const int fd = std::exchange(mFd, -1);
        if (close(fd) != 0) {
            fail("Cannot write %1", errno);
        } else if (rename(mTempPath.constData(), QFile::encodeName(path).constData()) != 0) {
            fail("Cannot replace %1", errno);
        } else {
            mTempPath.clear();
            mBuffer = QByteArray();
            return std::nullopt;
        }
    }
    if (mFailedStep.isEmpty())
        return QStringLiteral("Cannot write %1: the log was not started").arg(path);
    return QStringLiteral("%1: %2").arg(mFailedStep.arg(path), QString::fromLocal8Bit(std::strerror(mFailureCode)));
}

void RunLogFile::discard()
{
    if (!mTempPath.isEmpty()) {
        unlink(mTempPath.constData());
        mTempPath.clear();
    }
    if (mFd >= 0) {
        // The name is gone; the blocks go when the file is closed, which for
        // a log of hundreds of megabytes takes tens of milliseconds. That
        // happens beside the end of the run, not before it.
        const int fd = std::exchange(mFd, -1);
        try {
            std::thread([fd] { close(fd); }).detach();
        } catch (const std::system_error&) {
            close(fd);
        }
    }
    // The room of a log that took a flood of output is given back.
    mBuffer = QByteArray();
}
