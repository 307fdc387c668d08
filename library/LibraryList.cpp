#include "LibraryList.h"

#include "Song.h"

#include <QSet>
#include <QStringView>

#include <algorithm>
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

// Paths seen in a pass over songs: the first song of each path, and every song without one, is new.
class FirstOfEachPath {
public:
    explicit FirstOfEachPath(qsizetype songs) { seenPaths_.reserve(songs); }
    bool admits(const Song& song, int pathIndex)
    {
        const std::optional<QStringView> path = pathText(song.attributeValue(pathIndex), converted_);
        if (!path)
            return true;
        const qsizetype before = seenPaths_.size();
        seenPaths_.insert(*path);
        return seenPaths_.size() != before;
    }

private:
    std::deque<QString> converted_;
    QSet<QStringView> seenPaths_;
};

// Same text; paths of one library share their folders, so their ends differ first.
bool samePath(QStringView a, QStringView b)
{
    return a.size() == b.size() && std::equal(a.rbegin(), a.rend(), b.rbegin());
}

bool isSong(const ManagedObject& object)
{
    const EntityDescription* entity = object.entityDescription();
    return entity && entity->name == QLatin1StringView(Song::entityName());
}

} // namespace

QList<Song*> removeDuplicatesInArray(const QList<Song*>& songs)
{
    QList<Song*> kept;
    if (songs.isEmpty())
        return kept;
    // Paths are viewed in place, without copying a text for every song.
    const int pathIndex = songs.first()->entity().attributeIndex(QStringLiteral("path"));
    FirstOfEachPath firstOfEachPath(songs.size());
    kept.reserve(songs.size());
    for (Song* song : songs)
        if (firstOfEachPath.admits(*song, pathIndex))
            kept.append(song);
    return kept;
}

void songsAndLibraryList(const QList<ManagedObject*>& objects, QList<Song*>& songs, QList<Song*>& library)
{
    songs.clear();
    library.clear();
    songs.reserve(objects.size());
    library.reserve(objects.size());
    // One pass: a large library does not fit in the processor's caches, so each record is read once.
    FirstOfEachPath firstOfEachPath(objects.size());
    int pathIndex = -1;
    for (ManagedObject* object : objects) {
        if (!isSong(*object))
            continue;
        auto* song = static_cast<Song*>(object);
        if (pathIndex < 0)
            pathIndex = song->entity().attributeIndex(QStringLiteral("path"));
        songs.append(song);
        if (firstOfEachPath.admits(*song, pathIndex))
            library.append(song);
    }
}

QList<Song*> songsWithPath(const QList<Song*>& songs, const std::optional<QString>& path)
{
    QList<Song*> found;
    if (songs.isEmpty())
        return found;
    // Compared in place: deleting or numbering a song looks at every record.
    const int pathIndex = songs.first()->entity().attributeIndex(QStringLiteral("path"));
    std::deque<QString> converted;
    for (Song* song : songs) {
        const std::optional<QStringView> text = pathText(song->attributeValue(pathIndex), converted);
        if (text.has_value() == path.has_value() && (!text || samePath(*text, *path)))
            found.append(song);
        converted.clear();
    }
    return found;
}

QList<Song*> songsOf(const QList<ManagedObject*>& objects)
{
    QList<Song*> songs;
    songs.reserve(objects.size());
    for (ManagedObject* object : objects)
        if (isSong(*object))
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
