#pragma once
// The run log on its way to disk. The tool's decoded output goes, as UTF-8,
// into a temporary file in the output folder while the tool runs, so a long
// or verbose run costs disk, not memory. Only at the end does the file get
// its name, whole: a run killed before then leaves no half log under it.
// A write that fails (the disk is full, the folder has gone) ends the log,
// not the run: the temporary file goes at once, giving its space back to
// the images, and the end says why there is no log.

#include <QByteArray>
#include <QString>
#include <QStringEncoder>
#include <QStringView>
#include <optional>

inline const QString kLogFileName = QStringLiteral("kvbr_logfile.txt");
// Where a run that failed or was aborted keeps its log.
inline const QString kFailedLogFileName = QStringLiteral("kvbr_logfile-failed.txt");

class RunLogFile {
public:
    RunLogFile() = default;
    // A log neither kept nor dropped is removed.
    ~RunLogFile();
    RunLogFile(const RunLogFile&) = delete;
    RunLogFile& operator=(const RunLogFile&) = delete;

    // Starts a new log in `folder`, dropping any earlier one.
    void open(const QString& folder);
    // Writes output after what came before. `text` holds whole characters.
    void append(QStringView text);
    // Names the log `fileName` in its folder, written out to disk before it
    // replaces any file of that name; nothing when it was, otherwise why not,
    // in words a user can read. The log is closed either way.
    std::optional<QString> keep(const QString& fileName);
    // Removes the log.
    void discard();

private:
    // Writes out what append() has encoded.
    void flush();
    // Ends the log at its first failure: `step` names what failed, with %1
    // for the path the log would have had, and `code` is errno then.
    void fail(const char* step, int code);

    QString mFolder;
    QByteArray mTempPath;
    int mFd = -1;
    QByteArray mBuffer;
    QStringEncoder mEncoder{QStringEncoder::Utf8};
    // The first failure: what failed, and errno then.
    QString mFailedStep;
    int mFailureCode = 0;
};
