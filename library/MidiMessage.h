/*
 * Gives typed access to a message record whose values live in the ManagedObject base under text
 * keys. Getters read a key as an optional number, setters write the same key, and the song is
 * reached as a related object rather than a value.
 */
#pragma once
// One MIDI message stored with a song.
#include "platform/objectstore/ManagedObject.h"

#include <optional>

// A declaration is enough for the pointers here, and it keeps this header and Song.h from
// including each other.
class Song;

class MidiMessage : public ManagedObject {
public:
    // Also the name under which the class is registered with the object store, so both follow a
    // change made here.
    static constexpr const char* entityName() { return "MidiMessage"; }

    // The key is spelled here and again in the setter; changing one alone would make them use
    // different attributes.
    std::optional<long long> mMccValue() const { return integerValue(QStringLiteral("mMccValue")); }
    void setMMccValue(std::optional<long long> value);
    std::optional<long long> mMinterface() const { return integerValue(QStringLiteral("mMinterface")); }
    void setMMinterface(std::optional<long long> value);
    std::optional<long long> mMinterfaceUniqueID() const { return integerValue(QStringLiteral("mMinterfaceUniqueID")); }
    void setMMinterfaceUniqueID(std::optional<long long> value);
    std::optional<long long> mMmessageType() const { return integerValue(QStringLiteral("mMmessageType")); }
    void setMMmessageType(std::optional<long long> value);
    std::optional<long long> mMprogOrCcNumber() const { return integerValue(QStringLiteral("mMprogOrCcNumber")); }
    void setMMprogOrCcNumber(std::optional<long long> value);
    std::optional<long long> mMchannel() const { return integerValue(QStringLiteral("mMchannel")); }
    void setMMchannel(std::optional<long long> value);

    // The song whose message list holds this message.
    Song* song() const;
    void setSong(Song* song);
};
