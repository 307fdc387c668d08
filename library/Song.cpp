/*
 * Stores a song's numbers, texts and relationships through ManagedObject's key-based calls. Plain
 * values pass through optionalValue(), which turns none into an invalid QVariant. Message lists
 * and the setlist travel as ManagedObject pointers and are cast back to their own types on
 * reading.
 */
#include "Song.h"

#include "MidiMessage.h"
#include "Setlist.h"

namespace {

// Keeps zero apart from none: 0 gives a valid QVariant holding 0, an empty optional an invalid
// one.
QVariant optionalValue(std::optional<long long> value)
{
    return value ? QVariant(qlonglong(*value)) : QVariant();
}

// Text that is present but has no characters still gives a valid QVariant; only an empty optional
// gives an invalid one.
QVariant optionalValue(const std::optional<QString>& value)
{
    return value ? QVariant(*value) : QVariant();
}

// One key for the list's reader and all its editing methods, so they cannot drift apart.
const QString kMidiMessage = QStringLiteral("midiMessage");

} // namespace

void Song::setCcValue(std::optional<long long> value) { setValueForKey(optionalValue(value), QStringLiteral("ccValue")); }
// The key is also the one the library's song sort descriptor names, so the two must stay equal.
void Song::setMidiIn(std::optional<long long> value) { setValueForKey(optionalValue(value), QStringLiteral("midiIn")); }
void Song::setMidiOutChannel(std::optional<long long> value) { setValueForKey(optionalValue(value), QStringLiteral("midiOutChannel")); }
void Song::setMidiOutEnabled(std::optional<long long> value) { setValueForKey(optionalValue(value), QStringLiteral("midiOutEnabled")); }
void Song::setMidiOutMessageType(std::optional<long long> value) { setValueForKey(optionalValue(value), QStringLiteral("midiOutMessageType")); }
// LibraryListCache watches only the controller's arrangement, so a path changed later without a
// new arrangement would leave its one-song-per-path list out of date.
void Song::setPath(const std::optional<QString>& value) { setValueForKey(optionalValue(value), QStringLiteral("path")); }
void Song::setProgOrCcNumber(std::optional<long long> value) { setValueForKey(optionalValue(value), QStringLiteral("progOrCcNumber")); }
void Song::setTitle(const std::optional<QString>& value) { setValueForKey(optionalValue(value), QStringLiteral("title")); }

QList<MidiMessage*> Song::midiMessage() const
{
    QList<MidiMessage*> messages;
    // Builds a new list on each call, so changing the result does not edit the record; use the
    // methods below for that. The cast relies on the relationship holding only MidiMessage
    // records.
    for (ManagedObject* object : objectsForKey(kMidiMessage))
        messages.append(static_cast<MidiMessage*>(object));
    return messages;
}

void Song::setMidiMessage(const QList<MidiMessage*>& messages)
{
    // Copies the pointers into a list of the base type, since the two list types do not convert
    // into each other.
    setObjectsForKey(QList<ManagedObject*>(messages.begin(), messages.end()), kMidiMessage);
}

void Song::addMidiMessageObject(MidiMessage* message) { addObjectForKey(message, kMidiMessage); }
void Song::insertMidiMessage(MidiMessage* message, qsizetype index) { insertObjectForKey(message, index, kMidiMessage); }
void Song::removeMidiMessageObject(MidiMessage* message) { removeObjectForKey(message, kMidiMessage); }

Setlist* Song::setlist() const
{
    // Null stays null through the cast, so a caller must check the result before using it.
    return static_cast<Setlist*>(objectForKey(QStringLiteral("setlist")));
}

void Song::setSetlist(Setlist* setlist)
{
    setObjectForKey(setlist, QStringLiteral("setlist"));
}
