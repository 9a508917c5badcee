#include "core/batch/folder_lock.h"

#include "core/platform/atomic_file.h"
#include "core/platform/path_join.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <utility>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray lockBytes(const LockHolder& holder)
{
    QByteArray bytes = "host=" + holder.host.toUtf8() + "\npid=" + QByteArray::number(holder.pid) + '\n';
    if (!holder.job.isEmpty())
        bytes += "job=" + holder.job.toUtf8() + '\n';
    return bytes;
}

std::optional<LockHolder> parseHolder(const QByteArray& bytes)
{
    LockHolder holder;
    for (const QByteArray& line : bytes.split('\n')) {
        if (line.startsWith("host="))
            holder.host = QString::fromUtf8(line.mid(5));
        else if (line.startsWith("pid="))
            holder.pid = line.mid(4).toLongLong();
        else if (line.startsWith("job="))
            holder.job = QString::fromUtf8(line.mid(4));
    }
    if (holder.host.isEmpty() || holder.pid <= 0)
        return std::nullopt;
    return holder;
}

// A lock file is a few dozen bytes; anything past this is no lock of ours.
constexpr qint64 kLockMaxBytes = 4096;

QByteArray readOpen(int fd)
{
    QByteArray bytes(kLockMaxBytes, '\0');
    ssize_t got = 0;
    do {
        got = pread(fd, bytes.data(), size_t(bytes.size()), 0);
    } while (got < 0 && errno == EINTR);
    bytes.resize(got > 0 ? got : 0);
    return bytes;
}

bool processGone(qint64 pid)
{
    return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Whether `holder` no longer keeps its folder: its process has ended on
// this host, and its job, if any, is ours to follow or has left the queue.
bool stale(const LockHolder& holder, const JobListed& listed, const QString& ownJob)
{
    if (holder.host != QSysInfo::machineHostName() || !processGone(holder.pid))
        return false;
    if (holder.job.isEmpty() || holder.job == ownJob)
        return true;
    return listed && !listed(holder.job);
}

Problem heldProblem(const QString& folder, const std::optional<LockHolder>& holder)
{
    const QString lock = joinPathComponent(folder, kFolderLockName);
    if (!holder)
        return Problem{QStringLiteral("Error:"),
                       QStringLiteral("The folder %1 is in use by another batch: %2 names no process (remove it "
                                      "when no batch runs there).")
                           .arg(folder, lock)};
    if (!holder->job.isEmpty())
        return Problem{QStringLiteral("Error:"),
                       QStringLiteral("The folder %1 is in use by another batch: cluster job %2, submitted by "
                                      "process %3 on %4.")
                           .arg(folder, holder->job)
                           .arg(holder->pid)
                           .arg(holder->host)};
    return Problem{QStringLiteral("Error:"),
                   QStringLiteral("The folder %1 is in use by another batch: process %2 on %3.")
                       .arg(folder)
                       .arg(holder->pid)
                       .arg(holder->host)};
}

Problem lockFailure(const QString& folder, int code)
{
    const QString lock = joinPathComponent(folder, kFolderLockName);
    return Problem{QStringLiteral("Error:"), QStringLiteral("Could not lock the folder %1 for the batch.").arg(folder),
                   QStringLiteral("%1: %2").arg(lock, QString::fromLocal8Bit(std::strerror(code)))};
}

}  // namespace

FolderLock::FolderLock(FolderLock&& other) noexcept
    : mPath(std::exchange(other.mPath, QString()))
    , mHolder(std::move(other.mHolder))
{
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept
{
    if (this != &other) {
        release();
        mPath = std::exchange(other.mPath, QString());
        mHolder = std::move(other.mHolder);
    }
    return *this;
}

std::optional<LockHolder> readLockHolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(joinPathComponent(folder, kFolderLockName));
    const int fd = open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status;
    std::optional<LockHolder> holder;
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        holder = parseHolder(readOpen(fd));
    close(fd);
    return holder;
}

