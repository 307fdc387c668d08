#pragma once
// The library-list operations the application controller composes: one song per path, and the sort
// orders of the songs and setlists list controllers.
#include "platform/objectstore/SortDescriptor.h"

#include <QList>
#include <QString>

#include <optional>

class ManagedObject;
class Song;

namespace LibraryList {

// The first record per path, in the argument's order; records without a path all stay. Paths are
// compared as exact texts.
QList<Song*> removeDuplicatesInArray(const QList<Song*>& songs);

// The songs among `songs` whose path is `path` exactly (none: the songs without a path), in order.
QList<Song*> songsWithPath(const QList<Song*>& songs, const std::optional<QString>& path);

// The Song records among `objects` (what the songs controller arranges) into `songs`, and the first record
// per path of them into `library`, in one pass.
void songsAndLibraryList(const QList<ManagedObject*>& objects, QList<Song*>& songs, QList<Song*>& library);

// The Song records among `objects`, in order (what an array controller arranges).
QList<Song*> songsOf(const QList<ManagedObject*>& objects);

// midiIn, ascending.
QList<SortDescriptor> allSongsSortDescriptor();
// name, ascending.
QList<SortDescriptor> allSetlistsSortDescriptor();

} // namespace LibraryList
