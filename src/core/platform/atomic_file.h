#pragma once
// Whole-or-absent file writes: the bytes go to a temporary file in the same
// folder, which is renamed over the final name only once it is complete. A
// failure at any point leaves the final name as it was.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <span>

// A whole-or-absent file written in parts as they are made, for a file too
// large to hold in memory whole (a control file or a manifest of a hundred
// thousand frames): the parts go to the temporary file, and commit renames
// it over the final name. Gone without a commit, or after a failure, it
// removes the temporary file and leaves the final name as it was.
class AtomicFileStream {
public:
    explicit AtomicFileStream(const QString& path);
    ~AtomicFileStream();
    AtomicFileStream(const AtomicFileStream&) = delete;
    AtomicFileStream& operator=(const AtomicFileStream&) = delete;

    // Writes `pieces` after what came before; false after the first
    // failure, which commit then reports.
    bool write(std::span<const QByteArrayView> pieces);
    bool write(QByteArrayView bytes) { return write(std::span(&bytes, 1)); }
    // Renames the file into place (flushed to disk first when `durable`);
    // otherwise `error` (when given) says why not.
    bool commit(QString* error = nullptr, bool durable = false);

private:
    bool fail(const QString& what);
    void abandon();

    QString mPath;
    QByteArray mFinalName;
    QByteArray mTempName;
    int mFd = -1;
    // The first failure, in words, and errno then.
    QString mFailure;
    int mCode = 0;
};

// Returns true when the file was written; otherwise `error` (when given) says
// why, in words a user can read. `durable` also flushes the file to disk
// before the rename, for a file that must outlive a crash.
bool writeFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr, bool durable = false);
// The same for a file made of pieces, written in their order. A run file
// goes out this way from the stretches it is made of, without first being
// put together in memory.
bool writeFileAtomically(const QString& path, std::span<const QByteArrayView> pieces, QString* error = nullptr,
                         bool durable = false);
