/*
 * Holds the shared groundwork of the setlist editor: set-up, telling the tables apart, song
 * queries and the source side of a drag. awakeFromNib() registers the row type, takes the
 * application's context and starts listening for right clicks; until it has run, path queries find
 * nothing and no song can be inserted. A drag puts only row indexes on the pasteboard, while the
 * songs themselves wait in one process-wide list that is filled when the session begins and
 * emptied when it ends.
 */
#include "DragableOrderedSetTableViewDelegate.h"

#include "SetlistTableRowView.h"
#include "TableAutosaveNames.h"
#include "TableNotifications.h"

#include "library/Setlist.h"
#include "library/Song.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/ArrayController.h"

#include <QDir>
#include <QFileInfo>

namespace {

// One list for the whole process, like the drag it describes.
QList<Song*>& draggedSongs()
{
    static QList<Song*> songs;
    return songs;
}

bool hasAutosaveName(const TableView* table, const QString& name)
{
    // A table without an autosave name matches nothing, not even an empty name, so an unnamed
    // table is never mistaken for one of the known ones.
    return table && !table->autosaveName().isEmpty() && table->autosaveName() == name;
}

} // namespace

DragableOrderedSetTableViewDelegate::DragableOrderedSetTableViewDelegate(
    EditorsApplicationDelegate& application, QObject* parent)
    : QObject(parent)
    , application_(application)
{
}

DragableOrderedSetTableViewDelegate::~DragableOrderedSetTableViewDelegate()
{
    // A notification must never reach an editor that is gone.
    if (observingRightClicks_)
        NotificationCenter::defaultCenter().removeObserver(rightClickObserver_);
}

const QList<Song*>& DragableOrderedSetTableViewDelegate::draggedObjects()
{
    return draggedSongs();
}

void DragableOrderedSetTableViewDelegate::awakeFromNib()
{
    if (setlistTableView_) {
        // The types the table already has are registered again together with the row type, so
        // setting up row moves does not cost it the file drops. The contains() check keeps the row
        // type from being listed twice.
        QStringList types = setlistTableView_->registeredDraggedTypes();
        if (!types.contains(rowIndexPboardType()))
            types.append(rowIndexPboardType());
        setlistTableView_->registerForDraggedTypes(types);
        setlistTableView_->setDraggingSourceOperationMask(DragOperationMove, true);
    }
    dragableObjectContext_ = application_.managedObjectContext();
    // A second call must not add a second observer: the popover method would run twice for each
    // click, and the destructor could remove only the token stored last.
    if (!observingRightClicks_) {
        rightClickObserver_ = NotificationCenter::defaultCenter().addObserver(
            RightClickNotification, [this](const Notification& notification) { fileInfoPopoverMethod(notification); });
        observingRightClicks_ = true;
    }
}

bool DragableOrderedSetTableViewDelegate::isSetlistTableView(const TableView* table) const
{
    return hasAutosaveName(table, SetlistTableAutosaveName);
}

bool DragableOrderedSetTableViewDelegate::isAllSongsTableView(const TableView* table) const
{
    return hasAutosaveName(table, AllSongsTableAutosaveName);
}

bool DragableOrderedSetTableViewDelegate::isTopListOfSetlistsTableView(const TableView* table) const
{
    return hasAutosaveName(table, TopListOfSetlistsTableAutosaveName);
}

// Takes the first selected object as the current setlist. Callers must expect null: there may be
// no controller, no selection, or an object of another kind.
Setlist* DragableOrderedSetTableViewDelegate::getCurrentSetlist() const
{
    if (!allSetlistsArrayController_)
        return nullptr;
    const QList<ManagedObject*> selected = allSetlistsArrayController_->selectedObjects();
    return selected.isEmpty() ? nullptr : dynamic_cast<Setlist*>(selected.first());
}

// Registration and writing both ask here for the type, so they agree only while the controller's
// entity name stays the same. Without a controller or a name, the entity name of Song stands in.
QString DragableOrderedSetTableViewDelegate::rowIndexPboardType() const
{
    if (arrayController_ && !arrayController_->entityName().isEmpty())
        return arrayController_->entityName();
    return QString::fromLatin1(Song::entityName());
}

