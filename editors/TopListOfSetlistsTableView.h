#pragma once
// The list of setlists. It is its own delegate for the cell font, "Dosis-Medium" at 10 points. Rows are
// grey bands with pills; the selected pill is a little more opaque while the table has the focus.
#include "platform/ui/TableView.h"

class TopListOfSetlistsTableView : public TableView, public TableViewDelegate {
    Q_OBJECT
public:
    explicit TopListOfSetlistsTableView(QWidget* parent = nullptr);

    // Once the main interface has built the table: registers the drop types.
    void awakeFromNib();
    // The font of the column's data cell, whatever the row; none without a column (a cell spanning
    // the whole row), so the rows are drawn column by column.
    std::optional<QFont> dataCellForTableColumn(TableView* table, const TableColumn* column, long row);
    std::optional<QFont> fontForTableColumn(TableView* table, const TableColumn& column, long row) override;
    void drawRow(QPainter& painter, long row, const QRect& clipRect) override;
    using TableView::scrollRowToVisible;
    void scrollRowToVisible(long row, bool animate);
    // An edit that ends with no text asks the controller to name the unnamed setlists.
    void textDidEndEditing(const QString& text) override;
};
