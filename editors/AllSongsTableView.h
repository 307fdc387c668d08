#pragma once
// A library table: it shows the library list, one song per project path.
#include "platform/ui/TableView.h"

class AllSongsTableView : public TableView {
    Q_OBJECT
public:
    explicit AllSongsTableView(QWidget* parent = nullptr);

    // Once the main interface has built the table: registers the drop types and reloads the rows.
    void awakeFromNib();
    void textDidEndEditing(const QString& text) override;
};
