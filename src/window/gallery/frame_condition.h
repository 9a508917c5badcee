#pragma once
// The gallery's filter box: "Angle > 180", "Angle >= 90 and Mode = Sine".
// Each term compares one varied control (named as in the manifest, any
// case), "frame" or "image" with a value by = == != < <= > >=: as numbers
// when both sides are numbers, else as texts ignoring case. A term without
// an operator keeps the frames whose image name contains it.

#include "core/batch/manifest_reader.h"

#include <QString>
#include <QStringList>
#include <vector>

class FrameCondition {
public:
    // Every frame passes the empty condition.
    FrameCondition() = default;
    // `error` is set, and every frame passes, when a term names no column.
    static FrameCondition parse(const QString& text, const QStringList& columns);

    bool matches(const ManifestFrame& frame) const;
    bool isEmpty() const { return mTerms.empty(); }
    QString error;

private:
    enum class Op { Contains, Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };
    static constexpr int kFrameColumn = -1;
    static constexpr int kImageColumn = -2;
    struct Term {
        int column = kImageColumn;
        Op op = Op::Contains;
        QString value;
    };
    std::vector<Term> mTerms;
};
