#include "core/filter/filter_file.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far above any real filter, and below what a machine can hold twice: the
// file's bytes and the document made of them.
constexpr qsizetype kLargestFilter = qsizetype(1) << 30;

QString notEnoughMemory(const QString& path)
{
    return QStringLiteral("not enough memory to read %1").arg(path);
}

QString cannotRead(const QString& path, int code)
{
    return QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(code)));
}

// The whole file behind `fd`, read straight into `bytes`, or the error code
// of the read that failed (EFBIG past kLargestFilter). `expected` is the
// size the file had when opened; a file that grows meanwhile is read to its
// end all the same.
int readAll(int fd, QByteArray& bytes, qsizetype expected)
{
    bytes.resize(expected + 1);
    qsizetype filled = 0;
    for (;;) {
        if (filled > kLargestFilter)
            return EFBIG;
        if (filled == bytes.size())
            bytes.resize(std::min(bytes.size() * 2, kLargestFilter + 1));
        const ssize_t got = read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0) {
            bytes.truncate(filled);
            return 0;
        }
        filled += got;
    }
}

} // namespace

XmlParseResult readFilterFile(const std::optional<QString>& path)
{
    XmlParseResult result;
    if (!path || path->isEmpty()) {
        result.error = QStringLiteral("no filter file is chosen");
        return result;
    }
    // Opened without blocking and checked on the open descriptor, so a pipe
    // or a device put at the path cannot stall kvbatch, even one that
    // appears there after an earlier look.
    const int fd = open(QFile::encodeName(*path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.error = cannotRead(*path, errno);
        return result;
    }
    struct stat status;
    int code = fstat(fd, &status) == 0 ? 0 : errno;
    // Refused before a byte is read: a file larger than memory (a sparse
    // one costs nothing to make) would end kvbatch at the allocation.
    if (code == 0 && S_ISREG(status.st_mode) && status.st_size > kLargestFilter)
        code = EFBIG;
    QByteArray bytes;
    // An allocation that fails is the load's failure, like any other.
    bool outOfMemory = false;
    try {
        if (code == 0 && S_ISREG(status.st_mode))
            code = readAll(fd, bytes, qsizetype(status.st_size));
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    }
    close(fd);
    if (outOfMemory) {
        result.error = notEnoughMemory(*path);
        return result;
    }
    if (code == EFBIG) {
        result.error = QStringLiteral("%1 is larger than 1 GiB, which no filter is").arg(*path);
        return result;
    }
    if (code != 0) {
        result.error = cannotRead(*path, code);
        return result;
    }
    if (!S_ISREG(status.st_mode)) {
        result.error = QStringLiteral("%1 is not a file").arg(*path);
        return result;
    }
    try {
        return parseXml(bytes);
    } catch (const std::bad_alloc&) {
        result.error = notEnoughMemory(*path);
        return result;
    }
}
