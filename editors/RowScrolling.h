#pragma once
// The animated scroll to a row shared by the library tables, the list of setlists and the running order.
#include <QPoint>
#include <QRect>

class TableView;

class RowScrolling {
public:
    // The scroll position that shows the row: a row no taller than the visible area comes to its top
    // edge, a taller one is centred in it.
    static QPoint targetOrigin(const QRect& rowRect, int visibleHeight);
    // Without animation: the table's plain scroll to the row.
    static void scrollRowToVisible(TableView& table, long row, bool animate);
    // The default duration of an animated view change, in milliseconds.
    static constexpr int animationDuration = 250;
};
