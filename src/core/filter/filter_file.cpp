#include "core/filter/filter_file.h"

#include "core/platform/on_thread.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// From this size on a file is read in stretches by a few threads at once:
// one thread copying it out of the page cache takes a tenth of its parse.
constexpr qsizetype kReadInStretches = qsizetype(1) << 20;
constexpr int kReadThreads = 4;

// Bytes [from, to) of the file behind `fd`, read into `into + from`, and
// copied to `copy + from` unless `copy` is null: how many there were, fewer
// when the file ends first, or the error code of the read that failed,
// negated.
qsizetype readStretch(int fd, char* into, char* copy, qsizetype from, qsizetype to)
{
    qsizetype at = from;
    while (at < to) {
        const ssize_t got = pread(fd, into + at, size_t(to - at), off_t(at));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        if (got == 0)
            break;
        at += got;
    }
    // While the stretch is still in this core's cache.
    if (copy)
        std::memcpy(copy + from, into + from, size_t(at - from));
    return at - from;
}

// The first `expected` bytes of the file behind `fd` into `bytes` (and
// `copy`), each quarter by a thread of its own. How many there were: fewer
// when the file ended early, up to the first stretch that came short; or
// the error code of a read that failed, negated.
qsizetype readInStretches(int fd, QByteArray& bytes, char* copy, qsizetype expected)
{
    char* const into = bytes.data();
    const auto start = [expected](int stretch) { return expected * stretch / kReadThreads; };
    std::vector<std::future<qsizetype>> others;
    for (int stretch = 1; stretch < kReadThreads; ++stretch) {
        const qsizetype from = start(stretch);
        const qsizetype to = start(stretch + 1);
        others.push_back(onThread([=] { return readStretch(fd, into, copy, from, to); }));
    }
    std::vector<qsizetype> counts{readStretch(fd, into, copy, 0, start(1))};
    for (auto& other : others)
        counts.push_back(other.get());
    for (const qsizetype count : counts) {
        if (count < 0)
            return count;
    }
    for (int stretch = 0; stretch < kReadThreads; ++stretch) {
        if (counts[stretch] < start(stretch + 1) - start(stretch))
            return start(stretch) + counts[stretch];
    }
    return expected;
}

// The whole file behind `fd`, read straight into `bytes`, or the error code
// of the read that failed (EFBIG past kLargestFilter). `expected` is the
// size the file had when opened; a file that grows meanwhile is read to its
// end all the same. A large file is also copied into `inPlace` as it is
// read, for the parse; that stays null unless it holds all of `bytes`.
int readAll(int fd, QByteArray& bytes, qsizetype expected, ParseBuffer& inPlace)
{
    bytes.resize(expected + 1);
    qsizetype filled = 0;
    if (expected >= kReadInStretches) {
        inPlace = parseBuffer(expected);
        filled = readInStretches(fd, bytes, inPlace.get(), expected);
        if (filled < 0)
            return int(-filled);
        if (filled < expected) {
            bytes.truncate(filled);
            inPlace.reset();
            return 0;
        }
    }
    for (;;) {
        if (filled > kLargestFilter)
            return EFBIG;
        if (filled == bytes.size())
            bytes.resize(std::min(bytes.size() * 2, kLargestFilter + 1));
        const ssize_t got = pread(fd, bytes.data() + filled, size_t(bytes.size() - filled), off_t(filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (got == 0) {
            bytes.truncate(filled);
            if (filled != expected)
                inPlace.reset();
            return 0;
        }
        filled += got;
    }
}

}  // namespace

XmlParseResult readFilterFile(const std::optional<QString>& path, const ElementBeside& beside)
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
    ParseBuffer inPlace;
    // An allocation that fails is the load's failure, like any other.
    bool outOfMemory = false;
    try {
        if (code == 0 && S_ISREG(status.st_mode))
            code = readAll(fd, bytes, qsizetype(status.st_size), inPlace);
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
        return parseXml(bytes, beside, std::move(inPlace));
    } catch (const std::bad_alloc&) {
        result.error = notEnoughMemory(*path);
        return result;
    }
}
