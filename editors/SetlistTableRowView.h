#pragma once
// A row view of the running order: a flat band across the row and a rounded pill inside it, green
// when the row is selected (fully opaque while the table has the focus), grey otherwise.
#include "platform/ui/TableRowView.h"

class SetlistTableRowView : public TableRowView {
public:
    void drawRect(QPainter& painter, const QRect& dirtyRect) override;
};
