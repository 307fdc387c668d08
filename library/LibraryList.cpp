#include "LibraryList.h"

#include "Song.h"

#include <QSet>

namespace LibraryList {

QList<Song*> removeDuplicatesInArray(const QList<Song*>& songs)
{
    QList<Song*> kept;
    kept.reserve(songs.size());
    QSet<QString> seenPaths;
    for (Song* song : songs) {
        const std::optional<QString> path = song->path();
        if (path && seenPaths.contains(*path))
            continue;
        kept.append(song);
        if (path)
            seenPaths.insert(*path);
    }
    return kept;
}

QList<Song*> songsOf(const QList<ManagedObject*>& objects)
{
    QList<Song*> songs;
    songs.reserve(objects.size());
    for (ManagedObject* object : objects)
        if (auto* song = dynamic_cast<Song*>(object))
            songs.append(song);
    return songs;
}

QList<SortDescriptor> allSongsSortDescriptor()
{
    return {SortDescriptor {QStringLiteral("midiIn"), true}};
}

QList<SortDescriptor> allSetlistsSortDescriptor()
{
    return {SortDescriptor {QStringLiteral("name"), true}};
}

} // namespace LibraryList
