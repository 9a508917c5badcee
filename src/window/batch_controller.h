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
//   filter_loader.cpp     a loaded filter put into the window
//   editing/              parameter table, range editors, batch option fields
//   sheet/                starting the batch, the progress sheet, the end
//
// What a batch is and how it becomes files and a render run lives in
// core/; this class turns its results into alerts, beeps and sheet texts.
// Everything runs on the main thread.

#include "core/batch/batch_setup.h"
#include "core/batch/random_source.h"
#include "core/filter/control_record.h"
#include "core/filter/filter_loader.h"
#include "core/problem.h"
#include "core/run/render_runner.h"
#include "ui_main_window.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Desktop;
class NumberFormatter;
class ParameterTableModel;
class ProgressSheet;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QCloseEvent;
class QLineEdit;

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
    // editor page, the recent setups.
    void restoreSession();
    // Title and message in a critical alert with one "OK" button, after one
    // beep; returns at once.
    void showApplicationErrorAlert(const QString& title, const QString& message);
    void showProblem(const Problem& problem) { showApplicationErrorAlert(problem.title, problem.message); }
    // Closing the main window ends the application.
    void windowWillClose(QObject* window);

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

    // Each chooser opens on the window and completes in its ...PanelDidEnd.
    void setRenderTool();
    void setOutputDir();
    void setImageFile();
    void setFilter();
    // Forgets the input image, in the field and in the store.
    void clearImage();
    // Loads mFilterPath again, then shows the editor page for the selection.
    void reloadFilter();
    // Opens the donation page, then says thank you where the platform can speak.
    void donate();
    // Completion of each chooser: the chosen paths and 1 for OK. The choice
    // is stored at once; the filter is then loaded.
    void openToolPanelDidEnd(const QStringList& filenames, int returnCode);
    void openOutputPanelDidEnd(const QStringList& filenames, int returnCode);
    void openImagePanelDidEnd(const QStringList& filenames, int returnCode);
    void openFilterPanelDidEnd(const QStringList& filenames, int returnCode);
    // Drag and drop on the window (filter_drop.cpp): one .kvxml file dropped
    // is chosen as the filter, one .kvbatch file is opened as the setup;
    // anything else is refused by the cursor. True when the event was a drag
    // event and has been answered.
    bool filterDropEvent(QEvent* event);

    // ---- Filter file loader (filter_loader.cpp)

    // Reads mFilterPath into mFilterDoc and, when its root is Filter, into
    // the controls list, the preset menu, name, author and the info line.
    // What the file does not supply keeps its earlier value.
    void loadFilterXML();
    // What a loaded filter puts into the window, for a load and for an
    // opened setup alike; what `loaded` lacks keeps its earlier value.
    void showFilter(LoadedFilter loaded);
    // The preset menu's action; also run once at start-up.
    void setCurrentPreset();

    // ---- Setup files (setup_menu.cpp)

    // The Open Setup… action: the chooser, completing in openSetupPanelDidEnd.
    void chooseSetup();
    void openSetupPanelDidEnd(const QStringList& filenames, int returnCode);
    // Asks about unsaved changes first, then opens `path`: a setup that is
    // refused leaves the window as it was.
    void openSetup(const QString& path);
    // Save Setup writes the window's setup file; without one it is Save As.
    void saveSetup();
    // The save chooser, completing in saveSetupPanelDidEnd, which adds the
    // .kvbatch extension a typed name lacks.
    void saveSetupAs();
    void saveSetupPanelDidEnd(const QString& filename, int returnCode);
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

    static constexpr int mCheckColumn = 0;
    static constexpr int mParamColumn = 1;
    static constexpr int mRandomColumn = 2;
    int numberOfRowsInTableView() const;
    QVariant objectValueForTableColumn(int column, int row) const;
    void setObjectValue(const QVariant& value, int column, int row);
    void tableViewSelectionDidChange();
    // The table's selected row, or -1.
    int selectedRow() const;

    // ---- Range editors (editing/range_editors.cpp)

    // Shows the editor page that fits the selected row and loads its range.
    void showEditorForSelection();
    void saveSL();
    void saveISL();
    void saveASL();
    void saveCHK();
    void saveVAR();
    // Keeps each From/To field and its slider in step while the user edits.
    void connectRangeEditors();

    // ---- Batch option fields (editing/option_fields.cpp)

    // The suffix style's frame limit, in its label and the frame count.
    void suffixStyleChanged();
    void controlTextDidBeginEditing(QLineEdit* field);
    void controlTextDidChange(QLineEdit* field);

    // ---- Render run (sheet/render_run.cpp)

    // The start action: the checks, the files, the sheet, the tool.
    void startBatch();
    void cancelBatch();
    void sheetClose();
    // The runner's end: the sheet closes, or stays with its close button.
    void batchEnded(const RunEnd& end);

    // ---- Widgets

    Ui::MainWindow ui;
    ProgressSheet* mSheet = nullptr;
    NumberFormatter* mFramesFormatter = nullptr;
    // The parameter table's model; reloadData() makes ui.mList ask again.
    ParameterTableModel* mTableModel = nullptr;

    // ---- Model state

    std::optional<QString> mToolPath;
    std::optional<QString> mOutputPath;
    std::optional<QString> mImagePath;
    std::optional<QString> mFilterPath;
    QString mFrameMaxFormat;
    QString mOldEditString;
    int32_t mFrameMaxValue = 0;
    std::vector<ControlRecord> mControlsArray;
    int32_t mPresetCount = 0;
    std::shared_ptr<const pugi::xml_document> mFilterDoc;
    QString mFilterHash;
    std::optional<QString> mAuthor;
    std::optional<QString> mFilterName;

    // The setup file the window shows (none: the window has none), and the
    // setup that file holds, to tell a real change from a no-op.
    std::optional<QString> mSetupPath;
    BatchSetup mSavedSetup;

    // The process's one random generator, counting its draws.
    RandomSource mRandom;
    // The last batch started, as it stood before its first frame, and what
    // it wrote: the run files by frame, then the control file.
    BatchSetup mLastBatch;
    QStringList mFilesToRemove;
    RenderRunner mRunner;

protected:
    // Closing the main window ends the application, after the question
    // about unsaved changes; Cancel keeps it open.
    void closeEvent(QCloseEvent* event) override;

private:
    void connectActions();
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
    // The question was answered with go on: the next close goes through.
    bool mCloseAnswered = false;
};
