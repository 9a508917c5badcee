#include "core/platform/regular_file.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFileBytes readRegularFile(const QString& path, qint64 maxBytes, const QString& kind)
{
    RegularFileBytes read;
    const auto cannotRead = [&](int code) {
        read.error = QStringLiteral("%1 cannot be read: %2").arg(path, QString::fromLocal8Bit(std::strerror(code)));
    };
    const auto tooLarge = [&] { read.error = QStringLiteral("%1 is too large to be %2").arg(path, kind); };
    // O_NONBLOCK: opening a pipe no one writes to returns at once instead of
    // waiting for a writer. A regular file reads as it always does.
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        cannotRead(errno);
        return read;
    }
    struct stat status;
    if (fstat(fd, &status) != 0)
        cannotRead(errno);
    else if (S_ISDIR(status.st_mode))
        read.error = QStringLiteral("%1 is a folder, not a file").arg(path);
    else if (!S_ISREG(status.st_mode))
        read.error = QStringLiteral("%1 is not a file").arg(path);
    else if (status.st_size > maxBytes)
        tooLarge();
    if (read.error) {
        close(fd);
        return read;
    }
    // One byte more than the size, so the read that finds the end needs no
    // second allocation; a file that grows meanwhile is read on, up to the
    // bound.
    QByteArray bytes(qsizetype(status.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (filled > maxBytes) {
                tooLarge();
                break;
            }
            bytes.resize(qsizetype(std::min<qint64>(qint64(bytes.size()) * 2, maxBytes + 1)));
        }
        const ssize_t got = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            cannotRead(errno);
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
