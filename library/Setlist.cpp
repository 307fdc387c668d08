/*
 * Reads and writes a setlist's values and its ordered songs through ManagedObject's key-based
 * calls, converting between typed optionals or Song lists and what the base class takes.
 */
#include "Setlist.h"

#include "Song.h"

namespace {
// Shared by every call on the song list, so they all address the same relationship.
const QString kSong = QStringLiteral("song");
}

std::optional<QDateTime> Setlist::dateCreated() const
{
    const QVariant value = valueForKey(QStringLiteral("dateCreated"));
    // Checked first because toDateTime() on no value would give an invalid date inside a filled
    // optional.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toDateTime();
}

void Setlist::setDateCreated(const std::optional<QDateTime>& value)
{
    setValueForKey(value ? QVariant(*value) : QVariant(), QStringLiteral("dateCreated"));
}

void Setlist::setName(const std::optional<QString>& value)
{
    setValueForKey(value ? QVariant(*value) : QVariant(), QStringLiteral("name"));
}

QList<Song*> Setlist::song() const
{
    QList<Song*> songs;
    // The cast is unchecked and relies on this relationship holding only Song records.
    for (ManagedObject* object : objectsForKey(kSong))
        songs.append(static_cast<Song*>(object));
    return songs;
}

void Setlist::setSong(const QList<Song*>& songs)
{
    // A QList of Song pointers is not a QList of ManagedObject pointers, so a new list is made
    // element by element; the conversion needs the full definition from Song.h.
    setObjectsForKey(QList<ManagedObject*>(songs.begin(), songs.end()), kSong);
}

void Setlist::addSongObject(Song* song) { addObjectForKey(song, kSong); }
void Setlist::insertSong(Song* song, qsizetype index) { insertObjectForKey(song, index, kSong); }
void Setlist::removeSongObject(Song* song) { removeObjectForKey(song, kSong); }

void Setlist::awakeFromInsert()
{
    // The time is the local one, and it goes through the ordinary setter, so a later
    // setDateCreated() replaces it.
    setDateCreated(QDateTime::currentDateTime());
}
