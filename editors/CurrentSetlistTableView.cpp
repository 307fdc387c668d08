/*
 * Gives a plain table its drop types once awakeFromNib() is called after construction.
 */
#include "CurrentSetlistTableView.h"

#include "PasteboardTypes.h"

#include "platform/ui/Pasteboard.h"

CurrentSetlistTableView::CurrentSetlistTableView(QWidget* parent)
    : TableView(parent)
{
}

void CurrentSetlistTableView::awakeFromNib()
{
    // Library rows are written under SetlistTableViewPboardType, which is not listed here.
    registerForDraggedTypes({AllSongTableViewPboardType, NSFilenamesPboardType});
}
