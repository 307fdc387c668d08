/*
 * Turns the settings record into keyed-archive entries and back. Encoding reads each value through
 * its getter and writes it under a key constant; decoding makes a new record and passes each
 * decoded value to the matching setter. The two directions agree only through the shared key
 * constants and the kind of coder call chosen per field, so a field that is added or retyped has
 * to change in both.
 */
#include "library/Storage.h"

namespace {
// These texts name the values inside the settings file, so they are part of its format: after a
// rename, a value saved under the old text is no longer found and its field comes back empty. The
// names of the C++ constants can change freely.
const QString kSelectedMidiDevice = QStringLiteral("StorageSelectedMidiDevice");
const QString kSelectedMidiOutDevice = QStringLiteral("StorageSelectedMidiOutDevice");
const QString kSelectedMidiChannel = QStringLiteral("StorageSelectedMidiChannel");
const QString kSelectedDAW = QStringLiteral("StorageSelectedDAW");
const QString kSelectedDAWDelay = QStringLiteral("StorageSelectedDAWDelay");
const QString kBackupDelay = QStringLiteral("StorageBackupDelay");
const QString kSelectedMidiDeviceUniqueID = QStringLiteral("StorageSelectedMidiDeviceUniqueID");
const QString kSelectedMidiDeviceDestinationUniqueID = QStringLiteral("StorageSelectedMidiDeviceDestinationUniqueID");
const QString kCreateVirtualPort = QStringLiteral("StorageCreateVirtualPort");
const QString kSpacebarMidiTrigger = QStringLiteral("StorageSpacebarMidiTrigger");
const QString kSelectedSpacebarMidiDevice = QStringLiteral("StorageSelectedSpacebarMidiDevice");
const QString kSelectedSpacebarMidiDeviceUniqueID = QStringLiteral("StorageSelectedSpacebarMidiDeviceUniqueID");
const QString kSelectedSpacebarMidiNote = QStringLiteral("StorageSelectedSpacebarMidiNote");
const QString kSelectedSpacebarMidiChannel = QStringLiteral("StorageSelectedSpacebarMidiChannel");
const QString kActive = QStringLiteral("StorageActive");
} // namespace

QStringList Storage::archivedClassChain() const
{
    // Most derived name first and root last, the order in which a keyed archive lists the classes
    // of an object.
    return {archivedClassName(), QStringLiteral("NSObject")};
}

void Storage::encodeWithCoder(KeyedArchiver& coder) const
{
    // The optional itself is handed over, not a number taken out of it, so an unset choice stays
    // distinct from a chosen 0.
    coder.encodeNumberObject(storageSelectedMidiDevice(), kSelectedMidiDevice);
    coder.encodeNumberObject(storageSelectedMidiOutDevice(), kSelectedMidiOutDevice);
    coder.encodeNumberObject(storageSelectedMidiChannel(), kSelectedMidiChannel);
    coder.encodeNumberObject(storageSelectedDAW(), kSelectedDAW);
    coder.encodeFloat(storageSelectedDAWDelay(), kSelectedDAWDelay);
    coder.encodeFloat(storageBackupDelay(), kBackupDelay);
    coder.encodeInt32(storageSelectedMidiDeviceUniqueID(), kSelectedMidiDeviceUniqueID);
    coder.encodeInt32(storageSelectedMidiDeviceDestinationUniqueID(), kSelectedMidiDeviceDestinationUniqueID);
    coder.encodeBool(storageCreateVirtualPort(), kCreateVirtualPort);
    coder.encodeBool(storageSpacebarMidiTrigger(), kSpacebarMidiTrigger);
    coder.encodeNumberObject(storageSelectedSpacebarMidiDevice(), kSelectedSpacebarMidiDevice);
    coder.encodeInt32(storageSelectedSpacebarMidiDeviceUniqueID(), kSelectedSpacebarMidiDeviceUniqueID);
    coder.encodeNumberObject(storageSelectedSpacebarMidiNote(), kSelectedSpacebarMidiNote);
    coder.encodeNumberObject(storageSelectedSpacebarMidiChannel(), kSelectedSpacebarMidiChannel);
    coder.encodeBool(storageActive(), kActive);
}

std::unique_ptr<Storage> Storage::initWithCoder(KeyedUnarchiver& coder)
{
    // Each field is overwritten below with what the coder returns, so the member defaults of the
    // header do not survive for keys that the file lacks. Giving a member another default changes
    // fresh records, not records read from a file.
    auto storage = std::make_unique<Storage>();
    storage->setStorageSelectedMidiDevice(coder.decodeNumberObject(kSelectedMidiDevice));
    storage->setStorageSelectedMidiOutDevice(coder.decodeNumberObject(kSelectedMidiOutDevice));
    storage->setStorageSelectedMidiChannel(coder.decodeNumberObject(kSelectedMidiChannel));
    storage->setStorageSelectedDAW(coder.decodeNumberObject(kSelectedDAW));
    storage->setStorageSelectedDAWDelay(coder.decodeFloat(kSelectedDAWDelay));
    storage->setStorageBackupDelay(coder.decodeFloat(kBackupDelay));
    storage->setStorageSelectedMidiDeviceUniqueID(coder.decodeInt32(kSelectedMidiDeviceUniqueID));
    storage->setStorageSelectedMidiDeviceDestinationUniqueID(coder.decodeInt32(kSelectedMidiDeviceDestinationUniqueID));
    storage->setStorageCreateVirtualPort(coder.decodeBool(kCreateVirtualPort));
    storage->setStorageSpacebarMidiTrigger(coder.decodeBool(kSpacebarMidiTrigger));
    storage->setStorageSelectedSpacebarMidiDevice(coder.decodeNumberObject(kSelectedSpacebarMidiDevice));
    storage->setStorageSelectedSpacebarMidiDeviceUniqueID(coder.decodeInt32(kSelectedSpacebarMidiDeviceUniqueID));
    storage->setStorageSelectedSpacebarMidiNote(coder.decodeNumberObject(kSelectedSpacebarMidiNote));
    storage->setStorageSelectedSpacebarMidiChannel(coder.decodeNumberObject(kSelectedSpacebarMidiChannel));
    storage->setStorageActive(coder.decodeBool(kActive));
    // The caller owns the record, which is non-null even when none of the keys were present.
    return storage;
}
