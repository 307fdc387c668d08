// The engine's client, ports, virtual endpoints and connections, on the in-process MIDI system.
#include "EngineFixture.h"
#include "midi/LastMidiMessage.h"

#include <gtest/gtest.h>

namespace {

using ConnectionTest = EngineFixture;

// Counts matches rather than stopping at the first, so that a test can tell one endpoint from a
// leftover duplicate.
int endpointsNamed(const QString& name, bool sources)
{
    int count = 0;
    const std::size_t total = sources ? MidiSystem::numberOfSources() : MidiSystem::numberOfDestinations();
    for (std::size_t i = 0; i < total; ++i) {
        const MidiEndpointRef endpoint = sources ? MidiSystem::source(i) : MidiSystem::destination(i);
        if (MidiSystem::stringProperty(endpoint, MidiProperty::name) == name)
            ++count;
    }
    return count;
}

TEST_F(ConnectionTest, ConstructionCountsOpensNothingAndBecomesTheActiveEngine)
{
    devices->addSource({"A", "A"});
    devices->addSource({"B", "B"});
    devices->addDestination({"C", "C"});
    // Without opening, so the counts below come from the constructor alone and no virtual endpoint
    // is among them.
    createEngine(false);
    EXPECT_EQ(activeMainMidi.load(), engine.get());
    EXPECT_EQ(engine->client(), 0u);
    EXPECT_EQ(engine->nSrcs(), 2);
    EXPECT_EQ(engine->mainMidiNumberOfSources(), 2);
    EXPECT_EQ(prefs->prefsNumberOfActiveSources(), 2);
    EXPECT_EQ(engine->nDst(), 1);
    EXPECT_EQ(engine->mainMidiNumberOfDestinations(), 1);
    EXPECT_TRUE(engine->mNameCopyArray().isEmpty());
    EXPECT_TRUE(engine->mNameCopyArrayForDest().isEmpty());
}

TEST_F(ConnectionTest, CreateMidiPortMakesTheVirtualEndpointsWithTheirIdentity)
{
    createEngine();
    const MidiEndpointRef input = MidiSystem::findByUniqueID(MainMidi::virtualInputUniqueID);
    const MidiEndpointRef output = MidiSystem::findByUniqueID(MainMidi::virtualOutputUniqueID);
    // The directions cross over: what the engine takes as input is a destination to the rest of
    // the system, and its output is a source.
    EXPECT_EQ(input, engine->destVirtualsrc());
    EXPECT_EQ(output, engine->sourceVirtualsrc());
    EXPECT_EQ(MidiSystem::stringProperty(input, MidiProperty::name), "Velmara Virtual Input");
    EXPECT_EQ(MidiSystem::stringProperty(output, MidiProperty::name), "Velmara Virtual Output");
    EXPECT_EQ(MidiSystem::stringProperty(input, MidiProperty::model), "Nortig Software");
    EXPECT_EQ(MidiSystem::stringProperty(output, MidiProperty::model), "Nortig Software");
    EXPECT_NE(engine->client(), 0u);
    EXPECT_NE(engine->inPort(), 0u);
    EXPECT_NE(engine->inPortSpacebar(), 0u);
    EXPECT_NE(engine->outPort(), 0u);
}

TEST_F(ConnectionTest, CreatingTwiceLeavesExactlyOneOfEachVirtualEndpoint)
{
    createEngine();
    const MidiClientRef first = engine->client();
    engine->createMidiPort();
    // A new client shows that the second call really built everything again, and the counts of one
    // show that the first set of endpoints went away.
    EXPECT_NE(engine->client(), first);
    EXPECT_EQ(endpointsNamed(MainMidi::virtualInputName, false), 1);
    EXPECT_EQ(endpointsNamed(MainMidi::virtualOutputName, true), 1);
}

TEST_F(ConnectionTest, DisconnectAllRemovesEverythingAndCreateWorksAgain)
{
    createEngine();
    engine->disconnectAllMidi();
    EXPECT_EQ(endpointsNamed(MainMidi::virtualInputName, false), 0);
    EXPECT_EQ(endpointsNamed(MainMidi::virtualOutputName, true), 0);
    engine->disconnectAllMidi(); // the disposed references are refused without harm
    engine->createMidiPort();
    EXPECT_EQ(endpointsNamed(MainMidi::virtualInputName, false), 1);
    EXPECT_EQ(endpointsNamed(MainMidi::virtualOutputName, true), 1);

    // Existing by name is not enough, so a message is sent through the recreated input to show
    // that it is wired to the controller.
    const auto peer = devices->addSource({"Peer", "Peer"});
    devices->connectDeviceToDestination(peer, MainMidi::virtualInputName);
    devices->sendFromSource(peer, MidiPacketList::single({0xC0, 127}));
    EXPECT_TRUE(waitForCalls("checkMidi", 1));
}

TEST_F(ConnectionTest, VirtualEndpointsExistWhateverTheVirtualPortOption)
{
    for (const bool option : {false, true}) {
        prefs->setPrefsCreateVirtualPort(option);
        // The first pass opens a new engine with the option off, the second reopens the same
        // engine with it on. Both must end with one endpoint of each kind.
        if (!engine)
            createEngine();
        else
            engine->createMidiPort();
        EXPECT_EQ(endpointsNamed(MainMidi::virtualInputName, false), 1) << option;
        EXPECT_EQ(endpointsNamed(MainMidi::virtualOutputName, true), 1) << option;
    }
}

TEST_F(ConnectionTest, DestinationCountLeavesOutTheOwnVirtualInputHoweverOftenCounted)
{
    devices->addDestination({"A", "A"});
    // A stand-alone device that bears the own input's name. The engine has opened no ports here,
    // so the name is what leaves it out.
    devices->addDestination({MainMidi::virtualInputName, MainMidi::virtualInputName});
    devices->addDestination({"B", "B"});
    createEngine(false);
    for (int i = 0; i < 3; ++i) {
        engine->mainMidiGetNumberOfDestinations();
        // The raw count keeps all three and the public one leaves out the own input. Repeating the
        // call must give 3 and 2 again, not subtract once more.
        EXPECT_EQ(engine->nDst(), 3);
        EXPECT_EQ(engine->mainMidiNumberOfDestinations(), 2);
    }
}

TEST_F(ConnectionTest, NoDestinationCountsZero)
{
    createEngine(false);
    EXPECT_EQ(engine->mainMidiNumberOfDestinations(), 0);
    EXPECT_EQ(engine->mainMidiNumberOfSources(), 0);
}

TEST_F(ConnectionTest, AfterStartUpOnlyTheVirtualInputDelivers)
{
    createEngine();
    // Chosen in the settings but not connected, so its message must go nowhere.
    const auto keys = addInputDevice(1234, false);
    const auto peer = devices->addSource({"Peer", "Peer"});
    devices->connectDeviceToDestination(peer, MainMidi::virtualInputName);
    devices->sendFromSource(keys, MidiPacketList::single({0xC0, 126}));
    devices->sendFromSource(peer, MidiPacketList::single({0xC1, 127}));
    ASSERT_TRUE(waitForCalls("checkMidi", 1));
    // The peer's message was sent last, and the extra time lets a stray one from the unconnected
    // device show up before the exact comparison.
    testsupport::runEventLoopFor(100);
    // Through the virtual input the program number arrives unchanged, 127 as 127. A program change
    // has no second data byte, so the last value is 0.
    EXPECT_EQ(controller.calls(), (std::vector<RecordedCall>{{"checkMidi", 0xC1, 127, 0}}));
}

TEST_F(ConnectionTest, ConnectedInputDeviceReachesCheckMidiNumberedFromOne)
{
    createEngine();
    const auto keys = addInputDevice();
    devices->sendFromSource(keys, MidiPacketList::single({0xC2, 126}));
    ASSERT_TRUE(waitForCalls("checkMidi", 1));
    // A connected device's numbers are raised by one: 126 was sent and 127 is reported.
    EXPECT_EQ(controller.calls(), (std::vector<RecordedCall>{{"checkMidi", 0xC2, 127, 0}}));
    EXPECT_EQ(prefs->prefsSelectedMidiDevice(), 1); // after our own virtual output
}

TEST_F(ConnectionTest, DisconnectingTheInputDeviceStopsItsMessages)
{
    createEngine();
    const auto keys = addInputDevice();
    engine->disConnectFromMidiSourceWithUniqueID();
    const auto peer = devices->addSource({"Peer", "Peer"});
    devices->connectDeviceToDestination(peer, MainMidi::virtualInputName);
    devices->sendFromSource(keys, MidiPacketList::single({0xC0, 5}));
    // Something has to arrive for the wait to end; without this message, silence could also mean
    // that nothing had been handled yet.
    devices->sendFromSource(peer, MidiPacketList::single({0xC0, 6})); // a marker that the first was handled
    ASSERT_TRUE(waitForCalls("checkMidi", 1));
    testsupport::runEventLoopFor(100);
    EXPECT_EQ(controller.calls(), (std::vector<RecordedCall>{{"checkMidi", 0xC0, 6, 0}}));
}

TEST_F(ConnectionTest, StoredUniqueIDZeroConnectsNothing)
{
    createEngine();
    // A source that really carries ID 0, so a plain search for the stored ID would find it. Zero
    // has to mean that no device is chosen.
    const auto zero = devices->addSource({"Zero", "Zero", "", 0});
    prefs->setPrefsSelectedMidiDeviceUniqueID(0);
    engine->connectToMidiSourceWithUniqueID();
    devices->sendFromSource(zero, MidiPacketList::single({0xC0, 126}));
    // No message is expected, so there is nothing to wait for but a fixed time.
    testsupport::runEventLoopFor(200);
    EXPECT_EQ(controller.countOf("checkMidi"), 0u);
}

// One device for both jobs reaches both input ports: each message is decided once for the commands
// and once for the space bar. A space-bar device of its own keeps both decisions.
TEST_F(ConnectionTest, DeviceChosenForInputAndSpacebarIsDecidedOnceForEachJob)
{
    createEngine();
    const auto keys = addInputDevice(4321);
    prefs->setPrefsSelectedSpacebarMidiDeviceUniqueID(4321);
    engine->connectToSpacebarMidiSourceWithUniqueID();
    devices->sendFromSource(keys, MidiPacketList::single({0xC0, 126}));
    ASSERT_TRUE(waitForCalls("checkMidi", 1));
    ASSERT_TRUE(waitForCalls("checkMidiSpacebar", 1));
    // The device feeds two ports, so a doubled decision could come just after the first. The
    // counts are compared once that has had time to arrive.
    testsupport::runEventLoopFor(100);
    EXPECT_EQ(controller.countOf("checkMidi"), 1u);
    EXPECT_EQ(controller.countOf("checkMidiSpacebar"), 1u);
    EXPECT_EQ(prefs->prefsSelectedSpacebarMidiDevice(), 1);

    const auto pad = devices->addSource({"Pad", "Pad", "", 8765});
    prefs->setPrefsSelectedSpacebarMidiDeviceUniqueID(8765);
    engine->disconnectAllMidi(); // the reconnection after the space-bar device is chosen
    engine->createMidiPort();
    // Reopening the ports connects no device, so both have to be connected again.
    engine->connectToMidiSourceWithUniqueID();
    engine->connectToSpacebarMidiSourceWithUniqueID();
    // Drops the calls of the first half, so that the comparison below sees the pad's message
    // alone.
    controller.clear();
    devices->sendFromSource(pad, MidiPacketList::single({0x90, 71, 1}));
    ASSERT_TRUE(waitForCalls("checkMidiSpacebar", 1));
    // One note from the space-bar device gives both decisions, the commands first. Its note number
    // is raised as well, 71 to 72, while the velocity of 1 stays as sent.
    EXPECT_EQ(controller.calls(), (std::vector<RecordedCall>{{"checkMidi", 0x90, 72, 1}, {"checkMidiSpacebar", 0x90, 72, 1}}));

    // Letting go of the space-bar device must leave the input device connected, and its messages
    // are then decided for the commands only.
    engine->disConnectFromSpacebarMidiSourceWithUniqueID();
    controller.clear();
    devices->sendFromSource(keys, MidiPacketList::single({0xC0, 126}));
    ASSERT_TRUE(waitForCalls("checkMidi", 1));
    testsupport::runEventLoopFor(100);
    EXPECT_EQ(controller.calls(), (std::vector<RecordedCall>{{"checkMidi", 0xC0, 127, 0}}));
}

} // namespace
