#pragma once
// The one controller of kvbatch. It holds every outlet of the main window and
// of the progress sheet, all model state, and carries every operation as one
// of its methods. The methods are defined in the folder of their subsystem:
//
//   app/      start-up, the shared alert, the path choosers, stored settings
//   filter/   loading the filter file into the controls list
//   editing/  parameter table, range editors, batch option fields
//   batch/    run files, the control file, frame tasks and output names
//   run/      launching the render tool, following it, ending and logging
//
// The outlets come from the two layouts (main_window.ui, progress_sheet.ui):
// every widget is a member under its object name (mToolPathField, mList,
// mSheet's mAbortButton, ...). Everything runs on the main thread.

#include "filter/control_record.h"
#include "run/progress_line.h"
#include "ui_main_window.h"
#include "ui_progress_sheet.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <vector>

class Desktop;
class NumberFormatter;
class ParameterTableModel;
class PreparedRunFile;
class QButtonGroup;
class QCheckBox;
class QDialog;
class QLineEdit;
class QMainWindow;

class BatchController : public QObject, public Ui::MainWindow, public Ui::ProgressSheet {
    Q_OBJECT
public:
    // ---- Application shell: controller and start-up (app/batch_controller.cpp)

    // init: every path none, the random generator seeded from the clock.
    explicit BatchController(Desktop& desktop, QObject* parent = nullptr);
    ~BatchController() override;

    // Builds the main window and the progress sheet from their layouts,
    // connects the actions, then runs awakeFromNib.
    void loadWindow();
    // The start-up sequence: restore the stored paths, load the stored
    // filter, set the frame limit, show the editor page.
    void awakeFromNib();
    // Title and message in a critical alert with one "OK" button, after one
    // beep; returns at once.
    void showApplicationErrorAlert(const QString& title, const QString& message);
    // Closing the main window ends the application.
    void windowWillClose(QObject* window);

    Desktop& desktop() const { return mDesktop; }

    // ---- Path choosers and stored settings (app/choosers.cpp)

    // Each chooser opens on mWindow and completes in its ...PanelDidEnd.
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
    // Drag and drop on mWindow (app/filter_drop.cpp): one .kvxml file dropped
    // is chosen as the filter; anything else is refused by the cursor. True
    // when the event was a drag event and has been answered.
    bool filterDropEvent(QEvent* event);

    // ---- Filter file loader (filter/filter_loader.cpp)

    // Reads mFilterPath into mFilterDoc and, when its root is Filter, into
    // the controls list, the preset menu, name, author and the info line.
    // What the file does not supply keeps its earlier value.
    void loadFilterXML();
    // A new controls list; the table reloads and the editor page follows.
    void processComponentsNode(pugi::xml_node components);
    void processPresetsNode(pugi::xml_node presets);
    void processInformationNode(pugi::xml_node information);
    // The preset menu's action; also run once at start-up.
    void setCurrentPreset();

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
    void listClick();
    void saveSL();
    void saveISL();
    void saveASL();
    void saveCHK();
    void saveVAR();
    // Keeps each From/To field and its slider in step while the user edits.
    void connectRangeEditors();

    // ---- Batch option fields (editing/option_fields.cpp)

    void FileSuffixSet();
    void controlTextDidBeginEditing(QLineEdit* field);
    void controlTextDidChange(QLineEdit* field);

    // ---- Run file writer (batch/run_file.cpp)

    // Builds frame `index`: its values, its run file, and its Task appended
    // to `tasks`. False, after one alert, when the frame failed; `tasks` then
    // holds no Task of it.
    bool createTaskSettingForIndex(int32_t index, pugi::xml_node tasks);
    // The same from the loaded filter made ready once for the whole batch
    // (batch/run_file.h), so a frame costs little more than its write.
    bool createTaskSettingForIndex(int32_t index, pugi::xml_node tasks, PreparedRunFile& runFile);
    // The loaded filter made ready for run files of the preset selected now.
    PreparedRunFile prepareRunFile() const;

