#pragma once
// The MIDI engine: its client with two input ports, an output port, the virtual input "Velmara Virtual
// Input" and the virtual output "Velmara Virtual Output"; the counts and name lists of the system's
// endpoints; devices remembered by unique ID; the backup-sync, HUI and stored-message senders.
//
// Runs on the main thread, except the backup-sync senders and the HUI senders, which may be called from
// the MIDI receive thread as well.
#include "platform/foundation/MainThread.h"
#include "platform/midisystem/MidiSystem.h"

#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

class MainMidi;
class MidiController;
class MidiMessage;
class Prefs;
class Song;

// The one engine, set by its constructor; the MIDI callbacks reach it here. Readable from any thread.
extern std::atomic<MainMidi*> activeMainMidi;

class MainMidi {
public:
    // Prepares the empty name lists, counts sources and destinations and becomes activeMainMidi.
    // Opens nothing.
    MainMidi();
    ~MainMidi();
    MainMidi(const MainMidi&) = delete;
    MainMidi& operator=(const MainMidi&) = delete;

    // The names the engine's MIDI client and virtual endpoints go by.
    static inline const QString clientName = QStringLiteral("Velmara Midi");
    static inline const QString virtualInputName = QStringLiteral("Velmara Virtual Input");
    static inline const QString virtualOutputName = QStringLiteral("Velmara Virtual Output");
    static constexpr int32_t virtualInputUniqueID = 19711971;
    static constexpr int32_t virtualOutputUniqueID = 19731973;
    // Destination position meaning "no destination carries that unique ID".
    static constexpr int32_t noDestinationPosition = 100;

    // Counting.
    void mainMidiGetNumberOfSources();
    void mainMidiGetNumberOfDestinations();

    // Client, ports and connections.
    void createMidiPort();
    void disconnectAllMidi();
    void connectToMidiSourceWithUniqueID();
    void disConnectFromMidiSourceWithUniqueID();
    void connectToSpacebarMidiSourceWithUniqueID();
    void disConnectFromSpacebarMidiSourceWithUniqueID();
    // Whether the space-bar device is connected to the space-bar input port while the same source is
    // connected to the input port: each of its messages then arrives on both. Any thread.
    bool spacebarDeviceIsInputDevice() const;

    // Backup sync on the virtual output: program changes 104 to 107 on channel 1.
    void sendOneZeroFour();
    void sendOneZeroFive();
    void sendOneZeroSix();
    void sendOneZeroSeven();
    // Schedule sendOneZeroFive after prefsBackupDelay, sendOneZeroSeven after twice it; from any thread.
    // A new timer cancels none still pending.
    void startBackupTimer();
    void startBackupTimer2();

    // HUI switch presses (press and release) on the virtual output.
    void sendMidiStop();
    void sendMidiReturnToZero();
    void sendMidiPeriod();
    void sendMidiNumKey0();
    void sendMidiNumKey1();
    void sendMidiNumKey2();
    void sendMidiNumKey3();
    void sendMidiNumKey4();
    void sendMidiNumKey5();
    void sendMidiNumKey6();
    void sendMidiNumKey7();
    void sendMidiNumKey8();
    void sendMidiNumKey9();

    // The song's outgoing message to the output device; the stored message to the destination it names.
    void sendLogicXMidiMessage(Song* song);
    void sendPallowMidiMessage(MidiMessage* message);

    // Device identity: positions and unique IDs.
    void grabAndStoreMidiSourceAsUniqueID(int32_t position);
    void grabAndStoreMidiSpacebarSourceAsUniqueID(int32_t position);
    void newConnectToMidiDestination(int32_t position);
    int32_t getUniqueIDOfMidiDestination(int32_t position);
    int32_t returnMidiDeviceForDestinationUsingUniqueID(int32_t uniqueID);
    void updateMidiDevicePopupSelection();
    void updateSpacebarMidiTriggerDevicePopupSelection();
    void updateMidiDeviceForDestinationPopupSelection();
    void checkIfSelectedDeviceRemoved();
    QString uniqueIDDevice();

    // Name lists.
    void populateNameCopyArray();
    void populateNameCopyArrayForDestination();
    // The one entry of a list without devices: "No Device", or that there is no MIDI server.
    static QString noDeviceName();

