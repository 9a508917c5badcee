#pragma once
// kvbatch's main window and its one controller. It owns the window's widgets
// (its generated layout, `ui`), the progress sheet, the controls list and
// the loaded filter, and carries every window operation as one of its
// methods, defined in the file of its subsystem:
//
//   batch_controller.cpp  start-up, the shared alert, closing
//   window_setup.cpp      the window read into a BatchSetup, and one put back
//   setup_menu.cpp        opening and saving setup files
//   choosers.cpp          the path choosers and stored settings
//   show_filter.cpp       a loaded filter put into the window
//   help_menu.cpp         About, the manual, Donate
//   editing/              parameter table, range editors, batch option fields
//   sheet/                starting the batch, the progress sheet, the end
//   gallery/              the results gallery, and a frame taken back into the batch
//
// What a batch is and how it becomes files and a render run lives in
// core/; this class turns its results into alerts, beeps and sheet texts.
// Everything runs on the main thread.

#include "core/batch/batch_gate.h"
#include "core/batch/batch_setup.h"
#include "core/batch/random_source.h"
#include "core/filter/control_record.h"
#include "core/filter/filter_loader.h"
#include "core/problem.h"
#include "core/run/render_runner.h"
#include "ui_main_window.h"

#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct BatchFiles;
class Desktop;
enum class SetupToolAnswer;
class FieldHint;
class GalleryWindow;
class NumberFormatter;
class ParameterTableModel;
class ProgressSheet;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QCloseEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QSettings;

class BatchController : public QMainWindow {
    Q_OBJECT
public:
    // ---- Application shell (batch_controller.cpp)

    // Every path none, the random generator seeded from the clock.
    explicit BatchController(Desktop& desktop, QWidget* parent = nullptr);
    ~BatchController() override;

    // Builds the window and the progress sheet from their layouts, connects
    // the actions, then restores the session.
    void loadWindow();
    // Start-up: the stored paths, the stored filter, the frame limit, the
    // editor page, the recent setups, what Start still needs, the window's
    // frame.
    void restoreSession();
    // Title and message in a critical alert with one "OK" button, after one
    // beep; returns at once.
    // `detail`, when given, goes behind the alert's details button.
    void showApplicationErrorAlert(const QString& title, const QString& message, const QString& detail = QString());
    void showProblem(const Problem& problem)
    {
        showApplicationErrorAlert(problem.title, problem.message, problem.detail);
    }
    // Closing the main window ends the application.
    void windowWillClose(QObject* window);
    // The window's size and place and the table's column widths, stored for
    // the next start; and put back from the store, or, on a first start, a
    // size that fits the screen.
    void storeWindowFrame();
    void restoreWindowFrame();
    // The Control column's share of the table's width, kept as the table
    // grows and shrinks; the user's resizing of the column sets it.
    void fitTableColumns();
    // The first split between the middle panes and the options, where the
    // store holds none.
    void placePanes();

    Desktop& desktop() const { return mDesktop; }

    // ---- The batch as a value (window_setup.cpp)

    // Every batch widget and the controls list, read once.
    BatchSetup setupFromWindow() const;
    // The other way: the widgets show `setup`, through the same follow-ups
    // a user's change runs (the suffix style's frame limit, the editor
    // page). The filter is not loaded here; its document, records and preset
    // are taken as they are.
    void applySetup(const BatchSetup& setup);
    // The radio title the control file carries: the button's text without
    // its mnemonic marks ("" for none checked).
    static QString stringFromSelectedMatrix(const QButtonGroup* group);
    static QString stringFromSelectedMatrix(const QAbstractButton* button);
    // Every title a radio group offers, in its order.
    static QStringList titlesOfMatrix(const QButtonGroup* group);
    // Entries of the seed pop-up.
    static constexpr int kNewSeedEachBatch = 0;
    static constexpr int kFixedSeed = 1;
    // The seed field: typed with a fixed seed, else showing where the next
    // batch starts.
    void seedModeChanged();

    // ---- Path choosers and stored settings (choosers.cpp)

