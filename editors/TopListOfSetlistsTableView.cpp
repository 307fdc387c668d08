/*
 * Sets up and draws a table that also serves as its own delegate, and reports finished edits by
 * notification. A font request from the table arrives at fontForTableColumn, which passes it on to
 * dataCellForTableColumn, so both give the same answer. Drawing puts the coloured row background
 * down before the base class draws the row.
 */
#include "TopListOfSetlistsTableView.h"

#include "PasteboardTypes.h"
#include "RowDrawing.h"
#include "RowScrolling.h"
#include "TableNotifications.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Font.h"

TopListOfSetlistsTableView::TopListOfSetlistsTableView(QWidget* parent)
    : TableView(parent)
{
    // Without this the table would not ask this object for the cell font.
    setTableDelegate(this);
    // Dark text: the grey pills leave white text below 4.5:1.
    RowDrawing::prepareTable(*this, RowDrawing::darkText(), RowDrawing::grey(106 / 256.0));
}

void TopListOfSetlistsTableView::awakeFromNib()
{
    registerForDraggedTypes({AllSongTableViewPboardType, SetlistTableViewPboardType});
}

std::optional<QFont> TopListOfSetlistsTableView::dataCellForTableColumn(TableView*, const TableColumn* column, long)
{
    if (!column)
        return std::nullopt;
    return Font::fontWithName(QStringLiteral("Dosis-Medium"), 10.0);
}

std::optional<QFont> TopListOfSetlistsTableView::fontForTableColumn(TableView* table, const TableColumn& column, long row)
{
    // The column is a reference here, so the null case of dataCellForTableColumn cannot arise on
    // this path and a font always comes back.
    return dataCellForTableColumn(table, &column, row);
}

void TopListOfSetlistsTableView::drawRow(QPainter& painter, long row, const QRect& clipRect)
{
    // The focus changes only the opacity of the selected pill, 0.7 against 0.6; the band and the
    // other pills stay as they are.
    const RowColours colours {
        RowDrawing::grey(106 / 256.0),
        RowDrawing::grey(186 / 256.0, hasKeyboardFocusInActiveWindow() ? 0.7 : 0.6),
        RowDrawing::grey(126 / 256.0, 0.7),
    };
    RowDrawing::drawTableRow(painter, *this, row, clipRect, colours);
    TableView::drawRow(painter, row, clipRect);
}

void TopListOfSetlistsTableView::scrollRowToVisible(long row, bool animate)
{
    RowScrolling::scrollRowToVisible(*this, row, animate);
}

void TopListOfSetlistsTableView::textDidEndEditing(const QString& text)
{
    // The length alone counts: a text of spaces is not blank.
    if (text.isEmpty())
        NotificationCenter::defaultCenter().postNotification(BlankSetlistNotification);
    // Follows the blank notice, so an edit left empty posts two notifications in a fixed order and
    // any other edit posts just this one.
    NotificationCenter::defaultCenter().postNotification(SongsChangedNotification);
    TableView::textDidEndEditing(text);
}
