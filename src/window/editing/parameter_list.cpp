#include "window/batch_controller.h"

#include "core/filter/record_labels.h"
#include "window/editing/parameter_table_model.h"

#include <QItemSelectionModel>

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
    case mCheckColumn: return record.active;
    case mParamColumn: return typeLabel(record);
    case mRandomColumn:
        if (const auto label = modeLabel(record))
            return *label;
        return {};
    }
    return {};
}

void BatchController::setObjectValue(const QVariant& value, int column, int row)
{
    if (column != mCheckColumn || row < 0 || row >= numberOfRowsInTableView())
        return;
    mControlsArray[size_t(row)].active = value.toInt();
    mTableModel->reloadData();
    showEditorForSelection();
    noteSetupChange();
}

void BatchController::tableViewSelectionDidChange()
{
    showEditorForSelection();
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
