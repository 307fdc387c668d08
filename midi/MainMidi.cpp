/*
 * Builds and takes down the engine's client, ports and virtual endpoints, counts the system's
 * endpoints and connects the two chosen devices, each to its own input port. createMidiPort has to
 * run before the connect methods, which use its ports, and connections must be made again after
 * each run of it. Devices are looked up from the stored unique IDs at every call, and successful
 * connects and disconnects keep the records that spacebarDeviceIsInputDevice compares.
 */
#include "midi/MainMidi.h"

#include "library/Prefs.h"
#include "midi/MidiCallbacks.h"
#include "midi/MidiConnectionTags.h"
#include "midi/MidiController.h"

namespace {
const QString inputPortName = QStringLiteral("Input port");
const QString spacebarInputPortName = QStringLiteral("Spacebar input port");
const QString outputPortName = QStringLiteral("Output port");
const QString virtualEndpointModel = QStringLiteral("Nortig Software");
} // namespace

std::atomic<MainMidi*> activeMainMidi{nullptr};

MainMidi::MainMidi()
{
    mainMidiGetNumberOfSources();
    mainMidiGetNumberOfDestinations();
    // Published last, so a thread that reaches the engine through this pointer finds the counts
    // already made.
    activeMainMidi = this;
}

MainMidi::~MainMidi()
{
    // A failed exchange writes to its first argument, so it needs a local copy. The pointer is
    // cleared only if it still names this engine; one made later stays published.
    MainMidi* self = this;
    activeMainMidi.compare_exchange_strong(self, nullptr);
}

// Null while there is no application delegate, so callers must check.
Prefs* MainMidi::prefs() const
{
    MidiController* controller = MidiController::applicationDelegate();
    return controller ? controller->sharedPrefs() : nullptr;
}

void MainMidi::mainMidiGetNumberOfSources()
{
    nSrcs_ = static_cast<long long>(MidiSystem::numberOfSources());
    mainMidiNumberOfSources_ = nSrcs_.load();
    if (Prefs* settings = prefs())
        settings->setPrefsNumberOfActiveSources(mainMidiNumberOfSources_);
}

void MainMidi::mainMidiGetNumberOfDestinations()
{
    nDst_ = static_cast<long long>(MidiSystem::numberOfDestinations());
    bool ownVirtualInputListed = false;
    for (long long index = 0; index < nDst_; ++index) {
        const MidiEndpointRef destination = MidiSystem::destination(static_cast<std::size_t>(index));
        if (MidiSystem::stringProperty(destination, MidiProperty::name) == virtualInputName)
            ownVirtualInputListed = true;
    }
    // The engine's own virtual input is left out of the published count, while nDst_ keeps the
    // full number for walking the system's list. With 4 destinations, ours among them, nDst_ is 4
    // and the published count 3.
    mainMidiNumberOfDestinations_ = ownVirtualInputListed ? nDst_ - 1 : nDst_.load();
}

void MainMidi::createMidiPort()
{
    if (client_ != 0) {
        MidiSystem::disposeClient(client_);
        client_ = 0;
    }
    client_ = MidiSystem::createClient(clientName, midiNotifyProc, nullptr);
    // The new ports have no sources connected yet, so both records start again from 0.
    connectedInputDevice_ = 0;
    connectedSpacebarDevice_ = 0;

    MidiSystem::disposePort(inPort_);
    inPort_ = 0;
    inPort_ = MidiSystem::createInputPort(client_, inputPortName, midiInputReadProc, nullptr);

    MidiSystem::disposePort(inPortSpacebar_);
    inPortSpacebar_ = 0;
    // Both input ports share one read procedure; the tags given when connecting tell their sources
    // apart.
    inPortSpacebar_ = MidiSystem::createInputPort(client_, spacebarInputPortName, midiInputReadProc, nullptr);

    outPort_ = MidiSystem::createOutputPort(client_, outputPortName);

    destVirtualsrc_ = MidiSystem::createDestination(client_, virtualInputName, virtualInputReadProc, this);
    // A fixed ID lets other programs that remembered this endpoint find it again after a restart.
    MidiSystem::setIntegerProperty(destVirtualsrc_, MidiProperty::uniqueID, virtualInputUniqueID);
    MidiSystem::setStringProperty(destVirtualsrc_, MidiProperty::model, virtualEndpointModel);

    sourceVirtualsrc_ = MidiSystem::createSource(client_, virtualOutputName);
    MidiSystem::setIntegerProperty(sourceVirtualsrc_, MidiProperty::uniqueID, virtualOutputUniqueID);
    MidiSystem::setStringProperty(sourceVirtualsrc_, MidiProperty::model, virtualEndpointModel);
}

