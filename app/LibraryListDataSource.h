#pragma once
// Rows of a library table: the library list, one song per project path, as the controller builds it
// afresh for every question. Read-only: program numbers and MIDI output are edited by the library
// editor, which takes over these tables.
#include "platform/ui/TableView.h"

class AppDelegate;

class LibraryListDataSource : public TableViewDataSource {
public:
    explicit LibraryListDataSource(AppDelegate& controller)
        : controller_(controller)
    {
    }

    long numberOfRowsInTableView(TableView* table) override;
    QVariant objectValueForTableColumn(TableView* table, const TableColumn& column, long row) override;

private:
    AppDelegate& controller_;
};
