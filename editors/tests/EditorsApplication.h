#pragma once
// The application controller as the editors see it, for their tests: a store context, the songs
// controller and its library list through the application's own cache, the message table and the
// panes' container. Rows that the editors ask the song-details table to select are recorded.
#include "editors/EditorsApplicationDelegate.h"
#include "library/LibraryList.h"
#include "library/LibraryListCache.h"

class EditorsApplication : public EditorsApplicationDelegate {
public:
    ManagedObjectContext* managedObjectContext() override { return context; }
    QList<Song*> returnFilteredArray() override
    {
        if (!songs)
            return {};
        cache.update(songs);
        return cache.filteredArray();
    }
    QList<Song*> removeDuplicatesInArray(const QList<Song*>& list) const override
    {
        return LibraryList::removeDuplicatesInArray(list);
    }
    LibraryListCache& libraryListCache() override { return cache; }
    ArrayController* allSongsArrayController() const override { return songs; }
    TableView* midiMessageTableView() const override { return messages; }
    View* masterView() const override { return master; }
    MainMidi* mainMidiObject() override { return midi; }
    void updateAllSongDetailView(long long row) override { detailViewRows.append(row); }

    // How many times the library list was built.
    int listBuilds() const { return cache.buildCount(); }

    ManagedObjectContext* context = nullptr;
    ArrayController* songs = nullptr;
    TableView* messages = nullptr;
    View* master = nullptr;
    MainMidi* midi = nullptr;
    LibraryListCache cache;
    QList<long long> detailViewRows;
};
