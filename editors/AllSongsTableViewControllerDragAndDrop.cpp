/*
 * Puts dragged library rows on the pasteboard as object URIs and turns dropped project packages
 * into library songs. A drop goes through validateDrop(), which only picks the operation, and then
 * acceptDrop(), which filters the paths and hands them one by one to takeDroppedPackage(). That
 * method adds the song unless its path is known, then refreshes the controller and the table
 * before the next package is taken.
 */
#include "AllSongsTableViewController.h"

#include "PasteboardTypes.h"

#include "platform/foundation/KeyedArchive.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/objectstore/UndoManager.h"
#include "library/ProjectPackage.h"
#include "library/Song.h"
#include "platform/ui/BulkProgress.h"
#include "platform/ui/Window.h"

#include <QFileInfo>

namespace {

bool carriesFilenames(const Pasteboard& pasteboard)
{
    return pasteboard.types().contains(NSFilenamesPboardType);
}

} // namespace

bool AllSongsTableViewController::writeRowsWithIndexes(TableView*, const IndexSet& rows, Pasteboard& pasteboard)
{
    // Row numbers count in the application's filtered list; a row outside it is skipped rather
    // than failing the whole drag.
    const QList<Song*> list = application_.returnFilteredArray();
    QVariantList uris;
    for (long row : rows)
        if (row >= 0 && row < list.size())
            uris.append(QVariant(list.at(row)->objectID().uriRepresentation()));
    // Clears the old contents so that the archived URIs are the only data this drag offers.
    pasteboard.mimeData()->clear();
    pasteboard.setData(KeyedArchiver::archivedData(QVariant(uris)), SetlistTableViewPboardType);
    return true;
}

DragOperation AllSongsTableViewController::validateDrop(TableView*, DraggingInfo& info, long, DropOperation)
{
    if (!carriesFilenames(info.pasteboard))
        return DragOperationNone;
    const QStringList paths = info.pasteboard.filenames();
    // One package among the paths is enough for a copy: a package dropped together with a text
    // file is accepted here, and acceptDrop() discards the text file.
    return std::any_of(paths.begin(), paths.end(), isProjectPackage) ? DragOperationCopy : DragOperationNone;
}

bool AllSongsTableViewController::acceptDrop(TableView* table, DraggingInfo& info, long row, DropOperation)
{
    if (!carriesFilenames(info.pasteboard))
        return false;
    QStringList packages = info.pasteboard.filenames();
    packages.removeIf([](const QString& path) { return !isProjectPackage(path); });
    // One undo step, also when the windows paint between the packages.
    ManagedObjectContext* context = application_.managedObjectContext();
    // Without a context there is no undo manager, so the begin and end calls are both skipped and
    // stay paired.
    UndoManager* undoManager = context ? context->undoManager() : nullptr;
    if (undoManager)
        undoManager->beginUndoGrouping();
    BulkProgress progress(addingSongsLabel, packages.size(), table ? table->window() : nullptr);
    for (qsizetype done = 0; done < packages.size(); ++done) {
        takeDroppedPackage(table, packages.at(done), row);
        progress.setDone(done + 1);
    }
    if (undoManager)
        undoManager->endUndoGrouping();
    return true;
}

void AllSongsTableViewController::takeDroppedPackage(TableView* table, const QString& path, long row)
{
    addLibrarySongUnlessKnown(path);
    if (allSongsArrayController_) {
        // The controller has to know the new song before a row is selected and the table reloads.
        allSongsArrayController_->fetch();
        allSongsArrayController_->rearrangeObjects();
    }
    if (table) {
        table->selectRowIndexes({row}, false);
        if (auto* tableWindow = qobject_cast<Window*>(table->window()))
            tableWindow->makeFirstResponder(table);
    }
    if (allSongsArrayController_)
        allSongsArrayController_->setSelectionIndex(row);
    if (table) {
        table->reloadData();
        table->viewport()->update();
    }
    application_.updateAllSongDetailView(row);
}

void AllSongsTableViewController::addLibrarySongUnlessKnown(const QString& path)
{
    ManagedObjectContext* context = application_.managedObjectContext();
    // A path that already has a record adds nothing, so dropping the same package twice leaves one
    // library song.
    if (!context || !songsWithPath(path).isEmpty())
        return;
    // Worked out before the insertion, from the existing songs only: if the highest number is 12
    // the new song gets 13, and in an empty library it gets 1.
    const long long number = nextProgramNumber();
    auto* song = dynamic_cast<Song*>(context->insertNewObject(QString::fromLatin1(Song::entityName())));
    if (!song)
        return;
    // Only the last suffix is cut, so a name like "My.Song.ext" gives the title "My.Song".
    song->setTitle(QFileInfo(path).completeBaseName());
    song->setPath(path);
    song->setMidiIn(number);
}
