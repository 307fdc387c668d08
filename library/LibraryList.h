#pragma once
// The library-list operations the application controller composes: one song per path, and the sort
// orders of the songs and setlists list controllers.
#include "platform/objectstore/SortDescriptor.h"

#include <QList>

class ManagedObject;
class Song;

namespace LibraryList {

// The first record per path, in the argument's order; records without a path all stay. Paths are
// compared as exact texts.
QList<Song*> removeDuplicatesInArray(const QList<Song*>& songs);

// The Song records among `objects`, in order (what an array controller arranges).
QList<Song*> songsOf(const QList<ManagedObject*>& objects);

// midiIn, ascending.
QList<SortDescriptor> allSongsSortDescriptor();
// name, ascending.
QList<SortDescriptor> allSetlistsSortDescriptor();

} // namespace LibraryList
