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

void decideOnDeviceMessage(const char* tag)
{
    if (tagIs(tag, mainMidiReceiveEndpoint))
        answerBackupSyncRequest();
    MidiController* controller = MidiController::applicationDelegate();
    if (!controller)
        return;
    controller->checkMidi();
    if (tagIs(tag, spacebarMidiTriggerEndpoint))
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