    // Properties. The name lists stay the same objects: a fill or a set replaces their contents.
    std::optional<long long> mainMidiNumberOfSources() const { return mainMidiNumberOfSources_; }
    void setMainMidiNumberOfSources(std::optional<long long> value) { mainMidiNumberOfSources_ = value; }
    std::optional<long long> mainMidiNumberOfDestinations() const { return mainMidiNumberOfDestinations_; }
    void setMainMidiNumberOfDestinations(std::optional<long long> value) { mainMidiNumberOfDestinations_ = value; }
    const QStringList& mNameCopyArray() const { return mNameCopyArray_; }
    void setMNameCopyArray(const QStringList& names) { mNameCopyArray_ = names; }
    const QStringList& mNameCopyArrayForDest() const { return mNameCopyArrayForDest_; }
    void setMNameCopyArrayForDest(const QStringList& names) { mNameCopyArrayForDest_ = names; }
    Song* importedSong() const { return importedSong_; }
    void setImportedSong(Song* song) { importedSong_ = song; }
    MidiMessage* importedMidiMessage() const { return importedMidiMessage_; }
    void setImportedMidiMessage(MidiMessage* message) { importedMidiMessage_ = message; }
    OneShotTimer backupTimer() const;
    void setBackupTimer(const OneShotTimer& timer);
    OneShotTimer backupTimer2() const;
    void setBackupTimer2(const OneShotTimer& timer);

    // Counts and references, as last set.
    long long nSrcs() const { return nSrcs_; }
    long long nDst() const { return nDst_; }
    MidiClientRef client() const { return client_; }
    MidiPortRef inPort() const { return inPort_; }
    MidiPortRef inPortSpacebar() const { return inPortSpacebar_; }
    MidiPortRef outPort() const { return outPort_; }
    MidiEndpointRef destVirtualsrc() const { return destVirtualsrc_; }
    MidiEndpointRef sourceVirtualsrc() const { return sourceVirtualsrc_; }

private:
    Prefs* prefs() const;
    MidiEndpointRef storedDevice(int32_t (Prefs::*uniqueIDSetting)() const) const;
    void publishOnVirtualOutput(std::initializer_list<uint8_t> bytes);
    void sendHuiSwitch(uint8_t zone, uint8_t port);
    struct OutgoingMessage {
        long long type = 0;
        long long channel = 0;
        long long number = 0;
        long long value = 0;
        int32_t destinationUniqueID = 0;
    };
    void sendSingleMessage(const OutgoingMessage& message);
    void sendToDestinationsWithUniqueID(std::span<const uint8_t> bytes, int32_t uniqueID);
    void scheduleBackupTimer(float delayFactor, void (MainMidi::*action)(), void (MainMidi::*store)(const OneShotTimer&));
    int32_t storeUniqueIDOfSource(int32_t position);
    MidiEndpointRef destinationAtPosition(int32_t position);
    std::optional<long long> lastSourcePositionWithUniqueID(int32_t uniqueID);
    std::optional<long long> lastDestinationPositionWithUniqueID(int32_t uniqueID);
    static void alignPositionSetting(Prefs& settings, std::optional<long long> found, int32_t uniqueID,
                                     void (Prefs::*setPosition)(std::optional<long long>), bool withAlerts);

    // Read on the receive thread while the main thread may replace them.
    std::atomic<long long> nSrcs_{0};
    std::atomic<long long> nDst_{0};
    std::atomic<MidiClientRef> client_{0};
    std::atomic<MidiPortRef> inPort_{0};
    std::atomic<MidiPortRef> inPortSpacebar_{0};
    std::atomic<MidiPortRef> outPort_{0};
    std::atomic<MidiEndpointRef> destVirtualsrc_{0};
    std::atomic<MidiEndpointRef> sourceVirtualsrc_{0};
    // The sources the engine connected to its two input ports, 0 for none.
    std::atomic<MidiEndpointRef> connectedInputDevice_{0};
    std::atomic<MidiEndpointRef> connectedSpacebarDevice_{0};

    std::optional<long long> mainMidiNumberOfSources_;
    std::optional<long long> mainMidiNumberOfDestinations_;
    QStringList mNameCopyArray_;
    QStringList mNameCopyArrayForDest_;
    Song* importedSong_ = nullptr;
    MidiMessage* importedMidiMessage_ = nullptr;

    // Handed weakly to closures that may outlive the engine (timers, main-thread hand-offs).
    std::shared_ptr<MainMidi*> lifetime_ = std::make_shared<MainMidi*>(this);
    mutable std::mutex timerAccess_;
    OneShotTimer backupTimer_;
    OneShotTimer backupTimer2_;
};
