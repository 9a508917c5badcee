/*
 * Keeps the batch as it last stood and turns each difference from it into an undo step holding the
 * whole batch before and after. Recording pushes such a step; the undo stack later calls it back,
 * and it puts one of its two batches into the window through the history, which then takes that
 * batch as its new starting point. Two flags tell listeners whether the stack is moving because of
 * a new step or the window because of an old one.
 */
#include "window/setup/setup_history.h"

#include "core/filter/filter_loader.h"
#include "core/filter/record_labels.h"
#include "core/problem.h"

#include <QUndoCommand>
#include <utility>

// One step: the batch before and after it.
class SetupStep : public QUndoCommand {
public:
    SetupStep(SetupHistory& history, BatchSetup before, BatchSetup after, const QString& name)
        : QUndoCommand(name)
        , mHistory(history)
        , mBefore(std::move(before))
        , mAfter(std::move(after))
    {
    }

    // Keys typed into one field are one step: a step named as the one
    // before it, for a field (its name begins "Change "), joins it.
    int id() const override { return 1; }
    // QUndoStack offers only steps with the same id. Typing 100 over 1 frame may record 1 to 10,
    // then 10 to 100: joined, one undo goes back to 1. The batches must meet exactly, so a rebase
    // that changed the batch in between keeps the steps apart.
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = static_cast<const SetupStep*>(other);
        if (next->text() != text() || !text().startsWith(QLatin1String("Change ")) || next->mBefore != mAfter)
            return false;
        mAfter = next->mAfter;
        return true;
    }

    void undo() override
    {
        // A step the filter file has moved on from is taken from the
        // history rather than put back.
        if (!mHistory.apply(mBefore, mBefore.filter != mAfter.filter))
            setObsolete(true);
    }
    void redo() override
    {
        // Pushed after the change was made: the window holds it already.
        if (std::exchange(mFirstRedo, false))
            return;
        if (!mHistory.apply(mAfter, mBefore.filter != mAfter.filter))
            setObsolete(true);
    }

private:
    SetupHistory& mHistory;
    BatchSetup mBefore;
    BatchSetup mAfter;
    // QUndoStack::push calls redo itself; this uses up that call, which would otherwise write the
    // batch into the window again.
    bool mFirstRedo = true;
};

SetupHistory::SetupHistory(std::function<void(const BatchSetup&)> show, std::function<void(const Problem&)> refuse)
    : mShow(std::move(show))
    , mRefuse(std::move(refuse))
{
}

BatchSetup SetupHistory::withoutRandomState(BatchSetup setup)
{
    // With the random state reset on both sides of a comparison, a generator that has merely moved
    // on makes no step.
    setup.random = RandomState{};
    return setup;
}

void SetupHistory::begin(const BatchSetup& current)
{
    // Clearing can emit indexChanged; the flag keeps SetupDocument from taking that for an undo
    // and comparing the window with its file.
    mRecording = true;
    mStack.clear();
    mRecording = false;
    mCurrent = withoutRandomState(current);
}

void SetupHistory::rebase(const BatchSetup& now)
{
    // The stack stays as it is: older steps still put back their own batches, and only the next
    // step's start moves.
    mCurrent = withoutRandomState(now);
}

void SetupHistory::record(const BatchSetup& now, const QString& name)
{
    if (mApplying)
        return;
    BatchSetup after = withoutRandomState(now);
    if (after == mCurrent)
        return;
    // Named before the exchange below, while mCurrent is still the batch the step starts from.
    const QString text = name.isEmpty() ? changeName(mCurrent, after) : name;
    BatchSetup before = std::exchange(mCurrent, after);
    mRecording = true;
    // The stack owns the step from here on, and drops any steps that were waiting to be redone.
    mStack.push(new SetupStep(*this, std::move(before), std::move(after), text));
    mRecording = false;
}

bool SetupHistory::apply(const BatchSetup& setup, bool filterChanges)
{
    // The file is read again only when the step swaps filter documents and the target batch has
    // one. A refusal comes before anything is shown, so the window and mCurrent stay as they were.
    if (filterChanges && setup.filter && setup.filterPath) {
        const LoadedFilter file = loadFilter(setup.filterPath);
        if (!file.document || file.hash.text() != setup.filterHash) {
            mRefuse({QStringLiteral("Error:"),
                     QStringLiteral("The filter %1 has changed since: this step cannot be undone.")
                         .arg(*setup.filterPath)});
            return false;
        }
    }
    // Showing a batch can make the window report changes; while this is set they are not recorded
    // as new steps.
    mApplying = true;
    mShow(setup);
    mApplying = false;
    mCurrent = withoutRandomState(setup);
    return true;
}

// The first difference found gives the name, so the order matters: choosing another filter usually
// changes the rows too, yet is named for the filter. Names beginning "Change " also let
// neighbouring steps merge, so rewording one alters how undo groups them.
QString SetupHistory::changeName(const BatchSetup& before, const BatchSetup& after)
{
    if (before.filterPath != after.filterPath)
        return QStringLiteral("Choose Filter");
    if (before.filter != after.filter)
        return QStringLiteral("Reload Filter");
    if (before.records != after.records) {
        // One row: what happened to it; several: the rows.
        std::optional<size_t> changed;
        int rows = 0;
        for (size_t i = 0; i < after.records.size() && i < before.records.size(); ++i) {
            if (after.records[i] != before.records[i]) {
                changed = i;
                ++rows;
            }
        }
        // Going from three rows to four with the first three equal counts no changed row, so the
        // sizes are compared as well. Past this point exactly one row differs and changed is set.
        if (rows != 1 || after.records.size() != before.records.size())
            return QStringLiteral("Change Rows");
        const ControlRecord& was = before.records[*changed];
        const ControlRecord& is = after.records[*changed];
        const QString name = recordName(is);
        if (was.active != is.active) {
            // Copies the old row with only its switch altered: if that equals the new row, nothing
            // else changed. A row switched on with a new range as well is named for its range.
            ControlRecord switched = was;
            switched.active = is.active;
            if (switched == is)
                return (is.isActive() ? QStringLiteral("Switch On %1") : QStringLiteral("Switch Off %1")).arg(name);
        }
        return QStringLiteral("Save Range of %1").arg(name);
    }
    if (before.presetIndex != after.presetIndex)
        return QStringLiteral("Choose Preset");
    if (before.frameCount != after.frameCount)
        return QStringLiteral("Change Frames");
    if (before.width != after.width || before.height != after.height)
        return QStringLiteral("Change Size");
    if (before.prefix != after.prefix || before.suffixStyle != after.suffixStyle)
        return QStringLiteral("Change Names");
    if (before.format != after.format)
        return QStringLiteral("Change Format");
    if (before.render != after.render)
        return QStringLiteral("Change Render Options");
    if (before.fixedSeed != after.fixedSeed)
        return QStringLiteral("Change Seed");
    if (before.toolPath != after.toolPath || before.outputFolder != after.outputFolder
        || before.inputImage != after.inputImage)
        return QStringLiteral("Choose Paths");
    if (before.cluster != after.cluster)
        return QStringLiteral("Change Render On");
    return QStringLiteral("Change Options");
}
