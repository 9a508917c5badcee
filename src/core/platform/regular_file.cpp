#include "core/platform/regular_file.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString cannotRead(const QString& path, int code)
{
    return QStringLiteral("%1 cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(code)));
}

QString tooLarge(const QString& path, const QString& kind)
{
    return QStringLiteral("%1 is too large to be %2").arg(path, kind);
}

// The descriptor of the regular file at `path`, open for reading, and its
// size; -1 and why not.
int openChecked(const QString& path, qint64 maxBytes, const QString& kind, qint64* size, QString* error)
{
    // O_NONBLOCK: opening a pipe no one writes to returns at once instead of
    // waiting for a writer. A regular file reads as it always does.
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *error = cannotRead(path, errno);
        return -1;
    }
    struct stat status;
    if (fstat(fd, &status) != 0)
        *error = cannotRead(path, errno);
    else if (S_ISDIR(status.st_mode))
        *error = QStringLiteral("%1 is a folder, not a file").arg(path);
    else if (!S_ISREG(status.st_mode))
        *error = QStringLiteral("%1 is not a file").arg(path);
    else if (status.st_size > maxBytes)
        *error = tooLarge(path, kind);
    else {
        *size = status.st_size;
        return fd;
    }
    close(fd);
    return -1;
}

}  // namespace

std::optional<QString> openRegularFile(const QString& path, qint64 maxBytes, const QString& kind, QFile& file)
{
    QString error;
    qint64 size = 0;
    const int fd = openChecked(path, maxBytes, kind, &size, &error);
    if (fd < 0)
        return error;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        return cannotRead(path, EIO);
    }
    return std::nullopt;
}

RegularFileBytes readRegularFile(const QString& path, qint64 maxBytes, const QString& kind)
{
    RegularFileBytes read;
    qint64 size = 0;
    QString error;
    const int fd = openChecked(path, maxBytes, kind, &size, &error);
    if (fd < 0) {
        read.error = error;
        return read;
    }
    // One byte more than the size, so the read that finds the end needs no
    // second allocation; a file that grows meanwhile is read on, up to the
    // bound.
    QByteArray bytes(qsizetype(size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > maxBytes) {
                read.error = tooLarge(path, kind);
                break;
            }
            bytes.resize(qsizetype(std::min<qint64>(qint64(bytes.size()) * 2, maxBytes + 1)));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            read.error = cannotRead(path, errno);
            break;
        }
        if (got == 0)
            break;
        filled += got;
    }
    close(fd);
    if (!read.error) {
        bytes.truncate(filled);
        read.bytes = std::move(bytes);
    }
    return read;
}
