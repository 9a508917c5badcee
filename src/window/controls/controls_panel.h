#pragma once
// The rows of the filter and their ranges: the parameter table with its On
// boxes, the preset pop-up and the line that names the filter, and beside
// them the range editor page of the selected row with the preview of what a
// sweep gives the next batch. The rows themselves are the FilterSession's;
// the panel keeps which row its page shows and whether the user changed it.

#include "core/batch/batch_setup.h"

#include <QSplitter>
#include <QVariant>
#include <map>
#include <memory>

class Desktop;
class EditorPage;
class FilterSession;
class ParameterTableModel;
class QKeyEvent;
class QLabel;
class QSettings;
class SetupDocument;
namespace Ui {
class ControlsPanel;
}

class ControlsPanel : public QSplitter {
    Q_OBJECT
public:
    explicit ControlsPanel(QWidget* parent = nullptr);
    ~ControlsPanel() override;
    // What the panel works with; called once, before anything else.
    void attach(Desktop& desktop, FilterSession& filter, SetupDocument& setup);

    // The panel's share of a batch (the preset), and the other way: the
    // rows as the FilterSession now holds them.
    void readInto(BatchSetup& setup) const;
    void show(const BatchSetup& setup);

    // ---- The parameter table, through ParameterTableModel

    static constexpr int kCheckColumn = 0;
    static constexpr int kParamColumn = 1;
    static constexpr int kRandomColumn = 2;
    int numberOfRowsInTableView() const;
    QVariant objectValueForTableColumn(int column, int row) const;
    void setObjectValue(const QVariant& value, int column, int row);
    // The table asks again for every row (ParameterTableModel::reloadData),
    // and says the rows changed.
    void reloadTable();
    // The page's change for the row left behind is saved first; one that
    // cannot be saved keeps that row selected.
    void tableViewSelectionDidChange();
    // The table's selected row, or -1.
    int selectedRow() const;
    // The Control column's share of the table's width, kept as the table
    // grows and shrinks; the user's resizing of the column sets it. Stored
    // with the window's frame, and put back from the store.
    void fitTableColumns();
    // The panel's height with the table showing `rows` rows.
    int heightShowingRows(int rows) const;
    void storeColumnWidths(QSettings& settings) const;
    void restoreColumnWidths(const QSettings& settings);
    // Use These Values: each of `rows` says in its Control cell the value it
    // took from frame `frameNumber` ("[Slider] Glow = 0.5 (frame 3)"), for
    // as long as the row stays as it took it: a saved range, a batch that
    // moves its running value on or an undo take the words away. The words
    // show at the table's next reload.
    void markTakenValues(const std::vector<size_t>& rows, int32_t frameNumber);

    // ---- The range editor pages

    // Shows the editor page that fits the selected row and loads its range;
    // the pane's title names the row.
    void showEditorForSelection();
    // The Save button of every page: the page's mode and range into the
    // selected row.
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
    // Under a Sweep or Toggle page: the values the next batch gives the row,
    // for the frame count the options hold.
    void showSweepPreview();
    void setFrameCount(int32_t frames);

    // ---- The filter's rows and presets

    // Loads the filter again, then shows the editor page for the selection.
    // Each row keeps its settings where the filter still has a control of
    // its id and type; one warning names the rows that lost theirs.
    void reloadFilter();
    // The preset menu's action; also run once at start-up.
    void setCurrentPreset();

signals:
    // A row was switched, saved or replaced: what follows from all rows
    // (the frames a grid needs) is worked out again.
    void rowsChanged();
    // The user chose a mode on the range page, not saved yet.
    void modeChosen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The page for `controlType`, or none.
    EditorPage* pageFor(int32_t controlType) const;
    // The user changed the page: it has something to save, an earlier
    // message no longer holds, and the preview follows.
    void noteRangeEdit();
    void showRangeMessage(const QString& message);
    // Space switches the current row's On box, whatever cell is current.
    bool tableKeyPressed(const QKeyEvent* event);
    // With no rows the table says how to get some.
    void showEmptyTableHint();
    // The line under the table: the filter's name and author, or the file
    // that did not load; its tool tip holds the whole line.
    void showInfoLine(const QString& line);

    // The rows' records as Use These Values left them, and what their
    // labels add while they stay so; by row.
    struct TakenValue {
        ControlRecord record;
        QString words;
    };
    std::map<size_t, TakenValue> mTakenValues;

    std::unique_ptr<Ui::ControlsPanel> ui;
    Desktop* mDesktop = nullptr;
    FilterSession* mFilter = nullptr;
    SetupDocument* mSetup = nullptr;
    // The parameter table's model; reloadData() makes the table ask again.
    ParameterTableModel* mTableModel = nullptr;
    // The empty table's words.
    QLabel* mEmptyTableHint = nullptr;
    // The row the editor page shows (-1 none), and whether the user changed
    // the page since it was shown or saved.
    int mRangeRow = -1;
    bool mRangeEdited = false;
    int32_t mFrameCount = 0;
    // The Control column's share of the table's width; fitTableColumns is
    // setting the widths, not the user.
    double mControlColumnShare = 0.4;
    bool mFittingColumns = false;
};