    // ---- Control file writer (batch/control_file.cpp)

    // Writes every run file and the control file for mLastFrame frames, then
    // the manifest when mOS_Manifest is on. Stops at the first frame that
    // fails (after its one alert) and returns false.
    bool createBatchFiles();
    // Each appends its element to the given parent and returns it.
    pugi::xml_node createGlobalSettings(pugi::xml_node tasks);
    pugi::xml_node createRenderOptions(pugi::xml_node globalSettings);
    pugi::xml_node createBitmapFormatOptions(pugi::xml_node globalSettings);
    // "true", "false", or "unknown" for the mixed state.
    static QString stringFromCheckbox(const QCheckBox* box);
    // The checked button's text without its mnemonic marks.
    static QString stringFromSelectedMatrix(const QButtonGroup* group);

    // ---- Frame task and output naming (batch/frame_task.cpp)

    // From mFileTypePopup and mFileNameSuffixPopup (batch/frame_task.h).
    QString getSelectedFormatText() const;
    QString getSelectedFileExtension() const;
    QString getFileSuffixForIndex(int32_t index) const;
    // Prefix, frame suffix and extension: the output image's file name.
    QString getImageNameForIndex(int32_t index) const;

    // ---- Render run (run/render_run.cpp)

    void lauchBatchRenderer();
    void cancelBatch();
    void sheetClose();
    void launchRenderTask();
    void pipePoll();
    // The tool's end: its exit code, or the signal number when it was killed.
    void checkRenderTaskStatus(int exitCode, QProcess::ExitStatus exitStatus);
    void showLastMessageLine();
    void writeLogFile();
    // A tool that cannot be started: one alert naming it, the cleanup of any
    // end, the sheet closed.
    void renderTaskFailedToStart();

    // An aborted tool that has not ended this long after the request is killed.
    static constexpr int kAbortGraceMs = 3000;
    QTimer mKillTimer;
    // Decodes the tool's output across chunks: a character split between two
    // reads is kept until its last byte arrives.
    QStringDecoder mOutputDecoder;
    ProgressLineFinder mProgressLine;
    // Keeps Escape and the window manager from closing mSheet mid-run; owned
    // by mSheet, made at the first start.
    QObject* mSheetGuard = nullptr;
    // Reused for every chunk, so that following a long run allocates nothing
    // per chunk beyond the run log's own growth.
    QByteArray mReadBuffer;
    QString mLogChunk;
    // The sheet shows a new progress line at once, then at most once per
    // interval: repainting it for every chunk would cost more than reading.
    static constexpr int kProgressIntervalMs = 40;
    QElapsedTimer mLineShown;
    // A line waiting for the interval to pass; its showing is on its way.
    std::optional<QString> mPendingLine;
    void showProgressLine(const QString& line);
    void showPendingLine();
    // What every end of the run does first: the last line shown, the bar
    // stopped, the batch's files removed.
    void endRun();

    // ---- Window outlets not in the layouts

    QMainWindow* mWindow = nullptr;
    QDialog* mSheet = nullptr;
    NumberFormatter* mFramesFormatter = nullptr;
    // The parameter table's model; reloadData() makes mList ask again.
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
    std::unique_ptr<pugi::xml_document> mFilterDoc;
    pugi::xml_node mRootNode;
    pugi::xml_node mPresetsParentNode;
    std::optional<QString> mAuthor;
    std::optional<QString> mFilterName;
    int32_t mLastFrame = 0;
    QStringList mFilesToRemove;
    // The render tool. QProcess is also the merged output pipe and its
    // reading end.
    std::unique_ptr<QProcess> mTask;
    QString mControlFilepath;
    QString mLogMessages;

private:
    void connectActions();
    // Focus-in on an option field begins an edit; closing mWindow ends the
    // application.
    bool eventFilter(QObject* watched, QEvent* event) override;

    Desktop& mDesktop;
};