    // Each chooser opens on the window; OK ends in its ...Chosen, Cancel
    // changes nothing.
    void setRenderTool();
    void setOutputDir();
    void setImageFile();
    void setFilter();
    // The output folder chooser; `goOn` runs once a folder is chosen.
    void chooseOutputDirThen(std::function<void()> goOn);
    // Forgets the input image, in the field and in the store.
    void clearImage();
    // Writes `settings` to their file (settings_file.cpp). The first write
    // that fails in a run of kvbatch is an alert naming the file.
    void syncSettings(QSettings& settings);
    // Loads mFilterPath again, then shows the editor page for the selection.
    // Each row keeps its settings where the filter still has a control of
    // its id and type; one warning names the rows that lost theirs.
    void reloadFilter();
    // Whether any row differs from what loading the filter gave it.
    bool rowsCarrySettings() const;
    // Runs `goOn` once rows that carry settings may be replaced: with a
    // setup file after the unsaved-changes question, without one after the
    // same question, whose Save chooses a setup file to save them in.
    void askBeforeReplacingRows(std::function<void()> goOn);
    // The line under the paths that says what Start still needs, and the
    // render tool field's warning when the tool cannot run or is a setup's
    // that this user has not run before.
    void showStartHint();
    // Whether this user has run `tool` before: chosen it with the chooser
    // (it is their stored tool, or was once), or answered Run It for it.
    bool toolConfirmed(const QString& tool) const;
    bool toolConfirmed() const { return mToolPath && toolConfirmed(*mToolPath); }
    // Start's question about a setup's tool: `goOn` runs at once when the
    // window's tool is confirmed; else after Run It, or after Keep My Tool
    // has put the user's own tool back into the field. Cancel stops.
    void confirmSetupTool(std::function<void()> goOn);
    // The same question for a tool a batch kept (Render Again): true when
    // `tool` may run now, the user's own one put in where they kept theirs
    // over it before; else false, and `again` runs once the answer gives a
    // tool to run.
    bool confirmBatchTool(std::optional<QString>& tool, std::function<void()> again);
    // Opens the donation page, then says thank you where the platform can speak.
    void donate();
    // The path each chooser's OK gives. The choice is stored at once; the
    // filter is then loaded.
    void toolChosen(const QString& path);
    void outputFolderChosen(const QString& path);
    void imageChosen(const QString& path);
    void filterChosen(const QString& path);
    // Drag and drop on the window (filter_drop.cpp): one .kvxml file dropped
    // is chosen as the filter, one .kvbatch file is opened as the setup, a
    // folder holding a batch manifest (or the manifest) opens the gallery;
    // anything else is refused by the cursor. True when the event was a drag
    // event and has been answered.
    bool filterDropEvent(QEvent* event);
    // What a drop of `path` opens, also for `kvbatch PATH`; a path that is
    // none of these goes to the gallery, which says why it shows nothing.
    void openPath(const QString& path);

    // ---- The loaded filter in the window (show_filter.cpp)

    // Reads mFilterPath into mFilterDoc and, when its root is Filter, into
    // the controls list, the preset menu, name, author and the info line.
    // What the file does not supply keeps its earlier value.
    void loadFilterXML();
    // What a loaded filter puts into the window, for a load and for an
    // opened setup alike; what `loaded` lacks keeps its earlier value.
    void showFilter(LoadedFilter loaded);
    // The line under the table: the filter's name and author, or the file
    // that did not load; its tool tip holds the whole line.
    void showInfoLine(const QString& line);
    // Without a setup file the title names the loaded filter's file.
    void showFilterTitle();
    // The preset menu's action; also run once at start-up.
    void setCurrentPreset();

    // ---- Setup files (setup_menu.cpp)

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
    // A change the user made: marks the window modified when it has a setup
    // file and its setup no longer is the one that file holds.
    void noteSetupChange();
    bool hasUnsavedChanges() const { return mSetupPath && isWindowModified(); }
    // Runs `goOn` once unsaved changes are dealt with: at once when there are
    // none, else after the question, unless it was cancelled or saving failed.
    void askToSaveChanges(std::function<void()> goOn);
    // The Open Recent Setup menu from the store, most recent first.
    static constexpr int kRecentSetupCount = 8;
    QStringList recentSetups() const;
    void showRecentSetups();

    // ---- Parameter list (editing/parameter_list.cpp), through ParameterTableModel

    static constexpr int kCheckColumn = 0;
    static constexpr int kParamColumn = 1;
    static constexpr int kRandomColumn = 2;
    int numberOfRowsInTableView() const;
    QVariant objectValueForTableColumn(int column, int row) const;
    void setObjectValue(const QVariant& value, int column, int row);
    // The page's change for the row left behind is saved first; one that
    // cannot be saved keeps that row selected.
    void tableViewSelectionDidChange();
    // Space switches the current row's On box, whatever cell is current.
    bool tableKeyPressed(const QKeyEvent* event);
    // With no rows the table says how to get some.
    void showEmptyTableHint();
    // The table's selected row, or -1.
    int selectedRow() const;

