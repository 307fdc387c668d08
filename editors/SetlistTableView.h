#pragma once
// The running order: the songs of the current setlist, in order. A context click over a row selects it
// and tells the setlist editor, which shows the song's project path. Rows are dark bands with pills,
// green for the selected rows.
#include "platform/ui/TableView.h"

class SetlistTableView : public TableView {
    Q_OBJECT
public:
    explicit SetlistTableView(QWidget* parent = nullptr);

    // Once the main interface has built the table: registers the drop types and takes the regular
    // selection highlight.
    void awakeFromNib();
    QMenu* menuForEvent(const QPoint& contentPoint) override;
    void drawRow(QPainter& painter, long row, const QRect& clipRect) override;
    using TableView::scrollRowToVisible;
    void scrollRowToVisible(long row, bool animate);
    void textDidEndEditing(const QString& text) override;
};
