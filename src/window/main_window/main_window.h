#pragma once
// kvbatch's main window. It builds itself from its form, owns the parts the
// window is made of and wires the menus, buttons and shortcuts to them:
//
//   PathsPanel         paths/     the render tool, output folder, image, filter
//   ControlsPanel      controls/  the parameter table and the range editor pages
//   OptionsPanel       options/   frames, names, seed, format, render options
//   FilterSession      filter/    the loaded filter and its rows (no widgets)
//   SetupDocument      setup/     the setup file, saving and opening (no widgets)
//   BatchRunPresenter  run/       Start, through the gate, to the progress sheet
//   ResultsPresenter   gallery/   the results gallery, and frames taken back
//
// The window's own share is what only the window has: its frame and panes,
// its title, drops on it, closing it, and the batch read from all parts at
// once. What a batch is and how it becomes files and a render run lives in
// core/. Everything runs on the main thread.

#include "core/batch/batch_setup.h"
#include "core/batch/random_source.h"
#include "window/setup/setup_document.h"

#include <QMainWindow>
#include <QString>
#include <QUrl>
#include <memory>

class BatchRunPresenter;
class ControlsPanel;
class Desktop;
class FilterSession;
class OptionsPanel;
class PathsPanel;
class QCloseEvent;
class QResizeEvent;
class QSettings;
class ResultsPresenter;
class FramePreview;
struct Problem;
namespace Ui {
class MainWindow;
}

class MainWindow : public QMainWindow, private SetupView {
    Q_OBJECT
public:
    // The random generator seeded from the clock.
    explicit MainWindow(Desktop& desktop, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Builds the window and its parts from their forms, connects the
    // actions, then restores the session: the stored paths and filter, the
    // frame limit, the recent setups, what Start still needs, the frame.
    void loadWindow();

    // The parts, for the window's own wiring and for the tests.
    FilterSession& filterSession() { return *mFilter; }
    const FilterSession& filterSession() const { return *mFilter; }
    SetupDocument& setupDocument() { return *mSetup; }
    const SetupDocument& setupDocument() const { return *mSetup; }
    PathsPanel& paths();
    const PathsPanel& paths() const;
    ControlsPanel& controls();
    const ControlsPanel& controls() const;
    OptionsPanel& options();
    const OptionsPanel& options() const;
    BatchRunPresenter& batchRun() { return *mBatchRun; }
    const BatchRunPresenter& batchRun() const { return *mBatchRun; }
    ResultsPresenter& results() { return *mResults; }
    const ResultsPresenter& results() const { return *mResults; }
    FramePreview& preview() { return *mPreview; }
    Desktop& desktop() const { return mDesktop; }

    // Every batch widget and the rows, read once.
    BatchSetup setupFromWindow() const override;
    // The other way: the parts show `setup`, through the same follow-ups a
    // user's change runs (the suffix style's frame limit, the editor page).
    // The filter is not loaded here; its document, rows and preset are
    // taken as they are.
    void applySetup(const BatchSetup& setup);

    // Drag and drop on the window (filter_drop.cpp): one .kvxml file dropped
    // is chosen as the filter, one .kvbatch file is opened as the setup, a
    // folder holding a batch manifest (or the manifest) opens the gallery;
    // anything else is refused by the cursor. True when the event was a drag
    // event and has been answered.
    bool filterDropEvent(QEvent* event);
    // What a drop of `path` opens, also for `kvbatch PATH`; a path that is
    // none of these goes to the gallery, which says why it shows nothing.
    void openPath(const QString& path);

    // Help > Donate: the donation page, then thanks where the platform can
    // speak; the page is the build's, or one a test gives.
    void donate();
    void setDonationUrl(const QUrl& page) { mDonationUrl = page; }

    // Writes `settings` to their file. The first write that fails in a run
    // of kvbatch is an alert naming the file.
    void syncSettings(QSettings& settings);
    // Closing the main window ends the application.
    void windowWillClose(QObject* window);

protected:
    // Closing the main window ends the application, after the question
    // about unsaved changes, or without a setup file about rows that carry
    // settings; Cancel keeps it open.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void connectActions();
    // Start-up: the stored paths and filter, and everything that follows.
    void restoreSession();
    // The window's size and place, the panes and the table's column
    // widths, stored for the next start; and put back from the store, or,
    // on a first start, a size that fits the screen.
    void storeWindowFrame();
    void restoreWindowFrame();
    // The first split between the middle panes and the options, where the
    // store holds none.
    void placePanes();
    // The height the options show in without scrolling.
    int optionsHeightNeeded() const;
    // Without a setup file the title names the loaded filter's file; with
    // one, the setup file.
    void showTitle();
    void showRecentSetups(const QStringList& paths);
    void showProblem(const Problem& problem);

    // What a SetupDocument asks of the window.
    void showOpenedSetup(const BatchSetup& setup) override;
    void showSetupAgain(const BatchSetup& setup) override;
    bool saveRangeEdit() override;
    QWidget* dialogParent() override { return this; }

    std::unique_ptr<Ui::MainWindow> ui;
    Desktop& mDesktop;
    // The page Donate opens; empty, and Donate hidden, unless the build
    // sets a real address (help_menu.h).
    QUrl mDonationUrl;
    // The process's one random generator, counting its draws.
    RandomSource mRandom;
    std::unique_ptr<FilterSession> mFilter;
    std::unique_ptr<SetupDocument> mSetup;
    std::unique_ptr<BatchRunPresenter> mBatchRun;
    std::unique_ptr<ResultsPresenter> mResults;
    FramePreview* mPreview = nullptr;
    // A failed settings write has been reported.
    bool mSettingsWriteFailed = false;
    // The panes have their sizes, from the store or placePanes.
    bool mPanesPlaced = false;
    // The question was answered with go on: the next close goes through.
    bool mCloseAnswered = false;
};