void MainMidi::disconnectAllMidi()
{
    // Counts afresh, so the loop covers the sources present now, whether or not they were
    // connected.
    mainMidiGetNumberOfSources();
    for (long long index = 0; index < nSrcs_; ++index)
        MidiSystem::disconnectSource(inPort_, MidiSystem::source(static_cast<std::size_t>(index)));
    connectedInputDevice_ = 0;
    MidiSystem::disposeEndpoint(destVirtualsrc_);
    MidiSystem::disposePort(inPort_);
    MidiSystem::disposePort(inPortSpacebar_);
    connectedSpacebarDevice_ = 0;
    MidiSystem::disposeClient(client_);
}

MidiEndpointRef MainMidi::storedDevice(int32_t (Prefs::*uniqueIDSetting)() const) const
{
    Prefs* settings = prefs();
    if (!settings)
        return 0;
    const int32_t uniqueID = (settings->*uniqueIDSetting)();
    // 0 means that nothing was chosen: it names no device.
    return uniqueID == 0 ? 0 : MidiSystem::findByUniqueID(uniqueID);
}

namespace {

void connectDevice(MidiPortRef port, MidiEndpointRef device, const char* tag, std::atomic<MidiEndpointRef>& connected)
{
    // A failed connection leaves the earlier record as it was.
    if (MidiSystem::connectSource(port, device, tag) == MidiResult::ok)
        connected = device;
}

void disconnectDevice(MidiPortRef port, MidiEndpointRef device, std::atomic<MidiEndpointRef>& connected)
{
    // Clears the record only if it names this device: disconnecting B while A is recorded keeps A.
    if (MidiSystem::disconnectSource(port, device) == MidiResult::ok && connected == device)
        connected = 0;
}

} // namespace

void MainMidi::connectToMidiSourceWithUniqueID()
{
    updateMidiDevicePopupSelection();
    connectDevice(inPort_, storedDevice(&Prefs::prefsSelectedMidiDeviceUniqueID), mainMidiReceiveEndpoint,
                  connectedInputDevice_);
}

void MainMidi::disConnectFromMidiSourceWithUniqueID()
{
    updateMidiDevicePopupSelection();
    // Uses the ID stored now, so call this before storing a new choice; afterwards it would look
    // up the new device and leave the old one connected.
    disconnectDevice(inPort_, storedDevice(&Prefs::prefsSelectedMidiDeviceUniqueID), connectedInputDevice_);
}

void MainMidi::connectToSpacebarMidiSourceWithUniqueID()
{
    updateSpacebarMidiTriggerDevicePopupSelection();
    connectDevice(inPortSpacebar_, storedDevice(&Prefs::prefsSelectedSpacebarMidiDeviceUniqueID),
                  spacebarMidiTriggerEndpoint, connectedSpacebarDevice_);
}

void MainMidi::disConnectFromSpacebarMidiSourceWithUniqueID()
{
    updateSpacebarMidiTriggerDevicePopupSelection();
    disconnectDevice(inPortSpacebar_, storedDevice(&Prefs::prefsSelectedSpacebarMidiDeviceUniqueID),
                     connectedSpacebarDevice_);
}

bool MainMidi::spacebarDeviceIsInputDevice() const
{
    // Read once, so both tests see the same value even if the main thread changes it. The test
    // against 0 keeps two unconnected ports from counting as the same device.
    const MidiEndpointRef spacebarDevice = connectedSpacebarDevice_;
    return spacebarDevice != 0 && spacebarDevice == connectedInputDevice_;
}
