/*
 * Pairs each record class's entity name with a factory for that class; LibraryList casts a record
 * to Song on its entity name alone, so a mismatched pair would make that cast invalid.
 */
#include "LibraryRecords.h"

#include "Install.h"
#include "MidiMessage.h"
#include "Setlist.h"
#include "Song.h"

void registerLibraryRecordClasses()
{
    ManagedObject::registerClass(QString::fromLatin1(Song::entityName()), [] { return new Song; });
    ManagedObject::registerClass(QString::fromLatin1(Setlist::entityName()), [] { return new Setlist; });
    ManagedObject::registerClass(QString::fromLatin1(MidiMessage::entityName()), [] { return new MidiMessage; });
    ManagedObject::registerClass(QString::fromLatin1(Install::entityName()), [] { return new Install; });
}
