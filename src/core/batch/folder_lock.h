#pragma once
// A batch's hold on its output folder: kvbatch.lock, made with O_EXCL, for
// as long as the batch runs. It names the host, the process and, for a
// cluster batch, the job, so a second batch into the folder is refused with
// who holds it. A lock whose process has gone on this host is taken over;
// a cluster batch's only once its job has left the scheduler's queue.

#include "core/problem.h"

#include <QString>
#include <functional>
#include <optional>

inline const QString kFolderLockName = QStringLiteral("kvbatch.lock");

// Who holds a folder, as its lock file says.
struct LockHolder {
    QString host;
    qint64 pid = 0;
    QString job;  // the cluster job, empty for a batch on this computer
};

// Whether the scheduler still lists `job`; without an answer a job counts
// as listed, so a folder is never taken from a job that may still run.
using JobListed = std::function<bool(const QString& job)>;

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock() { release(); }
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes `folder` for this process, or says who holds it. In a folder
    // where no file can be made there is nothing to take (held() stays
    // false) and nothing is said: the batch's own files fail there. `ownJob`, when
    // given, is the cluster job whose batch is followed: a lock naming it
    // (left by a follower that has gone) is taken over whatever the queue
    // says.
    static std::optional<Problem> take(const QString& folder, FolderLock& lock, const JobListed& listed = {},
                                       const QString& ownJob = QString());
    // The holder of `folder`'s lock that would refuse a batch now, if any.
    static std::optional<Problem> heldByOther(const QString& folder, const JobListed& listed = {},
                                              const QString& ownJob = QString());

    bool held() const { return !mPath.isEmpty(); }
    // Names the cluster job in the lock, once the scheduler has accepted it.
    void setJob(const QString& job);
    // Removes the lock file.
    void release();
    // Lets go without removing the file: a job left running keeps the folder.
    void leave() { mPath.clear(); }

private:
    QString mPath;
    LockHolder mHolder;
};

// The lock file's holder, when there is a readable one.
std::optional<LockHolder> readLockHolder(const QString& folder);
