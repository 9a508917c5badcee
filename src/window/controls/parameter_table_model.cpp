#include "window/controls/parameter_table_model.h"

#include "window/controls/controls_panel.h"

#include <QItemSelectionModel>

ParameterTableModel::ParameterTableModel(ControlsPanel& panel)
    : QAbstractTableModel(&panel)
    , mPanel(panel)
{
}

void ParameterTableModel::reloadData()
{
    const int rows = mPanel.numberOfRowsInTableView();
    if (rows > mRows) {
        beginInsertRows({}, mRows, rows - 1);
        mRows = rows;
        endInsertRows();
    } else if (rows < mRows) {
        // A selection on a row that goes away is cleared, not handed to a
        // neighbour as a single-selection view would: the editor must not
        // open another record that the user never picked.
        if (QItemSelectionModel* selection = mSelection) {
            const QModelIndexList cells = selection->selectedIndexes();
            if (!cells.isEmpty() && cells.first().row() >= rows)
                selection->clear();
            else if (selection->currentIndex().row() >= rows)
                selection->setCurrentIndex(cells.isEmpty() ? QModelIndex() : cells.first(),
                                           QItemSelectionModel::NoUpdate);
        }
        beginRemoveRows({}, rows, mRows - 1);
        mRows = rows;
        endRemoveRows();
    }
    if (mRows > 0)
        emit dataChanged(index(0, 0), index(mRows - 1, columnCount() - 1));
}

int ParameterTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : mRows;
}

int ParameterTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant ParameterTableModel::data(const QModelIndex& index, int role) const
{
    // The view asks for many roles per cell; the labels are made only for
    // the ones shown.
    if (!index.isValid())
        return {};
    if (index.column() == ControlsPanel::kCheckColumn) {
        if (role != Qt::CheckStateRole)
            return {};
        return mPanel.objectValueForTableColumn(index.column(), index.row()).toInt() != 0 ? Qt::Checked : Qt::Unchecked;
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    return mPanel.objectValueForTableColumn(index.column(), index.row());
}

bool ParameterTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != ControlsPanel::kCheckColumn || role != Qt::CheckStateRole)
        return false;
    // The check box's new state as a number: 1 on, 0 off.
    const int state = value.value<Qt::CheckState>() == Qt::Checked ? 1 : 0;
    mPanel.setObjectValue(state, index.column(), index.row());
    return true;
}

Qt::ItemFlags ParameterTableModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.column() == ControlsPanel::kCheckColumn)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant ParameterTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ControlsPanel::kCheckColumn: return tr("On");
    case ControlsPanel::kParamColumn: return tr("Control");
    case ControlsPanel::kRandomColumn: return tr("Mode and range");
    }
    return {};
}
