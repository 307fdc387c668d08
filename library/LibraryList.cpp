#include "LibraryList.h"

#include "Song.h"

#include <QSet>
#include <QStringView>

#include <deque>
#include <optional>
#include <vector>

namespace LibraryList {

namespace {

// How many records ahead a loop asks for memory: enough to cover a miss while the loop does its work.
constexpr qsizetype kFetchDistance = 16;
// The part of a record that holds its entity and where its attributes are.
constexpr qsizetype kRecordHead = 128;

// Asks for the first `bytes` of memory at `address`.
void prefetch(const void* address, qsizetype bytes)
{
    const char* begin = static_cast<const char*>(address);
    for (const char* line = begin; line < begin + bytes; line += 64)
        __builtin_prefetch(line);
    __builtin_prefetch(begin + bytes - 1);
}

// Asks for the head of the record (or value) `kFetchDistance` places ahead of `i`.
template<typename Container>
void fetchAhead(const Container& pointers, qsizetype i, qsizetype bytes)
{
    if (i + kFetchDistance < qsizetype(pointers.size()))
        prefetch(pointers[i + kFetchDistance], bytes);
}

void prefetchText(QStringView text)
{
    if (!text.isEmpty())
        prefetch(text.data(), text.size() * qsizetype(sizeof(QChar)));
}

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
    // The library runs this on every row count over thousands of records spread through memory, so the
    // time goes into waiting for memory. Each step below is a loop of its own whose records are independent
    // and fetched ahead, so that many reads are under way at once; paths are viewed in place and no
    // reference count is touched (an atomic update would make the following reads wait).
    const int pathIndex = songs.first()->entity().attributeIndex(QStringLiteral("path"));
    const qsizetype count = songs.size();
    std::vector<const QVariant*> values(count);
    for (qsizetype i = 0; i < count; ++i) {
        fetchAhead(songs, i, kRecordHead);
        values[i] = &songs[i]->attributeValue(pathIndex);
    }
    std::deque<QString> converted;
    std::vector<std::optional<QStringView>> paths(count);
    for (qsizetype i = 0; i < count; ++i) {
        fetchAhead(values, i, qsizetype(sizeof(QVariant)));
        paths[i] = pathText(*values[i], converted);
    }
    kept.reserve(count);
    QSet<QStringView> seenPaths;
    seenPaths.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        if (i + kFetchDistance < count && paths[i + kFetchDistance])
            prefetchText(*paths[i + kFetchDistance]);
        if (paths[i]) {
            const qsizetype before = seenPaths.size();
            seenPaths.insert(*paths[i]);
            if (seenPaths.size() == before)
                continue;
        }
        kept.append(songs[i]);
    }
    return kept;
}

QList<Song*> songsOf(const QList<ManagedObject*>& objects)
{
    QList<Song*> songs;
    songs.reserve(objects.size());
    const QLatin1StringView songEntity(Song::entityName());
    for (qsizetype i = 0; i < objects.size(); ++i) {
        fetchAhead(objects, i, kRecordHead);
        const EntityDescription* entity = objects[i]->entityDescription();
        if (entity && entity->name == songEntity)
            songs.append(static_cast<Song*>(objects[i]));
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
