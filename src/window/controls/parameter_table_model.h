#pragma once
// The parameter table's model. It keeps no rows of its own: every question
// goes to the controls panel, which shows the FilterSession's rows.

#include <QAbstractTableModel>

class ControlsPanel;
class QItemSelectionModel;

class ParameterTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ParameterTableModel(ControlsPanel& panel);

    // The table asks again for every cell. Rows that appeared or went away
    // are inserted or removed at the end, so a selection that still names an
    // existing row is kept and one beyond the new row count is cleared.
    void reloadData();
    // The table's selection, which reloadData keeps to existing rows.
    void setSelection(QItemSelectionModel* selection) { mSelection = selection; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    // What a screen reader says of a row: "Amplitude, on, Sweep 0.2 to 0.8".
    QString spokenRow(int row, bool on) const;

    ControlsPanel& mPanel;
    QItemSelectionModel* mSelection = nullptr;
    int mRows = 0;
};
