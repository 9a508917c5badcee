/*
 * Reads and writes the gallery's marks as a JSON object with one entry per frame number. The
 * reader refuses a file as a whole when it cannot be read or lacks the format name, but passes
 * over single entries it cannot use. The writer leaves out empty marks and default fields, which
 * the reader fills in again, so marks with 0 to 5 stars on frames from 0 up survive the round
 * trip.
 */
#include "core/explore/picks_file.h"

#include "core/platform/atomic_file.h"
#include "core/platform/regular_file.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace {

// Written by the writer and demanded by the reader, so changing it makes existing picks files
// unreadable.
const QString kFormat = QStringLiteral("kvbatch-picks");
// A marked frame takes some 40 bytes; this is more than a million of them.
constexpr qint64 kLargestPicksFile = qint64(64) << 20;

QString flagText(PickFlag flag)
{
    return flag == PickFlag::Picked     ? QStringLiteral("pick")
           : flag == PickFlag::Rejected ? QStringLiteral("reject")
                                        : QString();
}

}  // namespace

ReadPicks readPicksFile(const QString& path)
{
    ReadPicks read;
    // A missing file is the normal state before the first mark, hence empty marks and no error.
    if (!QFileInfo::exists(path))
        return read;
    const RegularFileBytes bytes = readRegularFile(path, kLargestPicksFile, QStringLiteral("a picks file"));
    if (bytes.error) {
        read.error = Problem{QStringLiteral("Error:"), *bytes.error + u'.'};
        return read;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.bytes, &parseError);
    // A failed parse leaves a null document, which is not an object, so this one test covers
    // damaged JSON as well as foreign files.
    if (!document.isObject() || document.object().value(QStringLiteral("format")).toString() != kFormat) {
        read.error =
            Problem{QStringLiteral("Error:"),
                    QStringLiteral("The picks file %1 cannot be read: it is not a kvbatch picks file.").arg(path)};
        return read;
    }
    // A missing or mistyped "frames" becomes an empty object, and the result is no marks rather
    // than an error.
    const QJsonObject frames = document.object().value(QStringLiteral("frames")).toObject();
    for (auto it = frames.begin(); it != frames.end(); ++it) {
        bool isNumber = false;
        const int32_t frame = it.key().toInt(&isNumber);
        const QJsonObject entry = it.value().toObject();
        // JSON keys are text: "12" is frame 12, while "abc" or "-1" is skipped and the other
        // entries still load.
        if (!isNumber || frame < 0)
            continue;
        FrameMark mark;
        const QString flag = entry.value(QStringLiteral("flag")).toString();
        mark.flag = flag == QLatin1String("pick")     ? PickFlag::Picked
                    : flag == QLatin1String("reject") ? PickFlag::Rejected
                                                      : PickFlag::None;
        // Missing or non-numeric stars count as 0, and numbers out of range are pulled in, so 9
        // becomes 5.
        mark.stars = std::clamp(entry.value(QStringLiteral("stars")).toInt(), 0, 5);
        // An entry with an unknown flag and no stars ends up empty and is not stored.
        if (!mark.isEmpty())
            read.marks.insert(frame, mark);
    }
    return read;
}

bool writePicksFile(const QString& path, const FrameMarks& marks, QString* error)
{
    QJsonObject frames;
    for (auto it = marks.begin(); it != marks.end(); ++it) {
        if (it->isEmpty())
            continue;
        QJsonObject entry;
        // No flag is written as an absent key, which the reader turns back into None.
        if (it->flag != PickFlag::None)
            entry.insert(QStringLiteral("flag"), flagText(it->flag));
        if (it->stars > 0)
            entry.insert(QStringLiteral("stars"), it->stars);
        frames.insert(QString::number(it.key()), entry);
    }
    QJsonObject root{
        {QStringLiteral("format"), kFormat}, {QStringLiteral("version"), 1}, {QStringLiteral("frames"), frames}};
    return writeFileAtomically(path, QJsonDocument(root).toJson(), error);
}
