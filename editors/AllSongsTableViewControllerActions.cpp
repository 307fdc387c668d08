#include "AllSongsTableViewController.h"

#include "library/LibraryList.h"
#include "library/Song.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/Alert.h"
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
    allSongsArrayController_->fetch();
    const long row = allSongsTableView_ ? allSongsTableView_->selectedRow() : -1;
    if (row < 0) {
        qInfo().noquote() << noRowSelectedLine;
        return;
    }
    if (row >= libraryList().size())
        return;
    ManagedObjectContext* context = application_.managedObjectContext();
    if (!context)
        return;
    for (Song* record : songsWithPath(filteredArray_.at(row)->path()))
        context->deleteObject(record);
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
    if (alert.runModal() != AlertFirstButtonReturn)
        return;
    if (ManagedObjectContext* context = application_.managedObjectContext())
        for (Song* song : allSongs())
            context->deleteObject(song);
    reloadLibraryTables();
}

void AllSongsTableViewController::reloadLibraryTables()
{
    if (allSongsTableView_)
        allSongsTableView_->reloadData();
    if (songDetailsTableView_)
        songDetailsTableView_->reloadData();
}
