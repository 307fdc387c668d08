#include "LibraryList.h"

#include "Song.h"

#include <QSet>

namespace LibraryList {

QList<Song*> removeDuplicatesInArray(const QList<Song*>& songs)
{
    QList<Song*> kept;
    if (songs.isEmpty())
        return kept;
    kept.reserve(songs.size());
    QSet<QString> seenPaths;
    seenPaths.reserve(songs.size());
    // The library runs this on every row count: the path is read by its position, not by name.
    const int pathIndex = songs.first()->entity().attributeIndex(QStringLiteral("path"));
    for (Song* song : songs) {
        const QVariant& path = song->attributeValue(pathIndex);
        const bool hasPath = path.isValid() && !path.isNull();
        if (hasPath) {
            const qsizetype before = seenPaths.size();
            seenPaths.insert(path.toString());
            if (seenPaths.size() == before)
                continue;
        }
        kept.append(song);
    }
    return kept;
}

QList<Song*> songsOf(const QList<ManagedObject*>& objects)
{
    QList<Song*> songs;
    songs.reserve(objects.size());
    for (ManagedObject* object : objects)
        if (object->entityName() == QLatin1StringView(Song::entityName()))
            songs.append(static_cast<Song*>(object));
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