std::optional<Problem> FolderLock::heldByOther(const QString& folder, const JobListed& listed, const QString& ownJob)
{
    struct stat status;
    if (lstat(QFile::encodeName(joinPathComponent(folder, kFolderLockName)).constData(), &status) != 0)
        return std::nullopt;
    const std::optional<LockHolder> holder = readLockHolder(folder);
    if (holder && stale(*holder, listed, ownJob))
        return std::nullopt;
    return heldProblem(folder, holder);
}

std::optional<Problem> FolderLock::take(const QString& folder, FolderLock& lock, const JobListed& listed,
                                        const QString& ownJob)
{
    lock.release();
    const QString path = joinPathComponent(folder, kFolderLockName);
    const QByteArray name = QFile::encodeName(path);
    LockHolder holder{QSysInfo::machineHostName(), qint64(getpid()), ownJob};
    // Two tries at most: once the stale lock is gone, the next create wins
    // or finds the batch that won.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Written whole under a name of its own, then linked in place: a
        // reader never finds the lock empty, and the link, like O_EXCL,
        // fails when a lock is there.
        QByteArray temporary = name + ".XXXXXX";
        const int fd = mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        const QByteArray bytes = lockBytes(holder);
        const bool written = write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size())
                             && fchmod(fd, 0644) == 0;
        int code = errno;
        close(fd);
        bool linked = written && link(temporary.constData(), name.constData()) == 0;
        if (written && !linked) {
            code = errno;
            // A file system without hard links (FAT, some network shares):
            // made in place, where a reader may find it empty for a moment.
            if (code == EPERM || code == EOPNOTSUPP || code == ENOSYS) {
                const int direct = open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                code = errno;
                if (direct >= 0) {
                    linked = write(direct, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
                    close(direct);
                }
            }
        }
        unlink(temporary.constData());
        if (linked) {
            lock.mPath = path;
            lock.mHolder = holder;
            return std::nullopt;
        }
        // A folder that takes no file at all (under a plain file, read
        // only, full) takes none of the batch's either, and no other batch
        // can write there: the batch's own first file says why, with its
        // own words.
        if (!written)
            return std::nullopt;
        if (code != EEXIST)
            return lockFailure(folder, code);

        // Someone's lock is there. Taking over a stale one is done under
        // flock, and only while the name still leads to the file read, so
        // two batches that both found it stale cannot both take it.
        const int old = open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (old < 0) {
            if (errno == ENOENT)
                continue;
            return heldProblem(folder, std::nullopt);
        }
        struct stat opened;
        struct stat named;
        if (fstat(old, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            close(old);
            return heldProblem(folder, std::nullopt);
        }
        if (flock(old, LOCK_EX | LOCK_NB) != 0) {
            const std::optional<LockHolder> current = parseHolder(readOpen(old));
            close(old);
            return heldProblem(folder, current);
        }
        if (stat(name.constData(), &named) != 0 || named.st_ino != opened.st_ino || named.st_dev != opened.st_dev) {
            close(old);
            continue;
        }
        const std::optional<LockHolder> current = parseHolder(readOpen(old));
        if (!current || !stale(*current, listed, ownJob)) {
            close(old);
            return heldProblem(folder, current);
        }
        unlink(name.constData());
        close(old);
    }
    return heldProblem(folder, readLockHolder(folder));
}

void FolderLock::setJob(const QString& job)
{
    if (!held())
        return;
    mHolder.job = job;
    // Replaced whole: a reader never sees half a lock.
    writeFileAtomically(mPath, lockBytes(mHolder));
}

void FolderLock::release()
{
    if (mPath.isEmpty())
        return;
    // Only our own: a lock taken over meanwhile (this process was taken
    // for gone) belongs to the batch that took it.
    const std::optional<LockHolder> current = readLockHolder(QFileInfo(mPath).absolutePath());
    if (current && current->pid == mHolder.pid && current->host == mHolder.host)
        QFile::remove(mPath);
    mPath.clear();
}
