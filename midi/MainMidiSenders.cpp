// What the engine sends: backup-sync program changes and HUI switch presses on the virtual output, and
// single messages through the output port to one destination.
#include "midi/MainMidi.h"

#include "library/MidiMessage.h"
#include "library/Prefs.h"
#include "library/Song.h"

#include <array>

void MainMidi::publishOnVirtualOutput(std::initializer_list<uint8_t> bytes)
{
    MidiSystem::publish(sourceVirtualsrc_, MidiPacketList::single(bytes));
}

void MainMidi::sendOneZeroFour()
{
    publishOnVirtualOutput({0xC0, 0x68});
}

void MainMidi::sendOneZeroFive()
{
    publishOnVirtualOutput({0xC0, 0x69});
}

void MainMidi::sendOneZeroSix()
{
    publishOnVirtualOutput({0xC0, 0x6A});
}

void MainMidi::sendOneZeroSeven()
{
    publishOnVirtualOutput({0xC0, 0x6B});
}

OneShotTimer MainMidi::backupTimer() const
{
    std::lock_guard guard(timerAccess_);
    return backupTimer_;
}

void MainMidi::setBackupTimer(const OneShotTimer& timer)
{
    std::lock_guard guard(timerAccess_);
    backupTimer_ = timer;
}

OneShotTimer MainMidi::backupTimer2() const
{
    std::lock_guard guard(timerAccess_);
    return backupTimer2_;
}

void MainMidi::setBackupTimer2(const OneShotTimer& timer)
{
    std::lock_guard guard(timerAccess_);
    backupTimer2_ = timer;
}

// The delay is read on the main thread when the timer is scheduled there, and counts from then. The
// timer replaces the one stored before without stopping it. The closures hold the engine weakly, so a
// timer that outlives the engine does nothing.
void MainMidi::scheduleBackupTimer(float delayFactor, void (MainMidi::*action)(),
                                   void (MainMidi::*store)(const OneShotTimer&))
{
    std::weak_ptr<MainMidi*> engine = lifetime_;
    performOnMainThread([engine, delayFactor, action, store] {
        const std::shared_ptr<MainMidi*> scheduling = engine.lock();
        if (!scheduling)
            return;
        MainMidi* self = *scheduling;
        Prefs* settings = self->prefs();
        const float delay = settings ? settings->prefsBackupDelay() * delayFactor : 0.0f;
        (self->*store)(OneShotTimer::schedule(static_cast<double>(delay), [engine, action] {
            if (const std::shared_ptr<MainMidi*> firing = engine.lock())
                ((*firing)->*action)();
        }));
    });
}

void MainMidi::startBackupTimer()
{
    scheduleBackupTimer(1.0f, &MainMidi::sendOneZeroFive, &MainMidi::setBackupTimer);
}

void MainMidi::startBackupTimer2()
{
    scheduleBackupTimer(2.0f, &MainMidi::sendOneZeroSeven, &MainMidi::setBackupTimer2);
}

// Selects the zone, presses the switch (0x40 + port), selects the zone again and releases it: one packet.
void MainMidi::sendHuiSwitch(uint8_t zone, uint8_t port)
{
    publishOnVirtualOutput({0xB0, 0x0F, zone, 0xB0, 0x2F, static_cast<uint8_t>(0x40 + port),
                            0xB0, 0x0F, zone, 0xB0, 0x2F, port});
}

void MainMidi::sendMidiStop() { sendHuiSwitch(0x0E, 3); }
void MainMidi::sendMidiReturnToZero() { sendHuiSwitch(0x0F, 0); }
void MainMidi::sendMidiPeriod() { sendHuiSwitch(0x13, 5); }
void MainMidi::sendMidiNumKey0() { sendHuiSwitch(0x13, 0); }
void MainMidi::sendMidiNumKey1() { sendHuiSwitch(0x13, 1); }
void MainMidi::sendMidiNumKey2() { sendHuiSwitch(0x13, 3); }
void MainMidi::sendMidiNumKey3() { sendHuiSwitch(0x13, 6); }
void MainMidi::sendMidiNumKey4() { sendHuiSwitch(0x13, 2); }
void MainMidi::sendMidiNumKey5() { sendHuiSwitch(0x13, 4); }
void MainMidi::sendMidiNumKey6() { sendHuiSwitch(0x13, 7); }
void MainMidi::sendMidiNumKey7() { sendHuiSwitch(0x15, 0); }
void MainMidi::sendMidiNumKey8() { sendHuiSwitch(0x15, 1); }
void MainMidi::sendMidiNumKey9() { sendHuiSwitch(0x15, 2); }

// Type 1 is a control change (status, controller, value); any other type a program change. Each byte is
// the low eight bits of its value, the channel added to the status as it is.
void MainMidi::sendSingleMessage(const OutgoingMessage& message)
{
    const auto low8 = [](long long value) { return static_cast<uint8_t>(value & 0xFF); };
    std::array<uint8_t, 3> bytes{};
    std::size_t length = 0;
    if (message.type == 1) {
        bytes = {low8(0xB0 + message.channel), low8(message.number), low8(message.value)};
        length = 3;
    } else {
        bytes = {low8(0xC0 + message.channel), low8(message.number), 0};
        length = 2;
    }
    sendToDestinationsWithUniqueID(std::span<const uint8_t>(bytes.data(), length), message.destinationUniqueID);
}

// Every destination carrying the unique ID gets the message; a missing ID reads as 0.
void MainMidi::sendToDestinationsWithUniqueID(std::span<const uint8_t> bytes, int32_t uniqueID)
{
    mainMidiGetNumberOfDestinations();
    const MidiPacketList packets = MidiPacketList::single(bytes);
    for (long long index = 0; index < nDst_; ++index) {
        const MidiEndpointRef destination = MidiSystem::destination(static_cast<std::size_t>(index));
        if (MidiSystem::integerProperty(destination, MidiProperty::uniqueID).value_or(0) == uniqueID)
            MidiSystem::send(outPort_, destination, packets);
    }
}

// A missing value reads as 0; the unique ID is compared as a signed 32-bit number.
void MainMidi::sendPallowMidiMessage(MidiMessage* message)
{
    importedMidiMessage_ = message;
    if (!message)
        return;
    sendSingleMessage({message->mMmessageType().value_or(0), message->mMchannel().value_or(0),
                       message->mMprogOrCcNumber().value_or(0), message->mMccValue().value_or(0),
                       static_cast<int32_t>(message->mMinterfaceUniqueID().value_or(0))});
}

void MainMidi::sendLogicXMidiMessage(Song* song)
{
    importedSong_ = song;
    if (!song)
        return;
    Prefs* settings = prefs();
    sendSingleMessage({song->midiOutMessageType().value_or(0), song->midiOutChannel().value_or(0),
                       song->progOrCcNumber().value_or(0), song->ccValue().value_or(0),
                       settings ? settings->prefsSelectedMidiDeviceDestinationUniqueID() : 0});
}
