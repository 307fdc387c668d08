/*
 * Connects the setlist editor to live tables and controllers, then gives tests the means to fill
 * the store, start a drag and check the outcome. SetUp binds content before waking the tables, and
 * hands the editor its tables and controllers before the editor's own awakeFromNib. Tests insert
 * records through the song and setlist helpers, act on the editor, and read back either the
 * table's rows or a fresh fetch from the context. The drag helpers share one payload member, so
 * one drag is usable at a time.
 */
#pragma once
// The setlist editor on a real store in a temporary home, wired to the three song and setlist tables
// and the three array controllers as the main window wires them.
#include "editors/AllSongsTableView.h"
#include "editors/DragableOrderedSetTableViewDelegate.h"
#include "editors/PasteboardTypes.h"
#include "editors/SetlistTableView.h"
#include "editors/TableAutosaveNames.h"
#include "editors/TopListOfSetlistsTableView.h"
#include "editors/tests/EditorsApplication.h"
#include "library/LibraryArrayControllers.h"
#include "library/MidiMessage.h"
#include "library/Setlist.h"
#include "library/Song.h"
#include "library/StoreStack.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "tests/support/TemporaryHome.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>

#include <gtest/gtest.h>

#include <memory>

class SetlistEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // null context.
        ASSERT_NE(context(), nullptr);
        librarySongsTable.setAutosaveName(AllSongsTableAutosaveName);
        setlistsTable.setAutosaveName(TopListOfSetlistsTableAutosaveName);
        setlistsTable.addTableColumn({QStringLiteral("name"), QStringLiteral("Setlists"), QStringLiteral("name"), true});
        setlistsTable.bindContent(&allSetlists);
        setlistTable.setAutosaveName(SetlistTableAutosaveName);
        setlistTable.addTableColumn({QStringLiteral("title"), QStringLiteral("Title"), QStringLiteral("title"), true});
        setlistTable.bindContent(&currentSetlist);
        librarySongsTable.awakeFromNib();
        setlistTable.awakeFromNib();
        setlistsTable.awakeFromNib();

        // EditorsApplication starts with null pointers, and its returnFilteredArray() gives an
        // empty list until songs is set. Its message table, master view and MIDI object stay null
        // in this fixture.
        application.context = context();
        application.songs = &allSongs;
        editor.setSetlistTableView(&setlistTable);
        editor.setArrayController(&currentSetlist);
        editor.setAllSetlistsArrayController(&allSetlists);
        editor.setAllSongsArrayController(&allSongs);
        editor.aSongsTableView = &librarySongsTable;
        editor.myTopListOfSetlistsTableView = &setlistsTable;
        editor.awakeFromNib();
        setlistTable.setDataSource(&editor);
        setlistTable.setTableDelegate(&editor);
        setlistsTable.setDataSource(&editor);
    }

    ManagedObjectContext* context() { return stack.managedObjectContext(); }

    // The record is inserted but not saved here. Library songs get MIDI input 1 by default, while
    // the entries made by setlist() get 0.
    Song* song(const QString& title, const QString& path, long long midiIn = 1)
    {
        auto* record = dynamic_cast<Song*>(context()->insertNewObject(QStringLiteral("Song")));
        record->setTitle(title);
        record->setPath(path);
        record->setMidiIn(midiIn);
        return record;
    }

    // A setlist of entries with these titles (paths "/songs/<title>.logicx"), selected as the current one.
    Setlist* setlist(const QString& name, const QStringList& titles)
    {
        auto* record = dynamic_cast<Setlist*>(context()->insertNewObject(QStringLiteral("Setlist")));
        record->setName(name);
        for (const QString& title : titles)
            record->addSongObject(song(title, projectPath(title), 0));
        // Selecting the new setlist moves the selection on each call, so a test that builds two
        // setlists works on the later one.
        allSetlists.setSelectedObjects({record});
        return record;
    }

    // "Alpha" gives "/songs/Alpha.logicx". The path depends on the title alone, so entries with
    // the same title in different setlists share a path.
    static QString projectPath(const QString& title) { return QStringLiteral("/songs/%1.logicx").arg(title); }

    QStringList shownTitles() const
    {
        QStringList titles;
        for (long row = 0; row < setlistTable.numberOfRows(); ++row)
            titles.append(setlistTable.objectValue(row, 0).toString());
        return titles;
    }

    // Setlist entries are Song records too, so the result mixes library songs and entries that
    // have this path.
    QList<Song*> songsWithPath(const QString& path)
    {
        FetchRequest request;
        request.entityName = QStringLiteral("Song");
        request.predicate = Predicate::fromFormat(QStringLiteral("path == %@"), {path});
        QList<Song*> songs;
        for (ManagedObject* object : context()->executeFetchRequest(request))
            songs.append(dynamic_cast<Song*>(object));
        return songs;
    }

    // Counts records, not distinct songs: one song in the library and in two setlists counts as 3.
    long songCount()
    {
        FetchRequest request;
        request.entityName = QStringLiteral("Song");
        return context()->executeFetchRequest(request).size();
    }

    // A drag whose pasteboard is `data`, coming from `source` (none: from another application).
    DraggingInfo dragFrom(TableView* source)
    {
        // The pasteboard is built on a raw pointer to this object, which the fixture owns.
        // Assigning a new one destroys the payload of the previous drag, so a DraggingInfo from an
        // earlier call must not be used afterwards.
        data = std::make_unique<QMimeData>();
        return DraggingInfo {Pasteboard(data.get()), source, {}};
    }

    DraggingInfo fileDrag(const QStringList& paths)
    {
        DraggingInfo info = dragFrom(nullptr);
        info.pasteboard.setFilenames(paths);
        return info;
    }

    // The payload is an archived list of object URIs in the order of `songs`, not the records
    // themselves. The library table is the source, but its selection is not touched.
    DraggingInfo libraryDrag(const QList<Song*>& songs)
    {
        DraggingInfo info = dragFrom(&librarySongsTable);
        QVariantList urls;
        for (Song* record : songs)
            urls.append(record->objectID().uriRepresentation());
        info.pasteboard.setData(KeyedArchiver::archivedData(QVariant(urls)), SetlistTableViewPboardType);
        return info;
    }

    // Members are built in this order and destroyed in reverse. The temporary home must exist
    // before the stack opens its store, the stack before the controllers that take its context,
    // and the application before the editor that refers to it. The tables come after the editor,
    // so they are gone before the data source they point to.
    testsupport::TemporaryHome home;
    ScriptedModalResponder responder;
    StoreStack stack;
    LibraryArrayControllers controllers {stack.managedObjectContext()};
    ArrayController& allSongs = controllers.allSongs();
    ArrayController& allSetlists = controllers.allSetlists();
    ArrayController& currentSetlist = controllers.currentSetlist();
    EditorsApplication application;
    DragableOrderedSetTableViewDelegate editor {application};
    AllSongsTableView librarySongsTable;
    TopListOfSetlistsTableView setlistsTable;
    SetlistTableView setlistTable;
    std::unique_ptr<QMimeData> data;
};
