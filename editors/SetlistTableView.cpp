/*
 * Sets up, draws and handles input for a table whose changes reach the rest of the program as
 * notifications without arguments. Receivers have to read the table's state themselves, so that
 * state must be right before a notification goes out.
 */
#include "SetlistTableView.h"

#include "PasteboardTypes.h"
#include "RowDrawing.h"
#include "RowScrolling.h"
#include "TableNotifications.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Pasteboard.h"

namespace {
constexpr int kRegularHighlightStyle = 0;
}

SetlistTableView::SetlistTableView(QWidget* parent)
    : TableView(parent)
{
    RowDrawing::prepareTable(*this, Qt::white, RowDrawing::grey(46 / 256.0));
}

void SetlistTableView::awakeFromNib()
{
    registerForDraggedTypes({AllSongTableViewPboardType, SetlistTableViewPboardType, NSFilenamesPboardType});
    setSelectionHighlightStyle(kRegularHighlightStyle);
}

QMenu* SetlistTableView::menuForEvent(const QPoint& contentPoint)
{
    const long row = rowAtPoint(contentPoint);
    if (row < 0)
        return nullptr;
    // A row that is already the selected one is left alone. The selection changes before the post
    // below, so a receiver that asks for the selected row gets the clicked one.
    if (row != selectedRow())
        selectRowIndexes({row}, false);
    NotificationCenter::defaultCenter().postNotification(RightClickNotification);
    return contextMenu();
}

void SetlistTableView::drawRow(QPainter& painter, long row, const QRect& clipRect)
{
    const RowColours colours {
        RowDrawing::grey(46 / 256.0),
        RowDrawing::rgb(46 / 256.0, 104 / 256.0, 60 / 256.0, hasKeyboardFocusInActiveWindow() ? 1.0 : 0.8),
        RowDrawing::grey(61 / 256.0),
    };
    // Bands and pills go down first; the base class then draws the row over them.
    RowDrawing::drawTableRow(painter, *this, row, clipRect, colours);
    TableView::drawRow(painter, row, clipRect);
}

void SetlistTableView::scrollRowToVisible(long row, bool animate)
{
    RowScrolling::scrollRowToVisible(*this, row, animate);
}

void SetlistTableView::textDidEndEditing(const QString& text)
{
    // Posted for each finished edit, whether or not the text differs, and before the base class
    // handles the end of the edit.
    NotificationCenter::defaultCenter().postNotification(SongsChangedNotification);
    TableView::textDidEndEditing(text);
}
