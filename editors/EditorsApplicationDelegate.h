#pragma once
// What the library table controller, the setlist editor and the MIDI-message editor reach of the
// application controller. The application controller implements it; each editor is given it when made
// and keeps it for its life.
#include <QList>

class ArrayController;
class LibraryListCache;
class MainMidi;
class ManagedObjectContext;
class Song;
class TableView;
class View;

class EditorsApplicationDelegate {
public:
    virtual ~EditorsApplicationDelegate() = default;

    // The one object-store context; none while the store cannot be opened.
    virtual ManagedObjectContext* managedObjectContext() = 0;
    // The library list: the first song per path in the songs controller's order.
    virtual QList<Song*> returnFilteredArray() = 0;
    virtual QList<Song*> removeDuplicatesInArray(const QList<Song*>& songs) const = 0;
    // The cache behind returnFilteredArray().
    virtual LibraryListCache& libraryListCache() = 0;
    // The controller of every Song record; its arranged objects follow the library search.
    virtual ArrayController* allSongsArrayController() const = 0;
    // The song-details pane's message table, told to reload.
    virtual TableView* midiMessageTableView() const = 0;
    // The main window's container of the panes.
    virtual View* masterView() const = 0;
    virtual MainMidi* mainMidiObject() = 0;
    // Selects this row of the song-details library table.
    virtual void updateAllSongDetailView(long long row) = 0;
};
