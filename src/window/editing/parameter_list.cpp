#include "window/batch_controller.h"

#include "core/filter/record_labels.h"
#include "window/editing/parameter_table_model.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>

int BatchController::numberOfRowsInTableView() const
{
    return int(mControlsArray.size());
}

QVariant BatchController::objectValueForTableColumn(int column, int row) const
{
    if (row < 0 || row >= numberOfRowsInTableView())
        return {};
    const ControlRecord& record = mControlsArray[size_t(row)];
    switch (column) {
    case kCheckColumn: return record.active;
    case kParamColumn: return typeLabel(record);
    case kRandomColumn:
        if (const auto label = modeLabel(record))
            return *label;
        return {};
    }
    return {};
}

void BatchController::setObjectValue(const QVariant& value, int column, int row)
{
    if (column != kCheckColumn || row < 0 || row >= numberOfRowsInTableView())
        return;
    // A row switched off keeps what its page was given.
    if (row == mRangeRow)
        saveRangeEdit();
    mControlsArray[size_t(row)].active = value.toInt();
    mTableModel->reloadData();
    // Ticking a row selects it, so the Range pane shows the row just
    // switched on, not the one selected before.
    if (row != selectedRow() && ui.mList->selectionModel())
        ui.mList->selectRow(row);
    if (row == selectedRow())
        showEditorForSelection();
    noteSetupChange();
}

void BatchController::tableViewSelectionDidChange()
{
    // Put back on the row whose change could not be saved: its page and
    // the reason stay as they are.
    if (mRangeRow >= 0 && selectedRow() == mRangeRow)
        return;
    if (!saveRangeEdit()) {
        ui.mList->selectRow(mRangeRow);
        return;
    }
    showEditorForSelection();
}

bool BatchController::tableKeyPressed(const QKeyEvent* event)
{
    // Space is the On box's key whichever cell of the row is current.
    if (event->key() != Qt::Key_Space || event->modifiers() != Qt::NoModifier)
        return false;
    const int row = ui.mList->currentIndex().row();
    if (row < 0 || row >= numberOfRowsInTableView())
        return false;
    setObjectValue(mControlsArray[size_t(row)].isActive() ? 0 : 1, kCheckColumn, row);
    return true;
}

int BatchController::selectedRow() const
{
    if (!ui.mList || !ui.mList->selectionModel())
        return -1;
    // Any selected cell names its row: the table selects whole rows, but a
    // selection made in code may name a single cell.
    const QModelIndexList cells = ui.mList->selectionModel()->selectedIndexes();
    if (cells.isEmpty() || cells.first().row() >= numberOfRowsInTableView())
        return -1;
    return cells.first().row();
}

void BatchController::showEmptyTableHint()
{
    mEmptyTableHint->setVisible(numberOfRowsInTableView() == 0);
}
