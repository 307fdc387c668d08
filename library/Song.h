/*
 * Typed view of a song record whose data lives in the ManagedObject base under text keys. Values
 * are optional, so a caller can tell a missing number or text from zero or empty text. A song also
 * links to an ordered list of messages and to a setlist, both reached through pointers to other
 * records.
 */
#pragma once
// One library song, or one entry of a setlist (a separate record sharing the library song's path).
#include "platform/objectstore/ManagedObject.h"

#include <QList>
#include <QString>

#include <optional>

// Declarations suffice for pointers and lists of pointers, and avoid a circle of includes with the
// headers that name Song in turn.
class MidiMessage;
class Setlist;

class Song : public ManagedObject {
public:
    // LibraryList compares a record's entity name with this text before casting it to Song, and
    // registration uses it too.
    static constexpr const char* entityName() { return "Song"; }

    std::optional<long long> ccValue() const { return integerValue(QStringLiteral("ccValue")); }
    void setCcValue(std::optional<long long> value);
    std::optional<long long> midiIn() const { return integerValue(QStringLiteral("midiIn")); }
    void setMidiIn(std::optional<long long> value);
    std::optional<long long> midiOutChannel() const { return integerValue(QStringLiteral("midiOutChannel")); }
    void setMidiOutChannel(std::optional<long long> value);
    std::optional<long long> midiOutEnabled() const { return integerValue(QStringLiteral("midiOutEnabled")); }
    void setMidiOutEnabled(std::optional<long long> value);
    std::optional<long long> midiOutMessageType() const { return integerValue(QStringLiteral("midiOutMessageType")); }
    void setMidiOutMessageType(std::optional<long long> value);
    // LibraryList looks this attribute up by the same key to find duplicates; songs without a path
    // are never treated as duplicates of each other.
    std::optional<QString> path() const { return stringValue(QStringLiteral("path")); }
    void setPath(const std::optional<QString>& value);
    std::optional<long long> progOrCcNumber() const { return integerValue(QStringLiteral("progOrCcNumber")); }
    void setProgOrCcNumber(std::optional<long long> value);
    std::optional<QString> title() const { return stringValue(QStringLiteral("title")); }
    void setTitle(const std::optional<QString>& value);

    // The ordered list of this record's messages.
    QList<MidiMessage*> midiMessage() const;
    // Takes the whole list in its new order; the methods after it edit one message at a time.
    void setMidiMessage(const QList<MidiMessage*>& messages);
    void addMidiMessageObject(MidiMessage* message);
    void insertMidiMessage(MidiMessage* message, qsizetype index);
    void removeMidiMessageObject(MidiMessage* message);

    // The setlist whose song list holds this record, or none.
    Setlist* setlist() const;
    // Takes a pointer to a setlist, or null for none.
    void setSetlist(Setlist* setlist);
};
