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
#include <vector>

namespace {

mode_t currentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

bool fail(QString* error, const QString& what, int code)
{
    if (error)
        *error = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(code)));
    return false;
}

// Writes every byte of `pieces` to `fd`, going on after a short write;
// false with errno set when a write fails.
bool writeAll(int fd, std::span<const QByteArrayView> pieces)
{
    std::vector<iovec> left;
    left.reserve(pieces.size());
    for (const QByteArrayView piece : pieces) {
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
    const QByteArray finalName = QFile::encodeName(path);
    QByteArray tempName = finalName + ".XXXXXX";
    const int fd = mkstemp(tempName.data());
    if (fd < 0)
        return fail(error, QStringLiteral("Cannot create a file in the folder of %1").arg(path), errno);

    auto abandon = [&](const QString& what) {
        const int code = errno;
        close(fd);
        unlink(tempName.constData());
        return fail(error, what, code);
    };

    if (!writeAll(fd, pieces))
        return abandon(QStringLiteral("Cannot write %1").arg(path));
    // mkstemp makes the file readable by its owner only; give it the
    // permissions any other new file of this user gets.
    if (fchmod(fd, 0666 & ~currentUmask()) != 0)
        return abandon(QStringLiteral("Cannot set the permissions of %1").arg(path));
    if (durable && fsync(fd) != 0)
        return abandon(QStringLiteral("Cannot write %1 to disk").arg(path));
    if (close(fd) != 0) {
        const int code = errno;
        unlink(tempName.constData());
        return fail(error, QStringLiteral("Cannot write %1").arg(path), code);
    }
    if (rename(tempName.constData(), finalName.constData()) != 0) {
        const int code = errno;
        unlink(tempName.constData());
        return fail(error, QStringLiteral("Cannot replace %1").arg(path), code);
    }
    return true;
}
