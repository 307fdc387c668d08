#pragma once
// The three array controllers of the main window and the binding between them: every Song record by
// program number, every Setlist by name, and the songs of the selected setlist in the setlist's own
// order, read from its ordered `song` list and written back to it through the ordered-set transformer.
// The main interface, the editors' tests and the drag-payload fuzzer all use this one wiring.
#include "platform/ui/ArrayController.h"

class ManagedObjectContext;

class LibraryArrayControllers {
public:
    // Fetches the songs and the setlists at once when there is a context (none: the store cannot be
    // opened, and the controllers stay empty).
    explicit LibraryArrayControllers(ManagedObjectContext* context);
    LibraryArrayControllers(const LibraryArrayControllers&) = delete;
    LibraryArrayControllers& operator=(const LibraryArrayControllers&) = delete;

    ArrayController& allSongs() { return allSongs_; }
    ArrayController& allSetlists() { return allSetlists_; }
    ArrayController& currentSetlist() { return currentSetlist_; }

private:
    ArrayController allSongs_;
    ArrayController allSetlists_;
    // Bound to allSetlists_, so declared after it and gone before it.
    ArrayController currentSetlist_;
};
