// Drops on the setlist table and the list of setlists: moving rows within the setlist, copying library
// songs into the current setlist, adding project packages from the file manager.
#include "DragableOrderedSetTableViewDelegate.h"

#include "AllSongsTableViewController.h"
#include "PasteboardTypes.h"

#include "library/MidiMessage.h"
#include "library/ProjectPackage.h"
#include "library/Setlist.h"
#include "library/Song.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/UndoManager.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/BulkProgress.h"


#include <algorithm>

namespace {

// Null when the drag began outside the application or in a widget that is not a table. Callers
// therefore test the result before comparing it with the target.
TableView* sourceTable(const DraggingInfo& info)
{
    return qobject_cast<TableView*>(info.draggingSource);
}

// Reads the dragged row numbers from the archive; a failed decoding gives an empty set, which
// moveRows treats as nothing to move. Only the number of indexes is checked here. With 5 rows the
// set {2, 9} passes, and moveRows leaves out the 9.
IndexSet unarchivedRowIndexes(const QByteArray& data, qsizetype rowCount)
{
    KeyedUnarchiver coder(data);
    const QVariant value = coder.decodeObjectOfClasses(QStringLiteral("root"), {QStringLiteral("NSIndexSet")});
    // The ranges are counted before they are spelled out, so one huge range is turned down without
    // building a set of its size.
    const auto ranges = value.value<IndexRangeSet>();
    // More indexes than rows cannot come from this table.
    if (coder.failed() || ranges.count() > quint64(rowCount))
        return {};
    return ranges.indexes();
}

QList<QUrl> unarchivedURLs(const QByteArray& data)
{
    KeyedUnarchiver coder(data);
    const QVariant value
        = coder.decodeObjectOfClasses(QStringLiteral("root"), {QStringLiteral("NSArray"), QStringLiteral("NSURL")});
    QList<QUrl> urls;
    // A failed archive gives no URLs at all, so the caller's loop simply has nothing to copy.
    if (coder.failed())
        return urls;
    for (const QVariant& element : value.toList())
        urls.append(element.toUrl());
    return urls;
}

} // namespace

// The first matching case decides, from the most specific to the most general: a move inside one
// table, a library drag onto a known table, then whatever the pasteboard offers. acceptDrop tests
// the source in the same order, so a change to one needs a look at the other.
DragOperation DragableOrderedSetTableViewDelegate::validateDrop(
    TableView* table, DraggingInfo& info, long row, DropOperation operation)
{
    TableView* source = sourceTable(info);
    if (source && source == table) {
        // Rows are moved into the gap above a row, so the drop is redirected there even when the
        // pointer is on a row.
        table->setDropRow(row, DropOperation::Above);
        return DragOperationMove;
    }
    if (isAllSongsTableView(source) && isSetlistTableView(table)) {
        // A copy needs a setlist to go into: without one it would be a song record of no setlist.
        if (!getCurrentSetlist())
            return DragOperationNone;
        table->setDropRow(row, DropOperation::Above);
        return DragOperationCopy;
    }
    if (isAllSongsTableView(source) && isTopListOfSetlistsTableView(table)) {
        // Here the row itself is the target, a whole setlist, and not a gap between two rows.
        table->setDropRow(row, DropOperation::On);
        return DragOperationCopy;
    }
    const Pasteboard& pasteboard = info.pasteboard;
    if (operation == DropOperation::Above && pasteboard.types().contains(NSFilenamesPboardType)) {
        const QStringList paths = pasteboard.filenames();
        // One project package among the files is enough to take the drop; addDroppedFiles leaves
        // out the others.
        if (std::any_of(paths.begin(), paths.end(), isProjectPackage))
            return DragOperationCopy;
    }
    return pasteboard.types().contains(AllSongTableViewPboardType) ? DragOperationCopy : DragOperationNone;
}

bool DragableOrderedSetTableViewDelegate::acceptDrop(TableView* table, DraggingInfo& info, long row, DropOperation)
{
    TableView* source = sourceTable(info);
    if (source && source == table)
        return moveRows(table, info, row);
    if (isAllSongsTableView(source) && info.pasteboard.types().contains(SetlistTableViewPboardType)) {
        if (isSetlistTableView(table))
            return copyLibrarySongs(info, row);
        if (isTopListOfSetlistsTableView(table))
            return true;
    }
    return addDroppedFiles(table, info, row);
}

// The move is made in the setlist's own ordered list, which the controller's content is bound to.
bool DragableOrderedSetTableViewDelegate::moveRows(TableView* table, DraggingInfo& info, long row)
{
    ManagedObject* owner = nullptr;
    QString keyPath;
    // The list belongs to the one object selected in the master controller. With none or several
    // selected there is no single list to reorder, and the drop ends without a change.
    if (arrayController_ && arrayController_->contentArrayMaster()) {
        const QList<ManagedObject*> selected = arrayController_->contentArrayMaster()->selectedObjects();
        owner = selected.size() == 1 ? selected.first() : nullptr;
        keyPath = arrayController_->contentArrayKeyPath();
    }
    if (!owner)
        return true;
    // This is a local copy. The reordering happens here and is written back once, so the owner
    // never holds a half-moved list.
    QList<ManagedObject*> list = owner->objectsForKey(keyPath);
    const IndexSet rows = unarchivedRowIndexes(info.pasteboard.dataForType(rowIndexPboardType()), list.size());

    QList<ManagedObject*> moving;
    long above = 0;
    // The objects are collected before any is removed, since a removal would shift the indexes
    // still to be read.
    for (long index : rows) {
        if (index < 0 || index >= list.size())
            continue;
        moving.append(list.at(index));
        if (index < row)
            ++above;
    }
    if (moving.isEmpty())
        return true;
    for (ManagedObject* object : moving)
        list.removeOne(object);
    // Each moved row that stood above the gap pulls the gap up by one when it is taken out. Moving
    // rows 0 and 1 of A B C D E to row 4 gives above = 2 and target = 4 - 2 = 2 in C D E, so the
    // result is C D A B E. The clamp turns a row of -1 into 0 and one past the end into the end.
    const long target = std::clamp<long>(row - above, 0, list.size());
    for (qsizetype offset = 0; offset < moving.size(); ++offset)
        list.insert(target + offset, moving.at(offset));
    owner->setObjectsForKey(list, keyPath);

    // Only the first of the moved rows is selected, whatever their number.
    table->selectRowIndexes({target}, false);
    return true;
}

