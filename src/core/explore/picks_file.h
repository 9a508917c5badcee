#pragma once
// The marks a user gives frames in the gallery, kept in kvbatch_picks.json
// beside the manifest: a flag (pick or reject) and 0 to 5 stars per frame,
// as photo lighttables mark their pictures.

#include "core/problem.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <optional>

inline const QString kPicksFileName = QStringLiteral("kvbatch_picks.json");

enum class PickFlag { None, Picked, Rejected };

struct FrameMark {
    PickFlag flag = PickFlag::None;
    int stars = 0;  // 0 to 5
    bool isEmpty() const { return flag == PickFlag::None && stars == 0; }
    bool operator==(const FrameMark&) const = default;
};

// By frame number.
using FrameMarks = QHash<int32_t, FrameMark>;

// The marks in `path`; none when there is no such file. A file that is not
// ours, or damaged, gives an error and no marks: the gallery then says so
// and does not write over it.
struct ReadPicks {
    FrameMarks marks;
    std::optional<Problem> error;
};
ReadPicks readPicksFile(const QString& path);

// Writes `marks` to `path` atomically; false with `error` when it could not.
bool writePicksFile(const QString& path, const FrameMarks& marks, QString* error);
