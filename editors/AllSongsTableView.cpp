#include "AllSongsTableView.h"

#include "PasteboardTypes.h"
#include "TableNotifications.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Pasteboard.h"

AllSongsTableView::AllSongsTableView(QWidget* parent)
    : TableView(parent)
{
}

void AllSongsTableView::awakeFromNib()
{
    registerForDraggedTypes({AllSongTableViewPboardType, NSFilenamesPboardType});
    reloadData();
}

void AllSongsTableView::textDidEndEditing(const QString& text)
{
    NotificationCenter::defaultCenter().postNotification(SongsChangedNotification);
    TableView::textDidEndEditing(text);
}
