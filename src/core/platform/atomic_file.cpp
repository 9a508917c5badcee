/*
 * Writes a file under a temporary name and renames it into place. Both writeFileAtomically
 * overloads end in an AtomicFileStream, which opens its file in the constructor, takes the bytes
 * in write and finishes in commit. An open descriptor and a non-empty temporary name mark what is
 * still to be cleaned up. Any failure goes through fail, which clears both, so later steps do
 * nothing and commit reports the first cause.
 */
#include "core/platform/atomic_file.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The mask can be read only by setting another, so it is set to 0 and put back at once.
mode_t currentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Writes every byte of `pieces` to `fd`, going on after a short write;
// false with errno set when a write fails.
bool writeAll(int fd, std::span<const QByteArrayView> pieces)
{
    std::vector<iovec> left;
    left.reserve(pieces.size());
    for (const QByteArrayView piece : pieces) {
        // Empty pieces are left out: writev on nothing but those returns 0, and the loop below
        // would never move on.
        if (!piece.isEmpty())
            left.push_back({const_cast<char*>(piece.data()), size_t(piece.size())});
    }
    size_t first = 0;
    while (first < left.size()) {
        const int count = int(std::min<size_t>(left.size() - first, IOV_MAX));
        ssize_t written = writev(fd, left.data() + first, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // Steps past what was written. With pieces of 4 and 6 bytes and 7 written, the first is
        // used up and the second goes on from its byte 3 with 3 left.
        while (written > 0) {
            iovec& piece = left[first];
            const size_t taken = std::min(size_t(written), piece.iov_len);
            piece.iov_base = static_cast<char*>(piece.iov_base) + taken;
            piece.iov_len -= taken;
            written -= ssize_t(taken);
            if (piece.iov_len == 0)
                ++first;
        }
    }
    return true;
}

}  // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error, bool durable)
{
    const QByteArrayView whole(bytes);
    return writeFileAtomically(path, std::span(&whole, 1), error, durable);
}

bool writeFileAtomically(const QString& path, std::span<const QByteArrayView> pieces, QString* error, bool durable)
{
    AtomicFileStream file(path);
    file.write(pieces);
    return file.commit(error, durable);
}

AtomicFileStream::AtomicFileStream(const QString& path)
    : mPath(path)
    , mFinalName(QFile::encodeName(path))
    , mTempName(mFinalName + ".XXXXXX")
{
    // mkstemp replaces the X's in mTempName itself, so the name is the real one from here on.
    mFd = mkstemp(mTempName.data());
    if (mFd < 0) {
        mTempName.clear();
        fail(QStringLiteral("Cannot create a file in the folder of %1").arg(path));
    }
}

AtomicFileStream::~AtomicFileStream()
{
    abandon();
}

bool AtomicFileStream::fail(const QString& what)
{
    // Only the first failure is kept, with its errno read before abandon, whose close and unlink
    // may change it.
    if (mFailure.isEmpty()) {
        mFailure = what;
        mCode = errno;
    }
    abandon();
    return false;
}

void AtomicFileStream::abandon()
{
    if (mFd >= 0) {
        close(mFd);
        mFd = -1;
    }
    if (!mTempName.isEmpty()) {
        unlink(mTempName.constData());
        mTempName.clear();
    }
}

bool AtomicFileStream::write(std::span<const QByteArrayView> pieces)
{
    if (mFd < 0)
        return false;
    if (!writeAll(mFd, pieces))
        return fail(QStringLiteral("Cannot write %1").arg(mPath));
    return true;
}

bool AtomicFileStream::commit(QString* error, bool durable)
{
    if (mFd >= 0) {
        // mkstemp makes the file readable by its owner only; give it the
        // permissions any other new file of this user gets.
        if (fchmod(mFd, 0666 & ~currentUmask()) != 0)
            fail(QStringLiteral("Cannot set the permissions of %1").arg(mPath));
        else if (durable && fsync(mFd) != 0)
            fail(QStringLiteral("Cannot write %1 to disk").arg(mPath));
    }
    if (mFd >= 0) {
        // The descriptor is given up before close, so that abandon does not close it a second time
        // when close fails. A successful rename clears mTempName, which leaves the destructor
        // nothing to unlink.
        const int fd = std::exchange(mFd, -1);
        if (close(fd) != 0)
            fail(QStringLiteral("Cannot write %1").arg(mPath));
        else if (rename(mTempName.constData(), mFinalName.constData()) != 0)
            fail(QStringLiteral("Cannot replace %1").arg(mPath));
        else
            mTempName.clear();
    }
    if (mFailure.isEmpty())
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(mFailure, QString::fromLocal8Bit(std::strerror(mCode)));
    return false;
}
