// A song's outgoing message and a stored message, sent through the output port to the destinations
// whose unique ID they name.
#include "EngineFixture.h"
#include "library/LibraryRecords.h"
#include "library/MidiMessage.h"
#include "library/Song.h"
#include "library/StoreStack.h"
#include "platform/objectstore/ManagedObjectContext.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::vector<uint8_t>>;

// Every test starts with three destinations: a has the unique ID 10, while b and bTwin share -7.
// The shared ID lets a test tell sending to every match apart from sending to the first match.
class MessageSenderTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The record classes are registered before any insertNewObject call, whose results the
        // tests cast to MidiMessage and Song.
        registerLibraryRecordClasses();
        context = stack.managedObjectContext();
        ASSERT_NE(context, nullptr);
        createEngine();
        a = devices->addDestination({"A", "A", "", 10});
        b = devices->addDestination({"B", "B", "", -7});
        bTwin = devices->addDestination({"B twin", "B twin", "", -7});
    }

    // A std::nullopt argument stores the field without a value, which is a different case from
    // storing 0.
    MidiMessage* storedMessage(std::optional<long long> type, std::optional<long long> channel,
                               std::optional<long long> number, std::optional<long long> value,
                               std::optional<long long> uniqueID)
    {
        auto* message = dynamic_cast<MidiMessage*>(context->insertNewObject(MidiMessage::entityName()));
        message->setMMmessageType(type);
        message->setMMchannel(channel);
        message->setMMprogOrCcNumber(number);
        message->setMMccValue(value);
        message->setMMinterfaceUniqueID(uniqueID);
        return message;
    }

    // Waits until `device` holds `count` packets, then a little longer to see that no more come.
    Bytes receivedBy(InProcessBackend::DeviceId device, std::size_t count)
    {
        // A wait that runs out is not reported here; the caller's comparison of the returned
        // packets then fails instead.
        testsupport::runEventLoopUntil([&] { return devices->received(device).size() >= count; });
        testsupport::runEventLoopFor(50);
        return devices->received(device);
    }

    StoreStack stack;
    ManagedObjectContext* context = nullptr;
    InProcessBackend::DeviceId a = 0, b = 0, bTwin = 0;
};

TEST_F(MessageSenderTest, StoredControlChangeGoesToTheNamedDestinationOnly)
{
    // Type 1 is a control change. The channel counts from 0 and is added to 0xB0, so 2 gives 0xB2,
    // followed by number 7 and value 100 (0x64).
    MidiMessage* message = storedMessage(1, 2, 7, 100, 10);
    engine->sendPallowMidiMessage(message);
    EXPECT_EQ(receivedBy(a, 1), (Bytes{{0xB2, 0x07, 0x64}}));
    // Checked after receivedBy has run the event loop, so a stray packet to b has had time to show
    // up.
    EXPECT_TRUE(devices->received(b).empty());
    EXPECT_EQ(engine->importedMidiMessage(), message);
}

TEST_F(MessageSenderTest, StoredProgramChangeGoesToEveryDestinationWithTheID)
{
    // Type 0 is a program change, which has a single data byte: the stored value 99 must not
    // appear in the packet.
    engine->sendPallowMidiMessage(storedMessage(0, 0, 5, 99, -7));
    EXPECT_EQ(receivedBy(b, 1), (Bytes{{0xC0, 0x05}}));
    EXPECT_EQ(receivedBy(bTwin, 1), (Bytes{{0xC0, 0x05}}));
    EXPECT_TRUE(devices->received(a).empty());
}

TEST_F(MessageSenderTest, ValuesAreCutToEightBitsAndTheIDToThirtyTwo)
{
    // 0xFFFFFFF9 is -7 as a signed 32-bit number.
    engine->sendPallowMidiMessage(storedMessage(1, 0x1F, 0x180, 0x2FF, 0xFFFFFFF9LL));
    // The channel is added to the status, not masked to four bits: 0xB0 + 0x1F = 0xCF. The number
    // 0x180 keeps its low byte 0x80, and the value 0x2FF keeps 0xFF.
    EXPECT_EQ(receivedBy(b, 1), (Bytes{{0xCF, 0x80, 0xFF}}));
}

TEST_F(MessageSenderTest, MessageNamingNoDestinationIsSentNowhere)
{
    // Gives the message without values somewhere to arrive. No destination has the ID 12345, and a
    // wrong delivery of that message here would show as a packet with number 5.
    const auto zero = devices->addDestination({"Zero", "Zero", "", 0});
    engine->sendPallowMidiMessage(storedMessage(0, 0, 5, 0, 12345));
    engine->sendPallowMidiMessage(storedMessage(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    // The message without values is a program change 0 to unique ID 0.
    EXPECT_EQ(receivedBy(zero, 1), (Bytes{{0xC0, 0x00}}));
    EXPECT_TRUE(devices->received(a).empty());
    EXPECT_TRUE(devices->received(b).empty());
}

TEST_F(MessageSenderTest, SongMessageGoesToTheOutputDevice)
{
    auto* song = dynamic_cast<Song*>(context->insertNewObject(Song::entityName()));
    song->setMidiOutMessageType(1);
    song->setMidiOutChannel(3);
    song->setProgOrCcNumber(20);
    song->setCcValue(64);
    // The destination for a song comes from this preference, unlike a stored message, which names
    // its own.
    prefs->setPrefsSelectedMidiDeviceDestinationUniqueID(10);
    engine->sendLogicXMidiMessage(song);
    EXPECT_EQ(receivedBy(a, 1), (Bytes{{0xB3, 20, 64}}));
    EXPECT_EQ(engine->importedSong(), song);
    song->setMidiOutMessageType(0);
    // Changed with the engine already running: the next send must go to b, so the preference is
    // read at each send.
    prefs->setPrefsSelectedMidiDeviceDestinationUniqueID(-7);
    engine->sendLogicXMidiMessage(song);
    EXPECT_EQ(receivedBy(b, 1), (Bytes{{0xC3, 20}}));
}

} // namespace
