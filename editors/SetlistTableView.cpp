#include "SetlistTableView.h"

#include "PasteboardTypes.h"
#include "TableNotifications.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Pasteboard.h"

namespace {
constexpr int kRegularHighlightStyle = 0;
}

SetlistTableView::SetlistTableView(QWidget* parent)
    : TableView(parent)
{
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
    if (row != selectedRow())
        selectRowIndexes({row}, false);
    NotificationCenter::defaultCenter().postNotification(RightClickNotification);
    return contextMenu();
}

void SetlistTableView::textDidEndEditing(const QString& text)
{
    NotificationCenter::defaultCenter().postNotification(SongsChangedNotification);
    TableView::textDidEndEditing(text);
}
