#include "window/controls/parameter_table_model.h"

#include "window/controls/controls_panel.h"

#include <QItemSelectionModel>

namespace {

// "[Sweep] 0.2 -> 0.8" as it is said: "Sweep 0.2 to 0.8".
QString spokenMode(QString label)
{
    return label.remove(u'[').remove(u']').replace(QStringLiteral(" -> "), QStringLiteral(" to "));
}

}  // namespace

QString ParameterTableModel::spokenRow(int row, bool on) const
{
    // "[Slider] Amplitude" as its name alone, then whether it is on and how it varies.
    const QString label = mPanel.objectValueForTableColumn(ControlsPanel::kParamColumn, row).toString();
    QStringList parts{label.section(QStringLiteral("] "), 1, -1), on ? QStringLiteral("on") : QStringLiteral("off")};
    if (const QString mode = mPanel.objectValueForTableColumn(ControlsPanel::kRandomColumn, row).toString();
        on && !mode.isEmpty())
        parts << spokenMode(mode);
    return parts.join(QStringLiteral(", "));
}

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
    const bool on = mPanel.objectValueForTableColumn(ControlsPanel::kCheckColumn, index.row()).toInt() != 0;
    if (role == Qt::AccessibleTextRole)
        return index.column() == ControlsPanel::kRandomColumn
                   ? spokenMode(mPanel.objectValueForTableColumn(index.column(), index.row()).toString())
                   : spokenRow(index.row(), on);
    if (index.column() == ControlsPanel::kCheckColumn)
        return role == Qt::CheckStateRole ? QVariant(on ? Qt::Checked : Qt::Unchecked) : QVariant();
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
    // Checkable, so that a screen reader says "not checked" of an off row
    // rather than nothing.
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
