#include "library/Prefs.h"

#include "library/Storage.h"
#include "platform/foundation/AtomicFileWriter.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kRootKey = QStringLiteral("Data");

bool somethingExistsAt(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The whole file, or nothing when it cannot be read or is larger than any settings archive can be. The
// read takes a buffer of the file's size (not of the largest archive's), and a file that does not end
// where its size says (a device, a file still growing) is not read on.
QByteArray readSettingsFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > KeyedUnarchiver::kMaximumArchiveSize)
        return {};
    const QByteArray bytes = file.read(file.size() + 1);
    if (bytes.size() > file.size())
        return {};
    return bytes;
}

} // namespace

Prefs::Prefs()
{
    const QString path = dataFilePath();
    if (!somethingExistsAt(path)) {
        setDefaults();
        saveDataToDisk();
        return;
    }
    KeyedUnarchiver coder(readSettingsFile(path));
    const std::unique_ptr<Storage> storage = coder.decodeObjectOfClass<Storage>(kRootKey);
    if (coder.failed()) {
        // A damaged file is left as it is; the next save of a changed setting replaces it.
        setDefaults();
    } else {
        // An archive without a Storage under the root key reads as all keys missing.
        takeValuesFrom(storage ? *storage : Storage());
    }
    archiveOnDisk_ = archive();
}

void Prefs::setDefaults()
{
    setPrefsSelectedMidiDevice(0);
    setPrefsSelectedMidiOutDevice(0);
    setPrefsSelectedMidiChannel(1);
    setPrefsSelectedDAW(0);
    setPrefsSelectedDAWDelay(1.2f);
    setPrefsBackupDelay(1.0f);
    setPrefsSelectedMidiDeviceUniqueID(0);
    setPrefsSelectedMidiDeviceDestinationUniqueID(0);
    setPrefsCreateVirtualPort(false);
    setSpacebarMidiTrigger(false);
    setPrefsSelectedSpacebarMidiDevice(0);
    setPrefsSelectedSpacebarMidiDeviceUniqueID(0);
    setPrefsSelectedSpacebarMidiNote(0);
    setPrefsSelectedSpacebarMidiChannel(1);
    setPrefsActive(true);
}

void Prefs::takeValuesFrom(const Storage& storage)
{
    setPrefsSelectedMidiDevice(storage.storageSelectedMidiDevice());
    setPrefsSelectedMidiOutDevice(storage.storageSelectedMidiOutDevice());
    setPrefsSelectedMidiChannel(storage.storageSelectedMidiChannel());
    setPrefsSelectedDAW(storage.storageSelectedDAW());
    setPrefsSelectedDAWDelay(storage.storageSelectedDAWDelay());
    setPrefsBackupDelay(storage.storageBackupDelay());
    setPrefsSelectedMidiDeviceUniqueID(storage.storageSelectedMidiDeviceUniqueID());
    setPrefsSelectedMidiDeviceDestinationUniqueID(storage.storageSelectedMidiDeviceDestinationUniqueID());
    setPrefsCreateVirtualPort(storage.storageCreateVirtualPort());
    setSpacebarMidiTrigger(storage.storageSpacebarMidiTrigger());
    setPrefsSelectedSpacebarMidiDevice(storage.storageSelectedSpacebarMidiDevice());
    setPrefsSelectedSpacebarMidiDeviceUniqueID(storage.storageSelectedSpacebarMidiDeviceUniqueID());
    setPrefsSelectedSpacebarMidiNote(storage.storageSelectedSpacebarMidiNote());
    setPrefsSelectedSpacebarMidiChannel(storage.storageSelectedSpacebarMidiChannel());
    setPrefsActive(storage.storageActive());
}

void Prefs::giveValuesTo(Storage& storage) const
{
    storage.setStorageSelectedMidiDevice(prefsSelectedMidiDevice());
    storage.setStorageSelectedMidiOutDevice(prefsSelectedMidiOutDevice());
    storage.setStorageSelectedMidiChannel(prefsSelectedMidiChannel());
    storage.setStorageSelectedDAW(prefsSelectedDAW());
    storage.setStorageSelectedDAWDelay(prefsSelectedDAWDelay());
    storage.setStorageBackupDelay(prefsBackupDelay());
    storage.setStorageSelectedMidiDeviceUniqueID(prefsSelectedMidiDeviceUniqueID());
    storage.setStorageSelectedMidiDeviceDestinationUniqueID(prefsSelectedMidiDeviceDestinationUniqueID());
    storage.setStorageCreateVirtualPort(prefsCreateVirtualPort());
    storage.setStorageSpacebarMidiTrigger(spacebarMidiTrigger());
    storage.setStorageSelectedSpacebarMidiDevice(prefsSelectedSpacebarMidiDevice());
    storage.setStorageSelectedSpacebarMidiDeviceUniqueID(prefsSelectedSpacebarMidiDeviceUniqueID());
    storage.setStorageSelectedSpacebarMidiNote(prefsSelectedSpacebarMidiNote());
    storage.setStorageSelectedSpacebarMidiChannel(prefsSelectedSpacebarMidiChannel());
    storage.setStorageActive(prefsActive());
}

QByteArray Prefs::archive() const
{
    Storage storage;
    giveValuesTo(storage);
    KeyedArchiver archiver;
    archiver.encodeObject(&storage, kRootKey);
    return archiver.encodedData();
}

void Prefs::saveDataToDisk() const
{
    const QByteArray settings = archive();
    // The old file stays whole unless the new one has reached the disk; a failure is not reported.
    AtomicFileWriter file(dataFilePath());
    if (file.open() && file.write(settings) && file.commit())
        archiveOnDisk_ = settings;
}

void Prefs::saveChangesToDisk() const
{
    if (archive() != archiveOnDisk_)
        saveDataToDisk();
}

QString Prefs::dataFilePath()
{
    const QString folder = applicationSupportDirectory() + QStringLiteral("/Velmara/");
    if (!somethingExistsAt(folder.chopped(1)))
        QDir().mkpath(folder);
    return folder + QStringLiteral("Velmara.velmaraprefs");
}