bool DragableOrderedSetTableViewDelegate::copyLibrarySongs(DraggingInfo& info, long row)
{
    Setlist* setlist = getCurrentSetlist();
    if (!setlist)
        return false;
    for (const QUrl& url : unarchivedURLs(info.pasteboard.dataForType(SetlistTableViewPboardType))) {
        // The drag carries identifiers, not songs, so each is looked up in the context again. One
        // that no longer leads to a song, or leads to a deleted one, is skipped and the rest are
        // still copied.
        auto* librarySong = dragableObjectContext_ ? dynamic_cast<Song*>(dragableObjectContext_->objectWithURI(url)) : nullptr;
        if (!librarySong || librarySong->isDeleted())
            continue;
        if (Song* copy = copyOfLibrarySong(*librarySong))
            setlist->insertSong(copy, row);
    }
    saveIgnoringFailure();
    if (aSongsTableView)
        aSongsTableView->reloadData();
    if (midiMessageTableView_)
        midiMessageTableView_->reloadData();
    return true;
}

// A setlist entry is a record of its own that shares the library song's path; it never shares a
// message record with it.
Song* DragableOrderedSetTableViewDelegate::copyOfLibrarySong(const Song& librarySong)
{
    // The context is used without a test: copyLibrarySongs gets here only with a library song it
    // found through that same context.
    auto* copy = dynamic_cast<Song*>(dragableObjectContext_->insertNewObject(QString::fromLatin1(Song::entityName())));
    if (!copy)
        return nullptr;
    copy->setTitle(librarySong.title());
    copy->setPath(librarySong.path());
    copy->setMidiIn(librarySong.midiIn());
    copy->setMidiOutChannel(librarySong.midiOutChannel());
    copy->setMidiOutEnabled(librarySong.midiOutEnabled());
    copy->setMidiOutMessageType(librarySong.midiOutMessageType());
    copy->setCcValue(librarySong.ccValue());
    copy->setProgOrCcNumber(librarySong.progOrCcNumber());
    // Each message gets a new record with the same values, so editing the entry's messages leaves
    // those of the library song alone. A message record that cannot be made is left out, and the
    // song is still copied.
    for (const MidiMessage* message : librarySong.midiMessage()) {
        auto* messageCopy = dynamic_cast<MidiMessage*>(
            dragableObjectContext_->insertNewObject(QString::fromLatin1(MidiMessage::entityName())));
        if (!messageCopy)
            continue;
        messageCopy->setMMmessageType(message->mMmessageType());
        messageCopy->setMMinterface(message->mMinterface());
        messageCopy->setMMchannel(message->mMchannel());
        messageCopy->setMMinterfaceUniqueID(message->mMinterfaceUniqueID());
        messageCopy->setMMprogOrCcNumber(message->mMprogOrCcNumber());
        messageCopy->setMMccValue(message->mMccValue());
        copy->addMidiMessageObject(messageCopy);
    }
    return copy;
}

bool DragableOrderedSetTableViewDelegate::addDroppedFiles(TableView* table, DraggingInfo& info, long row)
{
    if (!info.pasteboard.types().contains(NSFilenamesPboardType))
        return false;
    if (!isSetlistTableView(table))
        return true;
    Setlist* setlist = getCurrentSetlist();
    long insertionIndex = row;
    QStringList packages = info.pasteboard.filenames();
    // Filtered before the progress is set up, so its total counts only the packages: 3 packages
    // among 5 files give a total of 3.
    packages.removeIf([](const QString& path) { return !isProjectPackage(path); });
    // One undo step, also when the windows paint between the packages.
    UndoManager* undoManager = dragableObjectContext_ ? dragableObjectContext_->undoManager() : nullptr;
    // Every beginning needs its end after the loop. A return added in between would leave the
    // group open and draw later edits into the same undo step.
    if (undoManager)
        undoManager->beginUndoGrouping();
    BulkProgress progress(AllSongsTableViewController::addingSongsLabel, packages.size(), table->window());
    for (qsizetype done = 0; done < packages.size(); ++done) {
        const QString& path = packages.at(done);
        progress.setDone(done);
        // A known path is neither inserted nor given a position. Dropping X, Y and Z at row 2 with
        // X already known puts Y at 2 and Z at 3.
        if (!songWithPath(path)) {
            Song* song = insertSongForLocation(path);
            if (song && setlist)
                setlist->insertSong(song, insertionIndex);
            ++insertionIndex;
        }
        if (allSongsArrayController_) {
            // The fetch comes first so that the new record is among those being arranged.
            allSongsArrayController_->fetch();
            allSongsArrayController_->rearrangeObjects();
        }
        // Checked against the row count after the insertion. The selection returns to the drop row
        // for every package and does not move on with insertionIndex; a row of -1 selects nothing.
        if (row >= 0 && row < table->numberOfRows()) {
            table->selectRowIndexes({row}, false);
            table->setFocus();
        }
        saveIgnoringFailure();
    }
    if (undoManager)
        undoManager->endUndoGrouping();
    reloadLibraryTables();
    return true;
}
