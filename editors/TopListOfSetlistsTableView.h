#pragma once
// The list of setlists. It is its own delegate for the cell font, "Dosis-Medium" at 10 points.
#include "platform/ui/TableView.h"

class TopListOfSetlistsTableView : public TableView, public TableViewDelegate {
    Q_OBJECT
public:
    explicit TopListOfSetlistsTableView(QWidget* parent = nullptr);

    // Once the main interface has built the table: registers the drop types.
    void awakeFromNib();
    std::optional<QFont> fontForTableColumn(TableView* table, const TableColumn& column, long row) override;
    // An edit that ends with no text asks the controller to name the unnamed setlists.
    void textDidEndEditing(const QString& text) override;
};
