#pragma once
// The class the setlist editor declares for its current-setlist table: a plain table that takes file
// drops but not songs dragged out of the library.
#include "platform/ui/TableView.h"

class CurrentSetlistTableView : public TableView {
    Q_OBJECT
public:
    explicit CurrentSetlistTableView(QWidget* parent = nullptr);

    // Once the main interface has built the table: registers the drop types.
    void awakeFromNib();
};