    // ---- Range editors (editing/range_editors.cpp)

    // Shows the editor page that fits the selected row and loads its range;
    // the pane's title names the row.
    void showEditorForSelection();
    // Each page's Save button: the page's mode and range into the selected
    // row (saveSelectedRange).
    void saveSL();
    void saveISL();
    void saveASL();
    void saveCHK();
    void saveVAR();
    void saveSelectedRange();
    // The shown page's mode and range into `row`, restarting its running
    // value at From; false, after the beep and the reason beside the fields
    // ("From must be less than To"), when they cannot be saved.
    bool saveRangeInto(int row);
    // The page's unsaved change, if any, into the row it shows, as Save
    // Range stores it; false when it cannot be saved.
    bool saveRangeEdit();
    // The page's change no longer has a row to go to.
    void forgetRangeEdit();
    // Under a Sweep or Toggle page: the values the next batch gives the row.
    void showSweepPreview();
    // Keeps each From/To field and its slider in step while the user edits.
    void connectRangeEditors();

    // ---- Batch option fields (editing/option_fields.cpp)

    // The suffix style's frame limit, in its label and the frame count.
    void suffixStyleChanged();
    // The line under the names: the first and last image names, and the
    // count the numbering cut.
    void showImageNames();
    void controlTextDidBeginEditing(QLineEdit* field);
    void controlTextDidChange(QLineEdit* field);

    // ---- Render run (sheet/render_run.cpp)

    // The start action: the window's batch through the gate, to the sheet.
    void startBatch();
    // The gate's plan for `request`, each question it has asked of the
    // person, then the batch written and run. Start and Render Again both
    // go this way.
    void planBatchFromWindow(BatchRequest request);
    // The gate found no output folder at its path: create it, choose
    // another (then Start goes on), or stop.
    void askAboutMissingOutputFolder(BatchRequest request);
    // The output folder holds an earlier batch's files under this batch's
    // names: Replace, New Folder or Cancel, unless the answer is stored.
    void askAboutEarlierFiles(BatchRequest request, const BatchPlan& plan);
    // The plan carried out, drawing from `random`, with its alerts; nothing
    // when the batch did not start.
    std::optional<StartedBatch> startPlan(const BatchPlan& plan, RandomSource& random);
    // The written batch run on the sheet: the sheet opened, the tool started.
    void runOnSheet(StartedBatch started);
    // The rows as a batch left them (or as they were before one that never
    // ran), shown with what follows from them: the table, the sweep preview,
    // the Seed line, the modified mark.
    void takeRunningValues(std::vector<ControlRecord> records);
    void cancelBatch();
    void sheetClose();
    // The runner's end: the sheet closes, or stays with its close button.
    void batchEnded(const RunEnd& end);

    // ---- Results gallery (gallery/results_actions.cpp)

    // File > Open Results…: a folder chooser, whose OK ends in
    // resultsChosen.
    void chooseResults();
    void resultsChosen(const QString& path);
    // Batch > Show Results and the finished sheet's button: the gallery of
    // the output folder.
    void showLastResults();
    // The gallery, made on first use, showing the batch in
    // `folderOrManifest`; the alert when its manifest cannot be read.
    void showResults(const QString& folderOrManifest);
    GalleryWindow* gallery() const { return mGallery; }
    // The gallery's frame `row` taken back into the window, from the setup
    // its batch recorded beside the manifest: "Use These Values" makes the
    // frame's values the running values of the matching records, "Vary
    // Around This…" gives them a range of ± `share` of theirs around the
    // value, in Random mode. The editors then show them.
    void useFrameValues(int row);
    void varyAroundFrame(int row, double share);
    // "Keep as Preset…": the save chooser, proposing "<filter>-kept.kvxml"
    // beside the batch's filter, then keepFrameAsPreset.
    void chooseKeptPresetFile(int row, const QString& presetName);
    // Writes `path`: the batch's filter with one more preset, `presetName`,
    // holding the frame's values. A file it replaces is first copied to
    // "<path>.bak". False, after the alert, when it could not.
    bool keepFrameAsPreset(int row, const QString& presetName, const QString& path);
    // "Render Again…": the frame rendered anew in its batch's folder, at
    // `width` × `height` (empty: the batch's), on the progress sheet; the
    // gallery shows the new image once the run ends.
    void renderFrameAgain(int row, const QString& width, const QString& height);

