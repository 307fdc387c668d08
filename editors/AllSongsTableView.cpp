/*
 * Adds row drawing, drop types and an edit notification to the general table. The look comes from
 * RowDrawing and the scrolling from RowScrolling, which both work on the table passed to them.
 */
#include "AllSongsTableView.h"

#include "PasteboardTypes.h"
#include "RowDrawing.h"
#include "RowScrolling.h"
#include "TableNotifications.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Pasteboard.h"

AllSongsTableView::AllSongsTableView(QWidget* parent)
    : TableView(parent)
{
    // Dark text: the light grey pills leave white text below 3:1.
    RowDrawing::prepareTable(*this, RowDrawing::darkText(), RowDrawing::grey(106 / 256.0));
}

void AllSongsTableView::awakeFromNib()
{
    registerForDraggedTypes({AllSongTableViewPboardType, NSFilenamesPboardType});
    reloadData();
}

void AllSongsTableView::drawRow(QPainter& painter, long row, const QRect& clipRect)
{
    const RowColours colours {
        RowDrawing::grey(106 / 256.0),
        RowDrawing::grey(172 / 256.0),
        RowDrawing::grey(172 / 256.0, 0.7),
    };
    RowDrawing::drawTableRow(painter, *this, row, clipRect, colours);
    // The base class draws after the band and pill; in the other order they would be painted over
    // its output.
    TableView::drawRow(painter, row, clipRect);
}

void AllSongsTableView::scrollRowToVisible(long row, bool animate)
{
    RowScrolling::scrollRowToVisible(*this, row, animate);
}

void AllSongsTableView::textDidEndEditing(const QString& text)
{
    // Posted before the base class handles the typed text, so an observer must not count on that
    // having happened.
    NotificationCenter::defaultCenter().postNotification(SongsChangedNotification);
    TableView::textDidEndEditing(text);
}
