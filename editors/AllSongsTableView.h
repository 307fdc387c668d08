#pragma once
// A library table: it shows the library list, one song per project path. Rows are drawn as grey bands
// with pills; the selected pill looks the same with or without the focus.
#include "platform/ui/TableView.h"

class AllSongsTableView : public TableView {
    Q_OBJECT
public:
    explicit AllSongsTableView(QWidget* parent = nullptr);

    // Once the main interface has built the table: registers the drop types and reloads the rows.
    void awakeFromNib();
    void drawRow(QPainter& painter, long row, const QRect& clipRect) override;
    using TableView::scrollRowToVisible;
    void scrollRowToVisible(long row, bool animate);
    void textDidEndEditing(const QString& text) override;
};
