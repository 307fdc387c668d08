#pragma once
// The library table controller over a real store in a temporary home: the songs controller (every Song
// by program number), an edit-pane library table and a song-details table with the controller as data
// source, and the application delegate as the controller sees it. Dialogs are answered by a responder.
#include "editors/AllSongsTableViewController.h"
#include "editors/tests/EditorsApplication.h"
#include "library/LibraryArrayControllers.h"
#include "library/LibraryList.h"
#include "library/Setlist.h"
#include "library/Song.h"
#include "library/StoreStack.h"
#include "platform/objectstore/ManagedObjectContext.h"
#include "platform/ui/ArrayController.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

// Rows of the MIDI-message table; counts how often the table asks, as it does on each reload.
class CountingRows : public TableViewDataSource {
public:
    long numberOfRowsInTableView(TableView*) override
    {
        ++questions;
        return 0;
    }
    int questions = 0;
};

class AllSongsTableViewControllerFixture : public ::testing::Test {
protected:
    AllSongsTableViewControllerFixture()
    {
        application_.songs = &songs_;
        application_.context = context();
        messages_.setDataSource(&messageRows_);
        application_.messages = &messages_;
        controller_.setAllSongsTableView(&table_);
        controller_.setSongDetailsTableView(&details_);
        controller_.setAllSongsArrayController(&songs_);
        for (TableView* table : {&table_, &details_}) {
            for (const char* identifier : {"title", "midiIn", "midiOut"})
                table->addTableColumn({QString::fromLatin1(identifier), QString::fromLatin1(identifier), QString(), true});
            table->setDataSource(&controller_);
        }
        details_.setTableDelegate(&controller_);
    }

    ManagedObjectContext* context() { return stack_.managedObjectContext(); }

    Song* song(const QString& path, std::optional<long long> midiIn, const QString& title = {})
    {
        auto* record = dynamic_cast<Song*>(context()->insertNewObject(QStringLiteral("Song")));
        record->setPath(path);
        record->setMidiIn(midiIn);
        record->setTitle(title.isEmpty() ? path : title);
        return record;
    }

    // A setlist entry of a library song: a record of its own with the same path and number.
    Song* entry(Song* librarySong, const QString& setlistName = QStringLiteral("Show"))
    {
        Setlist* list = setlist(setlistName);
        Song* record = song(*librarySong->path(), librarySong->midiIn(), *librarySong->title());
        list->addSongObject(record);
        return record;
    }

    Setlist* setlist(const QString& name)
    {
        FetchRequest request;
        request.entityName = QStringLiteral("Setlist");
        for (ManagedObject* object : context()->executeFetchRequest(request))
            if (auto* existing = dynamic_cast<Setlist*>(object); existing->name() == name)
                return existing;
        auto* created = dynamic_cast<Setlist*>(context()->insertNewObject(QStringLiteral("Setlist")));
        created->setName(name);
        return created;
    }

    QList<Song*> allSongs()
    {
        FetchRequest request;
        request.entityName = QStringLiteral("Song");
        return LibraryList::songsOf(context()->executeFetchRequest(request));
    }

    QList<Song*> songsWithPath(const QString& path)
    {
        QList<Song*> found;
        for (Song* record : allSongs())
            if (record->path() == path)
                found.append(record);
        return found;
    }

    const TableColumn& column(const QString& identifier)
    {
        return table_.tableColumns().at(table_.columnWithIdentifier(identifier));
    }

    // The row of the library list that shows this path.
    long rowOf(const QString& path)
    {
        const QList<Song*> list = application_.returnFilteredArray();
        for (qsizetype row = 0; row < list.size(); ++row)
            if (list.at(row)->path() == path)
                return long(row);
        return -1;
    }

    testsupport::TemporaryHome home_;
    ScriptedModalResponder responder_;
    StoreStack stack_;
    LibraryArrayControllers controllers_ {stack_.managedObjectContext()};
    ArrayController& songs_ = controllers_.allSongs();
    CountingRows messageRows_;
    TableView messages_;
    EditorsApplication application_;
    AllSongsTableViewController controller_ {application_};
    TableView table_;
    TableView details_;
};
