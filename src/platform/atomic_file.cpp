/*
 * Writes a file in steps that can each fail: create, write, set permissions, flush if asked,
 * close, rename. Up to the close, `abandon` closes and removes the temporary file; from there on
 * the descriptor is gone, so the code only removes the name.
 */
#include "platform/atomic_file.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

mode_t currentUmask()
{
    // The mask can only be read by setting it, so the second call puts it back. A mask of 022
    // turns 0666 into 0644.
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

} // namespace

bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error, bool durable)
{
    const QByteArray finalName = QFile::encodeName(path);
    // mkstemp fills in the six X in place, so this must be a writable buffer.
    QByteArray tempName = finalName + ".XXXXXX";
    const int fd = mkstemp(tempName.data());
    if (fd < 0)
        return fail(error, QStringLiteral("Cannot create a file in the folder of %1").arg(path), errno);

    auto abandon = [&](const QString& what) {
        // Saved first, because close() and unlink() may change errno.
        const int code = errno;
        close(fd);
        unlink(tempName.constData());
        return fail(error, what, code);
    };

    const char* data = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        // May take fewer bytes than asked: 4096 of 10000 leaves 5904 for the next round.
        const ssize_t written = write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return abandon(QStringLiteral("Cannot write %1").arg(path));
        }
        data += written;
        left -= size_t(written);
    }
    // mkstemp makes the file readable by its owner only; give it the
    // permissions any other new file of this user gets.
    if (fchmod(fd, 0666 & ~currentUmask()) != 0)
        return abandon(QStringLiteral("Cannot set the permissions of %1").arg(path));
    if (durable && fsync(fd) != 0)
        return abandon(QStringLiteral("Cannot write %1 to disk").arg(path));
    // close() can still report a failed write, so it is checked before the rename.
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
