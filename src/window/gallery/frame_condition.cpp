/*
 * Turns the text of the filter box into a list of terms and tests frames against it. The parse
 * looks each name up among the columns once and keeps its index, so the test only reads a cell by
 * index and compares. A frame passes when it passes every term; there is no "or".
 */
#include "window/gallery/frame_condition.h"

#include <QRegularExpression>

FrameCondition FrameCondition::parse(const QString& text, const QStringList& columns)
{
    FrameCondition condition;
    // Space is needed on both sides, so a control named "Band" is not cut, but a value holding "
    // and " is.
    static const QRegularExpression andWord(QStringLiteral("\\s+and\\s+"), QRegularExpression::CaseInsensitiveOption);
    // The two-character operators come before their first characters: with ">" tried first, "Angle
    // >= 90" would give the value "= 90". The lazy first group ends the name at the first
    // operator.
    static const QRegularExpression comparison(QStringLiteral("^(.*?)\\s*(>=|<=|!=|==|=|>|<)\\s*(.*)$"));
    for (const QString& part : text.split(andWord, Qt::SkipEmptyParts)) {
        const QString term = part.trimmed();
        if (term.isEmpty())
            continue;
        const QRegularExpressionMatch match = comparison.match(term);
        if (!match.hasMatch()) {
            condition.mTerms.push_back({kImageColumn, Op::Contains, term});
            continue;
        }
        const QString name = match.captured(1).trimmed();
        Term parsed;
        parsed.value = match.captured(3).trimmed();
        const QString op = match.captured(2);
        parsed.op = op == QLatin1String(">=")   ? Op::GreaterOrEqual
                    : op == QLatin1String("<=") ? Op::LessOrEqual
                    : op == QLatin1String("!=") ? Op::NotEqual
                    : op == QLatin1String(">")  ? Op::Greater
                    : op == QLatin1String("<")  ? Op::Less
                                                : Op::Equal;
        if (name.compare(QLatin1String("frame"), Qt::CaseInsensitive) == 0) {
            parsed.column = kFrameColumn;
        } else if (name.compare(QLatin1String("image"), Qt::CaseInsensitive) == 0) {
            parsed.column = kImageColumn;
        } else {
            // -100 stands for "not found", apart from the indexes and from the two negative
            // special columns. Of columns with the same name the first is taken.
            parsed.column = -100;
            for (qsizetype c = 0; c < columns.size(); ++c) {
                if (columns[c].compare(name, Qt::CaseInsensitive) == 0) {
                    parsed.column = int(c);
                    break;
                }
            }
            // The terms already read are dropped as well, so half a condition is never applied.
            if (parsed.column == -100) {
                condition.error = QStringLiteral("No varied control is named \"%1\".").arg(name);
                condition.mTerms.clear();
                return condition;
            }
        }
        condition.mTerms.push_back(parsed);
    }
    return condition;
}

bool FrameCondition::matches(const ManifestFrame& frame) const
{
    for (const Term& term : mTerms) {
        // A frame with fewer values than there are columns is compared as if the missing cell were
        // empty text.
        const QString cell = term.column == kFrameColumn         ? QString::number(frame.frame)
                             : term.column == kImageColumn       ? frame.image
                             : term.column < frame.values.size() ? frame.values[term.column]
                                                                 : QString();
        if (term.op == Op::Contains) {
            if (!cell.contains(term.value, Qt::CaseInsensitive))
                return false;
            continue;
        }
        bool cellIsNumber = false;
        bool valueIsNumber = false;
        const double cellNumber = cell.toDouble(&cellIsNumber);
        const double valueNumber = term.value.toDouble(&valueIsNumber);
        // 10 is above 9 as numbers, but "10" sorts before "9" as text. A half-typed "Angle >" has
        // an empty value, which is no number, so it is compared as text and any non-empty cell
        // passes.
        const int order = cellIsNumber && valueIsNumber ? (cellNumber < valueNumber   ? -1
                                                           : cellNumber > valueNumber ? 1
                                                                                      : 0)
                                                        : cell.compare(term.value, Qt::CaseInsensitive);
        const bool passes = term.op == Op::Equal         ? order == 0
                            : term.op == Op::NotEqual    ? order != 0
                            : term.op == Op::Less        ? order < 0
                            : term.op == Op::LessOrEqual ? order <= 0
                            : term.op == Op::Greater     ? order > 0
                                                         : order >= 0;
        if (!passes)
            return false;
    }
    return true;
}
