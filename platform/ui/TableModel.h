#pragma once
// The Qt item model behind a TableView: rows from the table's bound controller or its data source,
// columns from its table columns.
#include <QAbstractTableModel>

class TableView;

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TableModel(TableView* table);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void reset();
    // How many rows there were when the view last took them all again.
    int rowsAtLastReset() const { return rowsAtLastReset_; }
    // The rows stay the same in number; their values and how they look may have changed.
    void rowsChanged();

private:
    TableView* table_;
    int rowsAtLastReset_ = 0;
};
