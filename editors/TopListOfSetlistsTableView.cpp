#include "TopListOfSetlistsTableView.h"

#include "PasteboardTypes.h"
#include "TableNotifications.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Font.h"

TopListOfSetlistsTableView::TopListOfSetlistsTableView(QWidget* parent)
    : TableView(parent)
{
    setTableDelegate(this);
}

void TopListOfSetlistsTableView::awakeFromNib()
{
    registerForDraggedTypes({AllSongTableViewPboardType, SetlistTableViewPboardType});
}

std::optional<QFont> TopListOfSetlistsTableView::fontForTableColumn(TableView*, const TableColumn&, long)
{
    return Font::fontWithName(QStringLiteral("Dosis-Medium"), 10.0);
}

void TopListOfSetlistsTableView::textDidEndEditing(const QString& text)
{
    // The length alone counts: a text of spaces is not blank.
    if (text.isEmpty())
        NotificationCenter::defaultCenter().postNotification(BlankSetlistNotification);
    NotificationCenter::defaultCenter().postNotification(SongsChangedNotification);
    TableView::textDidEndEditing(text);
}
