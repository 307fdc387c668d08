#include "midi/MidiCallbacks.h"

#include "midi/LastMidiMessage.h"
#include "midi/MainMidi.h"
#include "midi/MidiCapture.h"
#include "midi/MidiConnectionTags.h"
#include "midi/MidiController.h"
#include "platform/foundation/NotificationCenter.h"

#include <cstring>

namespace {

constexpr int deviceNumberOffset = 1;
constexpr int virtualInputNumberOffset = 0;

bool tagIs(const char* tag, const char* expected)
{
    return std::strcmp(tag, expected) == 0;
}

void answerBackupSyncRequest()
{
    MainMidi* engine = activeMainMidi.load();
    if (!engine)
        return;
    const long long number = lastMidiNumber;
    if (number == 102) {
        engine->sendOneZeroFour();
        engine->startBackupTimer();
    } else if (number == 101) {
        engine->sendOneZeroSix();
        engine->startBackupTimer();
        engine->startBackupTimer2();
    }
}

// A space-bar device that is the input device too reaches the system through both input ports: its
// messages are decided for the commands as they come through the input port, and only the space-bar
// decision is made as they come through the space-bar port.
void decideOnDeviceMessage(const char* tag)
{
    const bool fromSpacebarPort = tagIs(tag, spacebarMidiTriggerEndpoint);
    if (tagIs(tag, mainMidiReceiveEndpoint))
        answerBackupSyncRequest();
    MidiController* controller = MidiController::applicationDelegate();
    if (!controller)
        return;
    const MainMidi* engine = activeMainMidi.load();
    if (!(fromSpacebarPort && engine && engine->spacebarDeviceIsInputDevice()))
        controller->checkMidi();
    if (fromSpacebarPort)
        controller->checkMidiSpacebar();
}

} // namespace

void midiInputReadProc(const MidiPacketList& packets, void* /*readProcRefCon*/, const void* connectionRefCon)
{
    if (!connectionRefCon)
        return;
    const char* tag = static_cast<const char*>(connectionRefCon);
    for (const MidiPacket& packet : packets)
        midicapture::forEachCapturedMessage(packet.data, deviceNumberOffset, [tag] { decideOnDeviceMessage(tag); });
}

void virtualInputReadProc(const MidiPacketList& packets, void* /*readProcRefCon*/, const void* /*connectionRefCon*/)
{
    for (const MidiPacket& packet : packets)
        midicapture::forEachCapturedMessage(packet.data, virtualInputNumberOffset, [] {});
    if (MidiController* controller = MidiController::applicationDelegate())
        controller->checkMidi();
}

void midiNotifyProc(const MidiNotification& notification, void* /*refCon*/)
{
    // Views that list endpoints (the destinations of MIDI messages) show the change at once.
    NotificationCenter::defaultCenter().postNotification(MidiEndpointsChangedNotification);
    if (notification.messageID != kMidiMsgObjectRemoved && notification.messageID != kMidiMsgPropertyChanged)
        return;
    MidiController* controller = MidiController::applicationDelegate();
    if (!controller)
        return;
    if (MainMidi* engine = controller->mainMidiObject())
        engine->checkIfSelectedDeviceRemoved();
}
