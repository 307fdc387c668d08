#pragma once
// How a TableView's cells are edited in place: the editor is drawn in the application's own colours (not
// the table's, whose text colour is chosen for its row drawing and may match an editor's background), and
// the table is told the edited text once the value is stored, as the end of in-place editing.
#include <QStyledItemDelegate>

class TableView;

class TableCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TableCellDelegate(TableView* table);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // Gives an editor made by a subclass the application's colours.
    static void prepareEditor(QWidget* editor);

protected:
    TableView* table() const { return table_; }

private:
    TableView* table_;
};
