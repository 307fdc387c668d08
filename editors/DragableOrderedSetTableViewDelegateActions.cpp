// The setlist commands of the main window and the path popover.
#include "DragableOrderedSetTableViewDelegate.h"

#include "AllSongsTableViewController.h"

#include "library/Setlist.h"
#include "library/Song.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/OpenPanel.h"
#include "platform/ui/Popover.h"
#include "platform/ui/Label.h"

#include <QtDebug>

#include <algorithm>

namespace {

// Gives -1 for a missing table as well as for one without rows, so a caller needs only the test
// row < 0 before it uses the result as an index.
long selectedRowOfNonEmpty(const TableView* table)
{
    if (!table || table->numberOfRows() == 0)
        return -1;
    return table->selectedRow();
}

} // namespace

void DragableOrderedSetTableViewDelegate::addingSongViaMenu(QObject*)
{
    OpenPanel panel;
    panel.setCanChooseFiles(true);
    panel.setCanChooseDirectories(true);
    panel.setAllowsMultipleSelection(false);
    panel.setPrompt(AllSongsTableViewController::openPanelPrompt);
    if (panel.runModal() == ModalResponseOK) {
        for (const QString& path : panel.paths()) {
            fileNameAsNSURL_ = QUrl::fromLocalFile(path);
            // A path that already has a song record is passed over: no second record is made, and
            // the existing one is not put into the setlist either.
            if (songWithPath(path))
                continue;
            // The song is made before the setlist is looked at, so a chosen file still gets its
            // record when there is no current setlist to hold it.
            Song* song = insertSongForLocation(path);
            Setlist* setlist = getCurrentSetlist();
            if (!song || !setlist || !setlistTableView_)
                continue;
            // The row count is the position after the last row: with 5 rows the song goes in at 5.
            // The count is read again for the selection, which therefore follows the table as it
            // stands after the insertion.
            setlist->insertSong(song, setlistTableView_->numberOfRows());
            setlistTableView_->selectRowIndexes({setlistTableView_->numberOfRows() - 1}, false);
        }
    }
    saveIgnoringFailure();
    reloadLibraryTables();
}

void DragableOrderedSetTableViewDelegate::addNewSetlist(QObject* sender)
{
    if (allSetlistsArrayController_)
        allSetlistsArrayController_->add(sender);
}

void DragableOrderedSetTableViewDelegate::removeSelectedSetlist(QObject*)
{
    if (!myTopListOfSetlistsTableView || !allSetlistsArrayController_)
        return;
    const long row = myTopListOfSetlistsTableView->selectedRow();
    // The table's row is used directly as an index into the arranged objects, so it is checked
    // against that list and not against the table's own count.
    const QList<ManagedObject*>& setlists = allSetlistsArrayController_->arrangedObjects();
    if (row < 0 || row >= setlists.size())
        return;
    if (auto* setlist = dynamic_cast<Setlist*>(setlists.at(row)))
        keepSongsOnlyThisSetlistHolds(*setlist);
    allSetlistsArrayController_->removeObjectsAtArrangedObjectIndexes({row});
}

// Removing a setlist deletes its entries with it. A song created inside the setlist (dropped from the
// file manager or chosen in the open panel) is the only record of its project; it leaves the setlist
// first so that the library keeps it.
void DragableOrderedSetTableViewDelegate::keepSongsOnlyThisSetlistHolds(Setlist& setlist)
{
    for (Song* song : setlist.song()) {
        const QList<Song*> sharing = songsWithPath(song->path());
        // Another record keeps the project only if it lies outside this setlist, in a different
        // setlist or in none. A duplicate inside the same setlist does not count, because it would
        // be deleted together with this one.
        const bool onlyRecord = std::none_of(
            sharing.begin(), sharing.end(), [&](Song* other) { return other != song && other->setlist() != &setlist; });
        if (onlyRecord)
            setlist.removeSongObject(song);
    }
}

void DragableOrderedSetTableViewDelegate::removeFromCurrentSetlist(QObject*)
{
    const long row = selectedRowOfNonEmpty(setlistTableView_);
    if (row < 0 || !arrayController_)
        return;
    arrayController_->removeObjectsAtArrangedObjectIndexes({row});
}

void DragableOrderedSetTableViewDelegate::deleteFromAllSongsListAndCurrentSetlist(QObject*)
{
    const long row = selectedRowOfNonEmpty(setlistTableView_);
    if (row < 0 || !dragableObjectContext_)
        return;
    // The row refers to the order before the deletion, so the list is taken and the song looked up
    // before anything is deleted.
    currentSetlistArrayToCheck_ = arrangedSongs();
    if (row >= currentSetlistArrayToCheck_.size())
        return;
    Song* doomed = currentSetlistArrayToCheck_.at(row);
    // Without a path the song shares its project with no other record: only it goes.
    const QList<Song*> sameProject = doomed->path() ? songsWithPath(doomed->path()) : QList<Song*> {doomed};
    // This reaches beyond the current setlist: the library record and the entries of other
    // setlists go too when they have the same path.
    for (Song* song : sameProject)
        dragableObjectContext_->deleteObject(song);
    saveIgnoringFailure();
    if (arrayController_)
        arrayController_->rearrangeObjects();
    reloadLibraryTables();

    // Counted only after the controller and the tables have caught up, as one deletion can take
    // several rows. The selection stays at the same position or falls back to the last row:
    // deleting row 1 of 5 leaves 4 and selects 1, deleting row 4 of 5 selects 3.
    const long remaining = setlistTableView_->numberOfRows();
    if (remaining == 0)
        setlistTableView_->deselectAll();
    else
        setlistTableView_->selectRowIndexes({row < remaining ? row : remaining - 1}, false);
}

void DragableOrderedSetTableViewDelegate::fileInfoPopoverMethod(const Notification&)
{
    if (!setlistTableView_)
        return;
    const long row = setlistTableView_->selectedRow();
    if (fileNamePopover_) {
        // The rectangle of a cell is in viewport coordinates, which is why the viewport and not
        // the table is passed as the view it relates to.
        const QModelIndex cell = setlistTableView_->model()->index(int(row), 0);
        fileNamePopover_->showRelativeToRect(
            setlistTableView_->visualRect(cell), setlistTableView_->viewport(), RectEdge::MaxY);
    }
    if (selectedRowOfNonEmpty(setlistTableView_) < 0)
        return;
    currentSetlistArrayToCheck_ = arrangedSongs();
    if (row >= currentSetlistArrayToCheck_.size())
        return;
    const Song* selectedSongForInfo = currentSetlistArrayToCheck_.at(row);
    qInfo().noquote() << QStringLiteral("selectedSongForInfo.title = %1")
                             .arg(selectedSongForInfo->title().value_or(QStringLiteral("(null)")));
    if (songFileInfo_) {
        // A song without a path empties the label, so the path of an earlier song does not linger.
        // The label is resized afterwards because its size depends on the new text.
        songFileInfo_->setStringValue(selectedSongForInfo->path().value_or(QString()));
        songFileInfo_->sizeToFit();
    }
}

void DragableOrderedSetTableViewDelegate::closePopover(QObject*)
{
    if (fileNamePopover_)
        fileNamePopover_->close();
}
