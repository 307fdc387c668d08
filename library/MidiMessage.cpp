/*
 * Writes a message's numbers and its song through the key-based setters of ManagedObject, so the
 * class keeps no fields of its own.
 */
#include "MidiMessage.h"

#include "Song.h"

namespace {
// None becomes an invalid QVariant, while 0 becomes a valid one holding 0, so "not set" and "zero"
// stay distinct in what is passed on.
QVariant optionalValue(std::optional<long long> value)
{
    return value ? QVariant(qlonglong(*value)) : QVariant();
}
} // namespace

void MidiMessage::setMMccValue(std::optional<long long> value) { setValueForKey(optionalValue(value), QStringLiteral("mMccValue")); }
void MidiMessage::setMMinterface(std::optional<long long> value) { setValueForKey(optionalValue(value), QStringLiteral("mMinterface")); }
void MidiMessage::setMMinterfaceUniqueID(std::optional<long long> value) { setValueForKey(optionalValue(value), QStringLiteral("mMinterfaceUniqueID")); }
void MidiMessage::setMMmessageType(std::optional<long long> value) { setValueForKey(optionalValue(value), QStringLiteral("mMmessageType")); }
void MidiMessage::setMMprogOrCcNumber(std::optional<long long> value) { setValueForKey(optionalValue(value), QStringLiteral("mMprogOrCcNumber")); }
void MidiMessage::setMMchannel(std::optional<long long> value) { setValueForKey(optionalValue(value), QStringLiteral("mMchannel")); }

Song* MidiMessage::song() const
{
    // The cast is unchecked: it relies on the key "song" leading to a Song record. A null pointer
    // stays null.
    return static_cast<Song*>(objectForKey(QStringLiteral("song")));
}

void MidiMessage::setSong(Song* song)
{
    setObjectForKey(song, QStringLiteral("song"));
}
