#include "LibraryList.h"

#include "Song.h"

#include <QSet>
#include <QStringView>

#include <deque>
#include <optional>

namespace LibraryList {

namespace {

// The path's text in place when the value holds a string (it always does once coerced); other values are
// converted into `converted`, whose elements never move. None for no value.
std::optional<QStringView> pathText(const QVariant& path, std::deque<QString>& converted)
{
    if (!path.isValid() || path.isNull())
        return std::nullopt;
    if (path.metaType().id() == QMetaType::QString)
        return QStringView(*static_cast<const QString*>(path.constData()));
    converted.push_back(path.toString());
    return QStringView(converted.back());
}

} // namespace

QList<Song*> removeDuplicatesInArray(const QList<Song*>& songs)
{
    QList<Song*> kept;
    if (songs.isEmpty())
        return kept;
    // Paths are viewed in place, without copying a text for every song.
    const int pathIndex = songs.first()->entity().attributeIndex(QStringLiteral("path"));
    std::deque<QString> converted;
    QSet<QStringView> seenPaths;
    seenPaths.reserve(songs.size());
    kept.reserve(songs.size());
    for (Song* song : songs) {
        if (const std::optional<QStringView> path = pathText(song->attributeValue(pathIndex), converted)) {
            const qsizetype before = seenPaths.size();
            seenPaths.insert(*path);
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
    const QLatin1StringView songEntity(Song::entityName());
    for (ManagedObject* object : objects) {
        const EntityDescription* entity = object->entityDescription();
        if (entity && entity->name == songEntity)
            songs.append(static_cast<Song*>(object));
    }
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
