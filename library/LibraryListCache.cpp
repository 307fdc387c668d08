/*
 * Fills both lists from the controller's arranged objects in one pass, and skips the work while
 * the controller and its arrangement count match those of the last build.
 */
#include "LibraryListCache.h"

#include "LibraryList.h"

#include "platform/ui/ArrayController.h"

void LibraryListCache::update(ArrayController* songs)
{
    if (!songs) {
        songs_ = nullptr;
        built_ = false;
        songsArrayToCheck_.clear();
        filteredArray_.clear();
        return;
    }
    const quint64 arrangement = songs->arrangementCount();
    // The QPointer turns null when its controller is destroyed, so a new controller at the same
    // address still causes a build.
    if (built_ && songs == songs_ && arrangement == arrangement_)
        return;
    songs_ = songs;
    arrangement_ = arrangement;
    built_ = true;
    LibraryList::songsAndLibraryList(songs->arrangedObjects(), songsArrayToCheck_, filteredArray_);
    ++buildCount_;
}
