#pragma once
// The one settings object: fifteen settings that survive a restart, kept in the settings file, and the
// number of MIDI sources at the engine's last count, which does not.
//
// The MIDI receive thread reads settings while the preferences window may replace them on the main
// thread, so every field is a lock-free atomic: a read yields the old or the new value, whole. Setters
// never save; each caller decides when to call saveDataToDisk().
#include <QByteArray>
#include <QString>

#include <atomic>
#include <climits>
#include <cstdint>
#include <optional>

class Storage;

// A number object or none, held in one atomic word. The number LLONG_MIN stands for "none" and is the one
// value such a field cannot hold.
class AtomicNumberObject {
public:
    explicit AtomicNumberObject(std::optional<long long> value = std::nullopt) { store(value); }
    AtomicNumberObject(const AtomicNumberObject&) = delete;
    AtomicNumberObject& operator=(const AtomicNumberObject&) = delete;

    std::optional<long long> load() const
    {
        const long long raw = word_.load(std::memory_order_acquire);
        if (raw == kNone)
            return std::nullopt;
        return raw;
    }
    void store(std::optional<long long> value) { word_.store(value.value_or(kNone), std::memory_order_release); }

private:
    static constexpr long long kNone = LLONG_MIN;
    std::atomic<long long> word_{kNone};
};

class Prefs {
public:
    // Fills the settings from the settings file; with no file there, takes the defaults and writes them.
    Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    // Rewrites the whole settings file from the current settings; a failure is not reported.
    void saveDataToDisk() const;
    // Saves only when a setting differs from what the file was last read or written with, so that quitting
    // leaves a file alone that nothing changed, a damaged one included.
    void saveChangesToDisk() const;
    // Full path of the settings file; creates its folder when nothing exists at the folder's path.
    static QString dataFilePath();

    std::optional<long long> prefsNumberOfActiveSources() const { return numberOfActiveSources_.load(); }
    void setPrefsNumberOfActiveSources(std::optional<long long> value) { numberOfActiveSources_.store(value); }

    std::optional<long long> prefsSelectedMidiDevice() const { return selectedMidiDevice_.load(); }
    void setPrefsSelectedMidiDevice(std::optional<long long> value) { selectedMidiDevice_.store(value); }

    std::optional<long long> prefsSelectedMidiOutDevice() const { return selectedMidiOutDevice_.load(); }
    void setPrefsSelectedMidiOutDevice(std::optional<long long> value) { selectedMidiOutDevice_.store(value); }

    std::optional<long long> prefsSelectedMidiChannel() const { return selectedMidiChannel_.load(); }
    void setPrefsSelectedMidiChannel(std::optional<long long> value) { selectedMidiChannel_.store(value); }

    std::optional<long long> prefsSelectedDAW() const { return selectedDAW_.load(); }
    void setPrefsSelectedDAW(std::optional<long long> value) { selectedDAW_.store(value); }

    float prefsSelectedDAWDelay() const { return selectedDAWDelay_.load(); }
    void setPrefsSelectedDAWDelay(float value) { selectedDAWDelay_.store(value); }

    float prefsBackupDelay() const { return backupDelay_.load(); }
    void setPrefsBackupDelay(float value) { backupDelay_.store(value); }

    int32_t prefsSelectedMidiDeviceUniqueID() const { return selectedMidiDeviceUniqueID_.load(); }
    void setPrefsSelectedMidiDeviceUniqueID(int32_t value) { selectedMidiDeviceUniqueID_.store(value); }

    int32_t prefsSelectedMidiDeviceDestinationUniqueID() const { return selectedMidiDeviceDestinationUniqueID_.load(); }
    void setPrefsSelectedMidiDeviceDestinationUniqueID(int32_t value)
    {
        selectedMidiDeviceDestinationUniqueID_.store(value);
    }

    bool prefsCreateVirtualPort() const { return createVirtualPort_.load(); }
    void setPrefsCreateVirtualPort(bool value) { createVirtualPort_.store(value); }

    bool spacebarMidiTrigger() const { return spacebarMidiTrigger_.load(); }
    void setSpacebarMidiTrigger(bool value) { spacebarMidiTrigger_.store(value); }

    std::optional<long long> prefsSelectedSpacebarMidiDevice() const { return selectedSpacebarMidiDevice_.load(); }
    void setPrefsSelectedSpacebarMidiDevice(std::optional<long long> value) { selectedSpacebarMidiDevice_.store(value); }

    int32_t prefsSelectedSpacebarMidiDeviceUniqueID() const { return selectedSpacebarMidiDeviceUniqueID_.load(); }
    void setPrefsSelectedSpacebarMidiDeviceUniqueID(int32_t value) { selectedSpacebarMidiDeviceUniqueID_.store(value); }

    std::optional<long long> prefsSelectedSpacebarMidiNote() const { return selectedSpacebarMidiNote_.load(); }
    void setPrefsSelectedSpacebarMidiNote(std::optional<long long> value) { selectedSpacebarMidiNote_.store(value); }

    std::optional<long long> prefsSelectedSpacebarMidiChannel() const { return selectedSpacebarMidiChannel_.load(); }
    void setPrefsSelectedSpacebarMidiChannel(std::optional<long long> value)
    {
        selectedSpacebarMidiChannel_.store(value);
    }

    bool prefsActive() const { return active_.load(); }
    void setPrefsActive(bool value) { active_.store(value); }

private:
    void setDefaults();
    void takeValuesFrom(const Storage& storage);
    void giveValuesTo(Storage& storage) const;
    QByteArray archive() const;

    AtomicNumberObject numberOfActiveSources_;
    AtomicNumberObject selectedMidiDevice_;
    AtomicNumberObject selectedMidiOutDevice_;
    AtomicNumberObject selectedMidiChannel_;
    AtomicNumberObject selectedDAW_;
    std::atomic<float> selectedDAWDelay_{0.0f};
    std::atomic<float> backupDelay_{0.0f};
    std::atomic<int32_t> selectedMidiDeviceUniqueID_{0};
    std::atomic<int32_t> selectedMidiDeviceDestinationUniqueID_{0};
    std::atomic<bool> createVirtualPort_{false};
    std::atomic<bool> spacebarMidiTrigger_{false};
    AtomicNumberObject selectedSpacebarMidiDevice_;
    std::atomic<int32_t> selectedSpacebarMidiDeviceUniqueID_{0};
    AtomicNumberObject selectedSpacebarMidiNote_;
    AtomicNumberObject selectedSpacebarMidiChannel_;
    std::atomic<bool> active_{false};
    // The archive of the settings as the file last held them (the defaults when it could not be read);
    // only the main thread, which reads and saves, touches it.
    mutable QByteArray archiveOnDisk_;
};