// Objects that are not songs are left out, so an index in this list equals the table row only
// while the controller arranges nothing but songs.
QList<Song*> DragableOrderedSetTableViewDelegate::arrangedSongs() const
{
    QList<Song*> songs;
    if (!arrayController_)
        return songs;
    for (ManagedObject* object : arrayController_->arrangedObjects())
        if (auto* song = dynamic_cast<Song*>(object))
            songs.append(song);
    return songs;
}

bool DragableOrderedSetTableViewDelegate::writeRowsWithIndexes(TableView*, const IndexSet& rows, Pasteboard& pasteboard)
{
    pasteboard.mimeData()->clear();
    pasteboard.setData(KeyedArchiver::archivedData(QVariant::fromValue(IndexRangeSet(rows))), rowIndexPboardType());
    return true;
}

void DragableOrderedSetTableViewDelegate::draggingSessionWillBegin(TableView*, const IndexSet& rows)
{
    const QList<Song*> songs = arrangedSongs();
    QList<Song*>& dragged = draggedSongs();
    // Starts from an empty list, so songs left from an earlier drag cannot mix with this one.
    dragged.clear();
    for (long row : rows)
        if (row >= 0 && row < songs.size())
            dragged.append(songs.at(row));
}

void DragableOrderedSetTableViewDelegate::draggingSessionEnded(TableView*, DragOperation)
{
    // Emptied whatever the outcome, so the raw song pointers are not kept beyond the drag.
    draggedSongs().clear();
}

TableRowView* DragableOrderedSetTableViewDelegate::rowViewForRow(TableView* table, long)
{
    if (TableRowView* reused = table->makeViewWithIdentifier(RowViewIdentifier))
        return reused;
    auto* rowView = new SetlistTableRowView;
    // The identifier is what a later makeViewWithIdentifier() call searches for; without it, this
    // view could not be found for reuse.
    rowView->setIdentifier(RowViewIdentifier);
    return rowView;
}

Song* DragableOrderedSetTableViewDelegate::songWithPath(const QString& path) const
{
    // One match is enough here. The request sets no sort order, so with several records of the
    // same path the caller must not rely on which one it gets.
    const QList<Song*> found = songsWithPath(path, 1);
    return found.isEmpty() ? nullptr : found.first();
}

QList<Song*> DragableOrderedSetTableViewDelegate::songsWithPath(const std::optional<QString>& path, int fetchLimit) const
{
    QList<Song*> songs;
    // A song without a path returns early instead of being queried, so it is not grouped with
    // other songs that have no path.
    if (!dragableObjectContext_ || !path)
        return songs;
    FetchRequest request;
    request.entityName = QString::fromLatin1(Song::entityName());
    // The path is passed as an argument rather than pasted into the format, so quotes or percent
    // signs in a file name do not change the predicate.
    request.predicate = Predicate::fromFormat(QStringLiteral("path == %@"), {*path});
    request.fetchLimit = fetchLimit;
    for (ManagedObject* object : dragableObjectContext_->executeFetchRequest(request))
        if (auto* song = dynamic_cast<Song*>(object))
            songs.append(song);
    return songs;
}

// A song made inside a setlist: named after the location, with program number 0.
Song* DragableOrderedSetTableViewDelegate::insertSongForLocation(const QString& path)
{
    if (!dragableObjectContext_)
        return nullptr;
    auto* song = dynamic_cast<Song*>(dragableObjectContext_->insertNewObject(QString::fromLatin1(Song::entityName())));
    if (!song)
        return nullptr;
    // cleanPath() drops a trailing slash first. For "/Sets/Live.ext/" QFileInfo alone would see an
    // empty file name, while the cleaned path gives the title "Live".
    song->setTitle(QFileInfo(QDir::cleanPath(path)).completeBaseName());
    song->setPath(path);
    song->setMidiIn(0);
    return song;
}

void DragableOrderedSetTableViewDelegate::saveIgnoringFailure()
{
    // The result of save() is dropped, so callers learn nothing of a failure.
    if (dragableObjectContext_)
        dragableObjectContext_->save();
}

void DragableOrderedSetTableViewDelegate::reloadLibraryTables()
{
    // The controller fetches and rearranges before the tables reload, so they draw from the new
    // arrangement. Each outlet may be unset and is then skipped.
    if (allSongsArrayController_) {
        allSongsArrayController_->fetch();
        allSongsArrayController_->rearrangeObjects();
    }
    for (TableView* library : {aSongsTableView.data(), songDetailsTableView_.data()})
        if (library)
            library->reloadData();
}
