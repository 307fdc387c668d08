/*
 * Translates Qt's model calls into questions to the table and keeps no cell values of its own.
 * Reads go through the table's objectValue(), while edits go to the bound controller's object or
 * to the data source. After a change of content the table calls either reset() or rowsChanged(),
 * depending on whether the row count is still the one recorded at the last reset.
 */
#include "TableModel.h"

#include "ArrayController.h"
#include "TableView.h"

TableModel::TableModel(TableView* table)
    : QAbstractTableModel(table)
    , table_(table)
{
}

int TableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children in a flat table, hence 0.
    const auto hold = table_->holdContentChanges();
    return parent.isValid() ? 0 : int(table_->numberOfRows());
}

int TableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(table_->tableColumns().size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const auto hold = table_->holdContentChanges();
    const TableColumn& column = table_->tableColumns().at(index.column());
    if (column.checkBox) {
        // A check box column answers for the check state alone, so it shows no text beside the
        // box.
        if (role != Qt::CheckStateRole)
            return {};
        return table_->objectValue(index.row(), index.column()).toBool() ? Qt::Checked : Qt::Unchecked;
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return table_->objectValue(index.row(), index.column());
    case Qt::FontRole:
        if (TableViewDelegate* delegate = table_->tableDelegate())
            if (const std::optional<QFont> font = delegate->fontForTableColumn(table_, column, index.row()))
                return *font;
        return {};
    default:
        return {};
    }
}

bool TableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    const TableColumn& column = table_->tableColumns().at(index.column());
    // Each column accepts one role: the check state for a check box, the edited value for the
    // rest.
    if (role != (column.checkBox ? Qt::CheckStateRole : Qt::EditRole))
        return false;
    const QVariant stored = column.checkBox ? QVariant(value.toInt() == Qt::Checked) : value;
    ArrayController* controller = table_->contentController();
    // Chooses the destination as objectValue() chooses its source: the bound object when the
    // column has a value key, otherwise the data source.
    if (controller && !column.valueKey.isEmpty()) {
        ManagedObject* object = nullptr;
        {
            // The object of the row the user edited.
            const auto hold = table_->holdContentChanges();
            object = controller->arrangedObjects().value(index.row());
        }
        // The row may have no object any more; the edit is then refused. The hold has ended by
        // now, so it does not cover the write below.
        if (!object)
            return false;
        object->setValueForKey(stored, column.valueKey);
    } else if (table_->dataSource()) {
        table_->storeEditedValue(stored, index.column(), index.row());
    } else {
        return false;
    }
    // For a data source column the value may still be waiting in the table until the editor
    // closes.
    emit dataChanged(index, index);
    return true;
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section >= table_->tableColumns().size())
        return {};
    return table_->tableColumns().at(section).title;
}

Qt::ItemFlags TableModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the area outside the cells, which must take drops so that rows
    // can be dropped below the last one.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled;
    const TableColumn& column = table_->tableColumns().at(index.column());
    if (column.editable)
        flags |= column.checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    // Dragging needs a data source, since it writes the dragged rows to the pasteboard.
    if (table_->dataSource())
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

void TableModel::reset()
{
    beginResetModel();
    endResetModel();
    // Recorded after the reset, because reloadData() compares the current count with it to choose
    // between reset() and rowsChanged().
    rowsAtLastReset_ = rowCount();
}

void TableModel::rowsChanged()
{
    // The view lays the rows out again and draws every cell anew; what it keeps by persistent index (the
    // selection, the current cell, the pressed cell of a click under way) stays where it is.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
    const int rows = rowCount();
    const int columns = columnCount();
    // Without rows or columns there is no valid corner index to report.
    if (rows > 0 && columns > 0)
        emit dataChanged(index(0, 0), index(rows - 1, columns - 1));
}