    // ---- Help menu (help_menu.cpp)

    // Help > About kvbatch: version, Qt version, licence.
    void showAbout();
    // Help > kvbatch Manual: the README as installed.
    void openManual();
    // The page Donate opens; empty, and Donate hidden, unless the build
    // sets a real address (help_menu.h).
    QUrl mDonationUrl;

    // ---- Widgets

    Ui::MainWindow ui;
    ProgressSheet* mSheet = nullptr;
    NumberFormatter* mFramesFormatter = nullptr;
    // The parameter table's model; reloadData() makes ui.mList ask again.
    ParameterTableModel* mTableModel = nullptr;
    // The empty table's words; the render tool field's warning; the note
    // below a field that refused a key.
    QLabel* mEmptyTableHint = nullptr;
    QAction* mToolWarning = nullptr;
    FieldHint* mFieldHint = nullptr;

    // ---- Model state

    std::optional<QString> mToolPath;
    std::optional<QString> mOutputPath;
    std::optional<QString> mImagePath;
    std::optional<QString> mFilterPath;
    QString mFrameMaxFormat;
    QString mOldEditString;
    int32_t mFrameMaxValue = 0;
    std::vector<ControlRecord> mControlsArray;
    // The rows as the filter's load gave them, to tell a row's settings
    // from its defaults.
    std::vector<ControlRecord> mLoadedControls;
    // Sweeps onto To in every new setup; an opened setup brings its own.
    SweepRule mSweepRule = SweepRule::LandsOnTo;
    // The row the editor page shows (-1 none), and whether the user changed
    // the page since it was shown or saved.
    int mRangeRow = -1;
    bool mRangeEdited = false;
    // The count the suffix style cut the frames from, until the user types.
    std::optional<int32_t> mFramesCutFrom;
    // The Control column's share of the table's width.
    double mControlColumnShare = 0.4;
    int32_t mPresetCount = 0;
    std::shared_ptr<const pugi::xml_document> mFilterDoc;
    // Of a large filter still being worked out while the window shows it.
    ContentHash mFilterHash;
    std::optional<QString> mAuthor;
    std::optional<QString> mFilterName;

    // The setup file the window shows (none: the window has none), and the
    // setup that file holds, to tell a real change from a no-op.
    std::optional<QString> mSetupPath;
    BatchSetup mSavedSetup;

    // The process's one random generator, counting its draws.
    RandomSource mRandom;
    // The last batch started, as it stood before its first frame.
    BatchSetup mLastBatch;
    // The batch the sheet's run renders: what it wrote, its folder's lock,
    // its frames (how far a run that did not succeed got is counted from
    // their images).
    StartedBatch mRun;
    RenderRunner mRunner;
    // The results gallery, a window of its own; none until first shown.
    GalleryWindow* mGallery = nullptr;

protected:
    // Closing the main window ends the application, after the question
    // about unsaved changes, or without a setup file about rows that carry
    // settings (askBeforeReplacingRows); Cancel keeps it open.
    void closeEvent(QCloseEvent* event) override;

private:
    void connectActions();
    // The gallery's menu items (gallery/results_actions.cpp).
    void connectResults();
    // The option fields whose edits are checked key by key.
    QList<QLineEdit*> filteredFields() const;
    // Focus-in on an option field begins an edit; drags are answered.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Setup files (setup_menu.cpp): the setup actions and the user-change
    // signals of every batch widget.
    void connectSetupFiles();
    // Reads `path` and, when it passes, puts it into the window.
    void loadSetup(const QString& path);
    // The window now shows `path`, holding `saved`: title, mark, recent list.
    void takeSetupFile(const QString& path, const BatchSetup& saved);
    void rememberRecentSetup(const QString& path);
    void forgetRecentSetup(const QString& path);

    Desktop& mDesktop;
    // A failed settings write has been reported.
    bool mSettingsWriteFailed = false;
    // fitTableColumns is setting the widths, not the user.
    bool mFittingColumns = false;
    // The panes have their sizes, from the store or placePanes.
    bool mPanesPlaced = false;
    // The question was answered with go on: the next close goes through.
    bool mCloseAnswered = false;
    // The answers about setups' tools given while the window is open, by
    // tool path: Run It (also kept in the store) or Keep My Tool.
    QHash<QString, SetupToolAnswer> mToolAnswers;
};
