/*
 * Carries the persisted settings as plain values between their user and a keyed archive. To save,
 * a caller fills a record through the setters and an archiver calls encodeWithCoder(); to load,
 * initWithCoder() hands back a filled record whose getters are then read. The accessors only copy
 * values: they check no range, notify nobody and do not depend on each other, so they can be
 * called in any order.
 */
#pragma once
// The archived form of the settings: one record with the fifteen persisted values, which is what the
// settings file holds. A Storage lives only while the file is written or read.
#include "platform/foundation/KeyedArchive.h"

#include <cstdint>
#include <memory>
#include <optional>

// Two kinds of field live here. Optional numbers can be unset; floats, 32-bit integers and
// booleans always hold a value, starting at zero or false. The type of a field also decides which
// coder call stores it, so changing a type changes the file format as well.
class Storage : public KeyedCoding {
public:
    // This name goes into the archive at the head of the class chain, so it belongs to the file
    // format and must not simply follow a rename of the C++ class.
    static QString archivedClassName() { return QStringLiteral("Storage"); }
    // Reads every field from its key; a missing key leaves the empty value of its coding.
    static std::unique_ptr<Storage> initWithCoder(KeyedUnarchiver& coder);

    QStringList archivedClassChain() const override;
    // Writes the fifteen fields under their keys, in the order of the file.
    void encodeWithCoder(KeyedArchiver& coder) const override;

    // Test the optional before using it: an empty one means that no number is stored, while 0 is a
    // number like any other.
    std::optional<long long> storageSelectedMidiDevice() const { return selectedMidiDevice_; }
    void setStorageSelectedMidiDevice(std::optional<long long> value) { selectedMidiDevice_ = value; }

    std::optional<long long> storageSelectedMidiOutDevice() const { return selectedMidiOutDevice_; }
    void setStorageSelectedMidiOutDevice(std::optional<long long> value) { selectedMidiOutDevice_ = value; }

    std::optional<long long> storageSelectedMidiChannel() const { return selectedMidiChannel_; }
    void setStorageSelectedMidiChannel(std::optional<long long> value) { selectedMidiChannel_ = value; }

    std::optional<long long> storageSelectedDAW() const { return selectedDAW_; }
    void setStorageSelectedDAW(std::optional<long long> value) { selectedDAW_ = value; }

    float storageSelectedDAWDelay() const { return selectedDAWDelay_; }
    void setStorageSelectedDAWDelay(float value) { selectedDAWDelay_ = value; }

    float storageBackupDelay() const { return backupDelay_; }
    void setStorageBackupDelay(float value) { backupDelay_ = value; }

    // A plain integer has no unset state, so 0 can mean either that 0 was stored or that the field
    // was never set.
    int32_t storageSelectedMidiDeviceUniqueID() const { return selectedMidiDeviceUniqueID_; }
    void setStorageSelectedMidiDeviceUniqueID(int32_t value) { selectedMidiDeviceUniqueID_ = value; }

    int32_t storageSelectedMidiDeviceDestinationUniqueID() const { return selectedMidiDeviceDestinationUniqueID_; }
    void setStorageSelectedMidiDeviceDestinationUniqueID(int32_t value) { selectedMidiDeviceDestinationUniqueID_ = value; }

    bool storageCreateVirtualPort() const { return createVirtualPort_; }
    void setStorageCreateVirtualPort(bool value) { createVirtualPort_ = value; }

    bool storageSpacebarMidiTrigger() const { return spacebarMidiTrigger_; }
    void setStorageSpacebarMidiTrigger(bool value) { spacebarMidiTrigger_ = value; }

    std::optional<long long> storageSelectedSpacebarMidiDevice() const { return selectedSpacebarMidiDevice_; }
    void setStorageSelectedSpacebarMidiDevice(std::optional<long long> value) { selectedSpacebarMidiDevice_ = value; }

    int32_t storageSelectedSpacebarMidiDeviceUniqueID() const { return selectedSpacebarMidiDeviceUniqueID_; }
    void setStorageSelectedSpacebarMidiDeviceUniqueID(int32_t value) { selectedSpacebarMidiDeviceUniqueID_ = value; }

    std::optional<long long> storageSelectedSpacebarMidiNote() const { return selectedSpacebarMidiNote_; }
    void setStorageSelectedSpacebarMidiNote(std::optional<long long> value) { selectedSpacebarMidiNote_ = value; }

    std::optional<long long> storageSelectedSpacebarMidiChannel() const { return selectedSpacebarMidiChannel_; }
    void setStorageSelectedSpacebarMidiChannel(std::optional<long long> value) { selectedSpacebarMidiChannel_ = value; }

    bool storageActive() const { return active_; }
    void setStorageActive(bool value) { active_ = value; }

private:
    std::optional<long long> selectedMidiDevice_;
    std::optional<long long> selectedMidiOutDevice_;
    std::optional<long long> selectedMidiChannel_;
    std::optional<long long> selectedDAW_;
    // The fields without an optional need these initialisers: without them a default-initialised
    // record would hold indeterminate values, and encoding it would write them to the file.
    float selectedDAWDelay_ = 0.0f;
    float backupDelay_ = 0.0f;
    int32_t selectedMidiDeviceUniqueID_ = 0;
    int32_t selectedMidiDeviceDestinationUniqueID_ = 0;
    bool createVirtualPort_ = false;
    bool spacebarMidiTrigger_ = false;
    std::optional<long long> selectedSpacebarMidiDevice_;
    int32_t selectedSpacebarMidiDeviceUniqueID_ = 0;
    std::optional<long long> selectedSpacebarMidiNote_;
    std::optional<long long> selectedSpacebarMidiChannel_;
    bool active_ = false;
};
