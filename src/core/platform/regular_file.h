#pragma once
// Reading a whole file from a folder someone else may have filled: a batch
// folder on a shared disk can hold a pipe, a device or a folder where a
// manifest or an image should be, and a read of those would wait for ever
// or never end. Only a regular file is read, opened without blocking and
// checked on the open descriptor (so a pipe put there after an earlier look
// is refused too), and only up to a bound, checked before any memory is
// taken for it.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <optional>

struct RegularFileBytes {
    QByteArray bytes;
    // Why there are no bytes, in a sentence naming the path, without a
    // full stop: "/out/kvbatch_manifest.csv is not a file".
    std::optional<QString> error;
};

// The bytes of the regular file at `path`, at most `maxBytes` of them.
// `kind` names what the file should be, for the refusal of a larger one:
// "a manifest" gives "/out/kvbatch_manifest.csv is too large to be a
// manifest".
RegularFileBytes readRegularFile(const QString& path, qint64 maxBytes, const QString& kind);

// The regular file at `path` opened into `file` for reading, checked as
// readRegularFile checks it (its size against the bound as it is opened),
// for a reader that takes it a part at a time rather than all of it in
// memory. Why it was refused, as readRegularFile
// says it; none when it is open.
std::optional<QString> openRegularFile(const QString& path, qint64 maxBytes, const QString& kind, QFile& file);
