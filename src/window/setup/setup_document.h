#pragma once
// The setup file the window shows: its path (none: the window has none), the
// setup it holds, whether the window's setup has changed since, the Open
// Recent Setup list, and opening, saving and the question asked before
// unsaved changes would be lost. It knows no widgets: the window it asks on
// behalf of is a SetupView.

#include "core/batch/batch_setup.h"
#include "core/problem.h"
#include "window/setup/setup_history.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Desktop;
class FilterSession;
class QSettings;
class QWidget;

// The alert for a setup file that could not be written; `error` is what the
// system said.
Problem setupNotSaved(const QString& path, const QString& error);

// What a setup is read from and shown in.
class SetupView {
public:
    virtual ~SetupView() = default;
    // Every batch widget and the rows, read once.
    virtual BatchSetup setupFromWindow() const = 0;
    // An opened setup shown, its filter as a load gives it.
    virtual void showOpenedSetup(const BatchSetup& setup) = 0;
    // A setup the window held before put back: an undone or redone step,
    // or a proposal taken.
    virtual void showSetupAgain(const BatchSetup& setup) = 0;
    // The range typed on the editor page saved into its row; false, after
    // the reason beside the fields, when it cannot be.
    virtual bool saveRangeEdit() = 0;
    // The window questions and alerts are asked on.
    virtual QWidget* dialogParent() = 0;
};

class SetupDocument : public QObject {
    Q_OBJECT
public:
    SetupDocument(Desktop& desktop, FilterSession& filter, SetupView& view);

    const std::optional<QString>& path() const { return mSetupPath; }
    bool isModified() const { return mModified; }
    bool hasUnsavedChanges() const { return mSetupPath && mModified; }

    // File > New Setup: after the question about unsaved changes (or rows
    // that carry settings), the filter loaded afresh, every row as its load
    // gives it, and no setup file.
    void newSetup();
    // The Open Setup… action: the chooser, whose OK ends in setupChosen.
    void chooseSetup();
    void setupChosen(const QString& path);
    // Asks about unsaved changes first, then opens `path`: a setup that is
    // refused leaves the window as it was.
    void openSetup(const QString& path);
    // Save Setup writes the window's setup file; without one it is Save As.
    void saveSetup();
    // The save chooser, whose OK ends in setupSaveChosen, which adds the
    // .kvbatch extension a typed name lacks; true when the setup was written.
    void saveSetupAs();
    bool setupSaveChosen(const QString& path);
    // The save chooser as Save As opens it; `goOn` runs once the setup is
    // saved, not after Cancel or a failed save.
    void saveSetupAsThen(std::function<void()> goOn);
    // Writes the window's setup to `path` atomically; false, after the alert,
    // when it could not.
    bool writeSetup(const QString& path);
    // A change the user made: one step of the history, named `action` or
    // for what changed; marks the setup modified when it has a file and the
    // window's setup no longer is the one that file holds.
    void noteSetupChange(const QString& action = QString());
    // A batch moved the rows' running values on: no step, but the setup
    // may now differ from its file.
    void noteBatchValues();
    // A proposed batch (Suggest, Evolve) taken into the window as one step.
    void takeProposal(const BatchSetup& setup, const QString& action);
    // Edit > Undo and Redo.
    SetupHistory& history() { return mHistory; }
    // Runs `goOn` once unsaved changes are dealt with: at once when there are
    // none, else after the question, unless it was cancelled or saving failed.
    void askToSaveChanges(std::function<void()> goOn);
    // Runs `goOn` once rows that carry settings may be replaced: with a
    // setup file after the unsaved-changes question, without one after the
    // same question, whose Save chooses a setup file to save them in.
    void askBeforeReplacingRows(std::function<void()> goOn);

    // The Open Recent Setup list from the store, most recent first.
    static constexpr int kRecentSetupCount = 8;
    QStringList recentSetups() const;

signals:
    // The window now shows the setup file `path` (the title names it).
    void fileChanged(const QString& path);
    void modifiedChanged(bool modified);
    // Something in the window's batch has changed, saved or not.
    void changed();
    void recentSetupsChanged(const QStringList& paths);

private:
    // Reads `path` and, when it passes, puts it into the window.
    void loadSetup(const QString& path);
    // The window now shows `path`, holding `saved`: title, mark, recent list.
    void takeSetupFile(const QString& path, const BatchSetup& saved);
    void setModified(bool modified);
    // Marks the setup modified when the window, holding `now`, no longer
    // shows what its file holds.
    void markIfChanged(const BatchSetup& now);
    void rememberRecentSetup(const QString& path);
    void forgetRecentSetup(const QString& path);
    void storeRecentSetups(const QStringList& paths);
    void showProblem(const Problem& problem);

    Desktop& mDesktop;
    FilterSession& mFilter;
    SetupView& mView;
    std::optional<QString> mSetupPath;
    // The setup the file holds, to tell a real change from a no-op.
    BatchSetup mSavedSetup;
    bool mModified = false;
    SetupHistory mHistory;
};
