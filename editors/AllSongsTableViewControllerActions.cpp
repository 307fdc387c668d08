/*
 * Adds a song picked in an open panel, deletes the library song selected in the table, or deletes
 * every song once the user has confirmed. A row stands for a path, so a single deletion removes
 * every record that shares the row's path. Each route that changes records ends in
 * reloadLibraryTables(), so the views read the library again.
 */
#include "AllSongsTableViewController.h"

#include "library/LibraryList.h"
#include "library/Song.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/UndoManager.h"
#include "platform/ui/Alert.h"
#include "platform/ui/BulkProgress.h"
#include "platform/ui/OpenPanel.h"

#include <QDebug>

void AllSongsTableViewController::addNewSessionViaMenu(QObject*)
{
    OpenPanel panel;
    panel.setCanChooseFiles(true);
    panel.setCanChooseDirectories(true);
    panel.setAllowsMultipleSelection(false);
    panel.setPrompt(openPanelPrompt);
    if (panel.runModal() == ModalResponseOK && !panel.paths().isEmpty())
        addLibrarySongUnlessKnown(panel.paths().first());
    // Reached after a cancelled panel too, which adds nothing and only refreshes the view.
    if (allSongsArrayController_)
        allSongsArrayController_->rearrangeObjects();
    reloadLibraryTables();
    if (allSongsTableView_)
        allSongsTableView_->viewport()->update();
}

void AllSongsTableViewController::deleteFromAllSongsList(QObject*)
{
    if (!allSongsArrayController_ || allSongsArrayController_->arrangedObjects().isEmpty())
        return;
    // Fetching comes first, so the selected row is looked up in a library list taken afterwards.
    allSongsArrayController_->fetch();
    const long row = allSongsTableView_ ? allSongsTableView_->selectedRow() : -1;
    if (row < 0) {
        qInfo().noquote() << noRowSelectedLine;
        return;
    }
    // libraryList() also refills filteredArray_, so this check has to run before
    // filteredArray_.at(row) below. With 5 library songs, rows 0 to 4 pass and row 5 stops here.
    if (row >= libraryList().size())
        return;
    ManagedObjectContext* context = application_.managedObjectContext();
    if (!context)
        return;
    for (Song* record : songsWithPath(filteredArray_.at(row)->path()))
        context->deleteObject(record);
    // The order matters: the deletion is saved, the controller fetches and arranges what is left,
    // and only then do the tables reload from it.
    context->save();
    allSongsArrayController_->fetch();
    allSongsArrayController_->rearrangeObjects();
    reloadLibraryTables();
}

void AllSongsTableViewController::deleteAllSongs(QObject*)
{
    Alert alert;
    alert.addButtonWithTitle(QStringLiteral("OK"));
    alert.addButtonWithTitle(QStringLiteral("Cancel"));
    alert.setMessageText(deleteAllMessage);
    alert.setInformativeText(deleteAllInformativeText);
    alert.setAlertStyle(AlertStyle::Warning);
    alert.setDestructive(true);
    // Any answer but the first button added, OK, leaves the library untouched.
    if (alert.runModal() != AlertFirstButtonReturn)
        return;
    if (ManagedObjectContext* context = application_.managedObjectContext())
        deleteSongs(*context, allSongs());
    reloadLibraryTables();
}

void AllSongsTableViewController::deleteSongs(ManagedObjectContext& context, const QList<Song*>& songs)
{
    // One change for the array controllers and one undo step, however long it takes and whatever the
    // windows paint meanwhile.
    const ManagedObjectContext::PendingChangesHold hold(&context);
    UndoManager* undoManager = context.undoManager();
    undoManager->beginUndoGrouping();
    BulkProgress progress(deletingSongsLabel, songs.size(), allSongsTableView_ ? allSongsTableView_->window() : nullptr);
    for (qsizetype done = 0; done < songs.size(); ++done) {
        context.deleteObject(songs.at(done));
        // Counts finished deletions, so 3 songs report 1, 2 and 3.
        progress.setDone(done + 1);
    }
    // Closes the group before the locals go. They are destroyed in reverse order, so the hold on
    // pending changes is released last, after the undo step is complete.
    undoManager->endUndoGrouping();
}

void AllSongsTableViewController::reloadLibraryTables()
{
    if (allSongsTableView_)
        allSongsTableView_->reloadData();
    if (songDetailsTableView_)
        songDetailsTableView_->reloadData();
}
