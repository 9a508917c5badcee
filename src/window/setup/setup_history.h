#pragma once
// Edit > Undo and Redo over the changes a user makes to the batch: each
// change the window notes is one step, named for what it changed ("Save
// Range of Amplitude", "Use These Values"), and taking one back puts the
// whole batch back as it stood. Where the generator stands is no part of a
// step: undoing never changes the random state a batch used. Starting a
// batch is no step; its running values become where the next step starts.

#include "core/batch/batch_setup.h"

#include <QObject>
#include <QString>
#include <QUndoStack>
#include <functional>
#include <optional>

struct Problem;

class SetupHistory : public QObject {
    Q_OBJECT
public:
    // `show` puts a setup back into the window; `refuse` says why a step
    // cannot be taken back.
    SetupHistory(std::function<void(const BatchSetup&)> show, std::function<void(const Problem&)> refuse);

    // A new start (a setup opened, New Setup, start-up): no steps, and
    // `current` where the next one starts.
    void begin(const BatchSetup& current);
    // The window now holds `now`: one step from where the last one left it,
    // named `name`, or a name for what changed; nothing when nothing did.
    void record(const BatchSetup& now, const QString& name = QString());
    // The window now holds `now` by no act of the user's (a batch's running
    // values): where the next step starts, and no step.
    void rebase(const BatchSetup& now);
    // Whether a step is being taken back or redone: the window's own
    // notes of the change are no new step then.
    bool isApplying() const { return mApplying; }
    // Whether a new step is going onto the stack, rather than one being
    // taken back or redone.
    bool isRecording() const { return mRecording; }

    QUndoStack& stack() { return mStack; }

    // The name a step gets for going from `before` to `after`.
    static QString changeName(const BatchSetup& before, const BatchSetup& after);
    // `setup` without where the generator stands, which no step holds.
    static BatchSetup withoutRandomState(BatchSetup setup);

private:
    friend class SetupStep;
    // Puts `setup` into the window; false, after the alert, when its
    // filter file has changed since it was loaded and `setup` would put
    // back a document that file no longer holds.
    bool apply(const BatchSetup& setup, bool filterChanges);

    QUndoStack mStack;
    std::function<void(const BatchSetup&)> mShow;
    std::function<void(const Problem&)> mRefuse;
    BatchSetup mCurrent;
    bool mApplying = false;
    bool mRecording = false;
};
