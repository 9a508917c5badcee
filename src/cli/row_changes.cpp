/*
 * Turns the row options of the command line into JSON changes and hands them to changeRecord with
 * the record they are for. applyRowChanges drives it: it cuts an option's text at the equals sign,
 * finds the row through rowOf and lets setChanges or varyChanges build the changes. The helpers
 * report a refusal as a non-empty string, and the first one ends the work, with the option's own
 * text added. Changes made before a refusal stay in the setup, so it is then only partly changed.
 * The preset is handled after the rows, against the count the loaded filter gives.
 */
#include "cli/row_changes.h"

#include "core/batch/setup_file.h"
#include "core/filter/filter_loader.h"
#include "core/filter/record_labels.h"

#include <QJsonObject>
#include <QLocale>

#include <cmath>
#include <pugixml.hpp>

namespace {

// A row's mode, in the words of its editor's pop-up.
QString modeWord(int32_t type, const QString& fileName)
{
    // varyChanges turns Toggle back into Sweep before the mode goes into the changes, so the two
    // places must stay in step.
    return type == Checkbox && fileName == QLatin1String("Sweep") ? QStringLiteral("Toggle") : fileName;
}

// "Random, Sweep, List or Spread".
QString alternatives(const QStringList& words)
{
    // One word comes back as it is and no words as an empty string, so last() below never meets an
    // empty list.
    if (words.size() < 2)
        return words.join(QString());
    return words.mid(0, words.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + words.last();
}

// The row of `id`; none, with why, when no row or more than one has it.
ControlRecord* rowOf(BatchSetup& setup, const QString& id, QString& problem)
{
    // The walk goes on after a match, to notice a second row with the same id and to have every id
    // for the message.
    ControlRecord* found = nullptr;
    int matches = 0;
    QStringList ids;
    for (ControlRecord& record : setup.records) {
        ids << record.controlId;
        if (record.controlId == id) {
            found = &record;
            ++matches;
        }
    }
    if (matches == 1)
        return found;
    // Rows a, b and b asked for b count 2 matches, but the message lists the ids as a b.
    ids.removeDuplicates();
    problem = matches == 0 ? QStringLiteral("no row has the id '%1'; the ids are %2").arg(id, ids.join(u' '))
                           : QStringLiteral("%1 rows have the id '%2', so it names none of them; the ids are %3")
                                 .arg(matches)
                                 .arg(id, ids.join(u' '));
    // A null row comes with a filled problem; applyRowChanges relies on that when it dereferences
    // the row.
    return nullptr;
}

// A range end typed on the command line: a number with a point. The
// Slider and Angle editors store single-precision values, and so does this.
std::optional<double> rangeEnd(const QString& text, int32_t type)
{
    bool ok = false;
    // The C locale reads 0.5 with a point whatever the system's language. It also accepts inf and
    // nan, which the finite test below turns away.
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    // On these rows 0.1 becomes 0.10000000149011612, the nearest float; other types keep the
    // double as read.
    if (type == Slider || type == Angle)
        return double(static_cast<float>(value));
    return value;
}

// The changes of `--set ID=VALUE` to `record`: a List of that one value,
// which every frame takes.
QString setChanges(const ControlRecord& record, const QString& value, QJsonObject& changes)
{
    QString list = value;
    if (record.controlType == Variation)
        return QStringLiteral(
            "the Variations row cannot take one value (its editor has no List): --off leaves "
            "the preset's own, --vary varies it");
    // The words are compared exactly, so ON is refused; on and 1 both end as the List value 1.
    if (record.controlType == Checkbox) {
        if (value == QLatin1String("on") || value == QLatin1String("1"))
            list = QStringLiteral("1");
        else if (value == QLatin1String("off") || value == QLatin1String("0"))
            list = QStringLiteral("0");
        else
            return QStringLiteral("a check box takes on, off, 1 or 0, not '%1'").arg(value);
    }
    // Filled only when nothing can be refused any more; after an early return it still holds what
    // the caller put in.
    changes = QJsonObject{{QStringLiteral("active"), true},
                          {QStringLiteral("mode"), QStringLiteral("List")},
                          {QStringLiteral("list"), list},
                          {QStringLiteral("running"), 0}};
    return QString();
}

// The changes of `--vary ID=MODE[:FROM:TO]` (or ID=List:VALUES) to
// `record`, as a save of its editor page makes them: the running value
// starts again, at From or at the List's first value.
QString varyChanges(const ControlRecord& record, const QString& value, QJsonObject& changes)
{
    // Splitting an empty text still gives one part, so parts[0] exists; being empty, it ends in
    // the refusal below.
    QStringList parts = value.split(u':');
    const QStringList offered = modeWordsOffered(record.controlType);
    QString mode;
    // Typing sweep finds Sweep: case is ignored, and mode takes the offered spelling, which the
    // comparisons below need.
    for (const QString& word : offered) {
        if (word.compare(parts[0], Qt::CaseInsensitive) == 0)
            mode = word;
    }
    if (mode.isEmpty()) {
        return QStringLiteral("'%1' is not one of its modes: %2 offers %3")
            .arg(parts[0], recordName(record), alternatives(offered));
    }
    const QString fileMode = mode == QLatin1String("Toggle") ? QStringLiteral("Sweep") : mode;
    changes = QJsonObject{{QStringLiteral("active"), true}, {QStringLiteral("mode"), fileMode}};
    if (mode == QLatin1String("List")) {
        // Cut from the whole text and not from parts, so that colons within the values survive:
        // List:1:2 gives 1:2.
        const QString list = value.section(u':', 1);
        if (list.isEmpty())
            return QStringLiteral("List takes its values, as in %1=List:V1,V2,V3").arg(record.controlId);
        changes[QStringLiteral("list")] = list;
        changes[QStringLiteral("running")] = 0;
        return QString();
    }
    // Grid's steps come last: ID=Grid:STEPS or ID=Grid:FROM:TO:STEPS; a
    // check box's grid is off and on.
    if (mode == QLatin1String("Grid") && record.controlType != Checkbox) {
        // Grid:0:10:5 has four parts: steps becomes 5 and is removed, and the three left are read
        // like any MODE:FROM:TO. Grid:5 is left with one part and keeps the row's own range.
        if (parts.size() != 2 && parts.size() != 4)
            return QStringLiteral("Grid takes its steps: %1=Grid:STEPS or %1=Grid:FROM:TO:STEPS").arg(record.controlId);
        bool whole = false;
        const int steps = parts.last().toInt(&whole);
        if (!whole)
            return QStringLiteral("'%1' is not a count of steps").arg(parts.last());
        changes[QStringLiteral("steps")] = steps;
        parts.removeLast();
    } else if (parts.size() == 4 || (mode == QLatin1String("Grid") && parts.size() != 1)) {
        // Reached by four parts in another mode, such as Sweep:0:10:5, and by a check box's Grid
        // with anything after it.
        return QStringLiteral("STEPS is for Grid on a row with a range, as in ID=Grid:FROM:TO:STEPS");
    }
    // Sweep:5 has two parts and ends here, since a range needs both its ends.
    if (parts.size() != 1 && parts.size() != 3)
        return QStringLiteral("--vary takes ID=MODE or ID=MODE:FROM:TO, not '%1'").arg(value);
    // With no range typed, the ends the record already has go into the changes.
    Number from = record.minValue;
    Number to = record.maxValue;
    if (parts.size() == 3) {
        if (record.controlType == Checkbox)
            return QStringLiteral("a check box has no range: %1=%2").arg(record.controlId, mode);
        const std::optional<double> lower = rangeEnd(parts[1], record.controlType);
        const std::optional<double> upper = rangeEnd(parts[2], record.controlType);
        if (!lower || !upper)
            return QStringLiteral("'%1' is not a number").arg(lower ? parts[2] : parts[1]);
        from = *lower;
        to = *upper;
    }
    changes[QStringLiteral("from")] = toDouble(from);
    changes[QStringLiteral("to")] = toDouble(to);
    changes[QStringLiteral("running")] = toDouble(from);
    return QString();
}

QString optionText(const RowChange& change)
{
    // Indexed by the kind's value, so the order here must follow the order of RowChange's kinds.
    static const char* const names[] = {"--set", "--vary", "--off"};
    return QStringLiteral("%1 %2").arg(QLatin1String(names[change.kind]), change.text);
}

}  // namespace

QString noSuchPreset(int32_t preset, int32_t presets)
{
    return QStringLiteral("the filter has no preset %1: it has %2 presets").arg(preset).arg(presets);
}

QStringList modeWordsOffered(int32_t type)
{
    QStringList words;
    for (const QString& name : modeNamesOffered(type))
        words << modeWord(type, name);
    return words;
}

QString applyRowChanges(BatchSetup& setup, const BatchOverrides& overrides)
{
    for (const RowChange& change : overrides.rows) {
        // Only the first equals sign separates: a=b=c is the id a with the value b=c. For --off
        // the whole text is the id.
        const qsizetype equals = change.text.indexOf(u'=');
        if (change.kind != RowChange::Off && equals < 0) {
            return QStringLiteral("%1 takes %2, not '%3'")
                .arg(optionText(change).section(u' ', 0, 0),
                     change.kind == RowChange::Set ? QStringLiteral("ID=VALUE") : QStringLiteral("ID=MODE[:FROM:TO]"),
                     change.text);
        }
        const QString id = change.kind == RowChange::Off ? change.text : change.text.left(equals);
        QString problem;
        ControlRecord* record = rowOf(setup, id, problem);
        // This is the whole change for --off; setChanges and varyChanges replace it when they
        // succeed.
        QJsonObject changes{{QStringLiteral("active"), false}};
        if (record && change.kind == RowChange::Set)
            problem = setChanges(*record, change.text.mid(equals + 1), changes);
        else if (record && change.kind == RowChange::Vary)
            problem = varyChanges(*record, change.text.mid(equals + 1), changes);
        if (problem.isEmpty())
            problem = changeRecord(*record, changes);
        if (!problem.isEmpty())
            return QStringLiteral("%1 (%2)").arg(problem, optionText(change));
    }
    if (overrides.preset) {
        LoadedFilter loaded;
        if (setup.filter)
            takeFilterElements(setup.filter->document_element(), loaded);
        // Presets are numbered from 0: with 3 of them 2 is the highest taken. Without a filter or
        // a preset count, 0 stands here and even preset 0 is refused.
        const int32_t count = loaded.presetCount.value_or(0);
        if (*overrides.preset >= count)
            return noSuchPreset(*overrides.preset, count);
        setup.presetIndex = *overrides.preset;
    }
    return QString();
}
