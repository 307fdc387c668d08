// The behaviour every backend gives the MIDI system, run against each of them.
#include "Peers.h"
#include "platform/midisystem/JackBackend.h"
#include "platform/midisystem/MidiSystem.h"
#include "platform/foundation/MainThread.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <QThread>
#include <thread>

namespace {

using testsupport::runEventLoopUntil;

// Peers address our virtual endpoints by these names, in connectTo and connectFrom, so the strings
// given there and at creation must be the same.
const QString virtualInput = QStringLiteral("Velmara Virtual Input");
const QString virtualOutput = QStringLiteral("Velmara Virtual Output");

// One packet as the read procedure saw it. The bytes are a copy, because MidiPacket only holds a
// span into the list it came from.
struct Delivery {
    QString tag;
    Bytes bytes;
    // Noted inside the read procedure, because the thread can no longer be told when the test
    // looks at the log.
    bool onMainThread = false;
};

// What one read procedure received; the read procedure's reference constant points at it.
struct ReadLog {
    // Deliveries are written on the backend's thread while the test reads them, so every access to
    // the vector takes this lock; mutable lets the const readers take it.
    mutable std::mutex mutex;
    std::vector<Delivery> deliveries;

    // Returns a copy, so the test can index the result without the lock while later deliveries may
    // still grow the vector.
    std::vector<Delivery> snapshot() const
    {
        std::lock_guard lock(mutex);
        return deliveries;
    }
    // Takes the lock through snapshot, so calling it with the mutex already held would deadlock.
    std::size_t size() const { return snapshot().size(); }
};

// refCon is dereferenced unchecked: a test that passes nullptr for it must not let a packet reach
// that endpoint.
void recordRead(const MidiPacketList& packets, void* refCon, const void* tag)
{
    auto& log = *static_cast<ReadLog*>(refCon);
    // Held for the whole list, so a waiting test sees all packets of one call or none, and packets
    // of two calls never mix.
    std::lock_guard lock(log.mutex);
    // Logs one delivery per packet, not per call: a list of two packets raises size() by 2. A null
    // tag becomes an empty string.
    for (const MidiPacket& packet : packets)
        log.deliveries.push_back({ tag ? QString::fromUtf8(static_cast<const char*>(tag)) : QString(),
                                   Bytes(packet.data.begin(), packet.data.end()), isMainThread() });
}

// Unlike ReadLog this has no lock: it relies on notifications arriving on the thread that runs the
// test.
struct NotificationLog {
    std::vector<int32_t> ids;
    // Also true when nothing has arrived, so it means something only after a test has waited for a
    // notification.
    bool allOnMainThread = true;
    bool contains(int32_t id) const { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
};

void recordNotification(const MidiNotification& notification, void* refCon)
{
    auto& log = *static_cast<NotificationLog*>(refCon);
    log.ids.push_back(notification.messageID);
    // Once false it stays false, so a single notification on another thread is still visible at
    // the end of the test.
    log.allOnMainThread = log.allOnMainThread && isMainThread();
}

// Counts instead of stopping at the first match, so that an endpoint listed twice under one name
// shows up.
int countNamed(bool source, const QString& name)
{
    int found = 0;
    const std::size_t count = source ? MidiSystem::numberOfSources() : MidiSystem::numberOfDestinations();
    for (std::size_t i = 0; i < count; ++i) {
        const MidiEndpointRef endpoint = source ? MidiSystem::source(i) : MidiSystem::destination(i);
        // The property is an optional: an endpoint without a name compares unequal and adds 0, a
        // match adds 1.
        found += MidiSystem::stringProperty(endpoint, MidiProperty::name) == name;
    }
    return found;
}

// Returns 0 when the wait ends without the endpoint appearing. The lambda stores each lookup in
// the result, so the reference that ended the wait is the one returned.
MidiEndpointRef waitForEndpoint(bool source, const QString& name)
{
    MidiEndpointRef endpoint = 0;
    runEventLoopUntil([&] { return (endpoint = endpointNamed(source, name)) != 0; });
    return endpoint;
}

// Waits for at least `count` deliveries; a test that cares about surplus ones has to check the
// log's size or content itself.
bool waitForDeliveries(const ReadLog& log, std::size_t count)
{
    return runEventLoopUntil([&] { return log.size() >= count; });
}

bool waitForReceived(Peer& peer, Peer::PortId destination, std::size_t count)
{
    return runEventLoopUntil([&] { return peer.received(destination).size() >= count; });
}

// What the fixture needs from a system: available() decides between running and skipping,
// install() puts the backend in place and returns the peer that plays the other programs. A
// further backend needs a struct like this and an entry in Systems.
struct InProcessSystem {
    static bool available() { return true; }
    static std::unique_ptr<Peer> install()
    {
        auto backend = std::make_unique<InProcessBackend>();
        // The peer must get its pointer before the move below, after which `backend` is null.
        auto peer = std::make_unique<InProcessPeer>(backend.get());
        MidiSystem::installBackend(std::move(backend));
        return peer;
    }
};

struct JackSystem {
    static bool available() { return !qEnvironmentVariableIsEmpty("VELMARA_TEST_JACK_SERVER"); }
    // Null means that the server was configured but could not be joined; SetUp makes that a
    // failure, while an unset variable only skips the test.
    static std::unique_ptr<Peer> install()
    {
        MidiSystem::installBackend(std::make_unique<JackBackend>("Velmara Midi"));
        if (!MidiSystem::isConnected()) // waits for the client to open
            return nullptr;
        auto peer = std::make_unique<JackPeer>();
        return peer->isOpen() ? std::move(peer) : nullptr;
    }
};

// Each test body is compiled and run once per system. The base class depends on the type
// parameter, which is why the bodies reach its members through `this->`.
template <typename System>
class MidiSystemContract : public testing::Test {
protected:
    void SetUp() override
    {
        if (!System::available())
            GTEST_SKIP() << "VELMARA_TEST_JACK_SERVER is not set";
        peer = System::install();
        ASSERT_TRUE(peer) << "the peer could not join the MIDI system";
    }

    // Runs after a skipped or failed SetUp too, when peer is null and clients is empty. The peer
    // goes before the backend is replaced, since the in-process peer was built on a raw pointer to
    // that backend.
    void TearDown() override
    {
        // Holds clients that a test has already disposed as well; disposing those again is merely
        // refused with invalidReference.
        for (MidiClientRef client : clients)
            MidiSystem::disposeClient(client);
        peer.reset();
        MidiSystem::installBackend(std::make_unique<InProcessBackend>());
    }

    // Every client opened here is disposed in TearDown, even when the test stops at a failed
    // assertion. Without a log of its own, a client reports to the fixture's notifications.
    MidiClientRef openClient(NotificationLog* log = nullptr)
    {
        const MidiClientRef client = MidiSystem::createClient("Velmara Midi", recordNotification, log ? log : &notifications);
        clients.push_back(client);
        return client;
    }

    // The log is passed by address as the reference constant, so it must outlive the deliveries to
    // this port.
    MidiPortRef inputPort(MidiClientRef client, ReadLog& log)
    {
        return MidiSystem::createInputPort(client, "Input port", recordRead, &log);
    }

    std::unique_ptr<Peer> peer;
    std::vector<MidiClientRef> clients;
    NotificationLog notifications;
};

using Systems = testing::Types<InProcessSystem, JackSystem>;
// Supplies the suffix of the suite name, as in MidiSystemContract/Jack. Every type but
// InProcessSystem is called Jack, so a third system needs a branch here.
class SystemNames {
public:
    template <typename T>
    static std::string GetName(int) { return std::is_same_v<T, InProcessSystem> ? "InProcess" : "Jack"; }
};
TYPED_TEST_SUITE(MidiSystemContract, Systems, SystemNames);

TYPED_TEST(MidiSystemContract, ListsEndpointsWithTheirProperties)
{
    const Peer::PortId keysPort = this->peer->addSource("keys");
    this->peer->addDestination("synth");
    const MidiEndpointRef keys = waitForEndpoint(true, "keys");
    const MidiEndpointRef synth = waitForEndpoint(false, "synth");
    ASSERT_NE(keys, 0u);
    ASSERT_NE(synth, 0u);
    EXPECT_EQ(MidiSystem::stringProperty(keys, MidiProperty::displayName), QString("keys"));
    this->peer->setUniqueID(keysPort, 4711);
    // A change made by the peer may need the event loop to reach us, so it is waited for, not read
    // at once.
    ASSERT_TRUE(runEventLoopUntil([&] { return MidiSystem::integerProperty(keys, MidiProperty::uniqueID) == 4711; }));
    EXPECT_EQ(MidiSystem::findByUniqueID(4711), keys);
    // The edges answer with 0 or nullopt: unique ID 0 matches no endpoint, an index equal to the
    // count is one past the end, and reference 0 has no name.
    EXPECT_EQ(MidiSystem::findByUniqueID(0), 0u);
    EXPECT_EQ(MidiSystem::source(MidiSystem::numberOfSources()), 0u);
    EXPECT_EQ(MidiSystem::stringProperty(0, MidiProperty::name), std::nullopt);
    // The endpoint belongs to the peer, and only the properties of our own endpoints may be set.
    EXPECT_EQ(MidiSystem::setIntegerProperty(keys, MidiProperty::uniqueID, 5), MidiResult::notPermitted);
}

TYPED_TEST(MidiSystemContract, OwnVirtualEndpointsCarryTheirUniqueIDsAndModel)
{
    const MidiClientRef client = this->openClient();
    ASSERT_NE(client, 0u);
    const MidiEndpointRef input = MidiSystem::createDestination(client, virtualInput, recordRead, nullptr);
    const MidiEndpointRef output = MidiSystem::createSource(client, virtualOutput);
    ASSERT_NE(input, 0u);
    ASSERT_NE(output, 0u);
    EXPECT_EQ(MidiSystem::setIntegerProperty(input, MidiProperty::uniqueID, 19711971), MidiResult::ok);
    EXPECT_EQ(MidiSystem::setIntegerProperty(output, MidiProperty::uniqueID, 19731973), MidiResult::ok);
    EXPECT_EQ(MidiSystem::setStringProperty(input, MidiProperty::model, "Nortig Software"), MidiResult::ok);

    // No event loop runs between creation and these lookups: a backend has to list our own
    // endpoints and their properties immediately.
    EXPECT_EQ(endpointNamed(false, virtualInput), input);
    EXPECT_EQ(endpointNamed(true, virtualOutput), output);
    // No display name was set, so the endpoint's own name has to serve as one.
    EXPECT_EQ(MidiSystem::stringProperty(input, MidiProperty::displayName), virtualInput);
    EXPECT_EQ(MidiSystem::stringProperty(input, MidiProperty::model), QString("Nortig Software"));
    EXPECT_EQ(MidiSystem::integerProperty(output, MidiProperty::uniqueID), 19731973);
    EXPECT_EQ(MidiSystem::findByUniqueID(19711971), input);
    EXPECT_EQ(MidiSystem::findByUniqueID(19731973), output);
}

TYPED_TEST(MidiSystemContract, NotificationsArriveOnTheMainThread)
{
    ASSERT_NE(this->openClient(), 0u);
    const Peer::PortId keys = this->peer->addSource("keys");
    EXPECT_TRUE(runEventLoopUntil([&] { return this->notifications.contains(kMidiMsgObjectAdded); }));
    const MidiEndpointRef endpoint = waitForEndpoint(true, "keys");

    this->peer->setDisplayName(keys, "Stage Keys");
    EXPECT_TRUE(runEventLoopUntil([&] { return this->notifications.contains(kMidiMsgPropertyChanged); }));
    // Waits for the value separately, so the test does not depend on the notification and the new
    // name becoming visible together.
    EXPECT_TRUE(runEventLoopUntil(
        [&] { return MidiSystem::stringProperty(endpoint, MidiProperty::displayName) == QString("Stage Keys"); }));

    this->peer->remove(keys);
    EXPECT_TRUE(runEventLoopUntil([&] { return this->notifications.contains(kMidiMsgObjectRemoved); }));
    EXPECT_TRUE(runEventLoopUntil([&] { return endpointNamed(true, "keys") == 0; }));
    // Checked last, so that it covers the added, changed and removed notifications alike.
    EXPECT_TRUE(this->notifications.allOnMainThread);
}

TYPED_TEST(MidiSystemContract, InputPortsDeliverWithTheirConnectionTag)
{
    const MidiClientRef client = this->openClient();
    ReadLog main, spacebar;
    const MidiPortRef mainPort = this->inputPort(client, main);
    const MidiPortRef spacebarPort = this->inputPort(client, spacebar);
    const Peer::PortId keys = this->peer->addSource("keys");
    const MidiEndpointRef source = waitForEndpoint(true, "keys");
    // Static, because the connection keeps only the pointer and recordRead reads it later, on
    // another thread, as a null-terminated string.
    static const char mainTag[] = "mainMidiReceiveEndpoint";
    static const char spacebarTag[] = "spacebarMidiTriggerEndpoint";
    ASSERT_EQ(MidiSystem::connectSource(mainPort, source, mainTag), MidiResult::ok);
    ASSERT_EQ(MidiSystem::connectSource(spacebarPort, source, spacebarTag), MidiResult::ok);

    // One message from one source has to reach both ports, each with the tag of its own
    // connection.
    this->peer->send(keys, { 0xC0, 0x65 });
    ASSERT_TRUE(waitForDeliveries(main, 1));
    ASSERT_TRUE(waitForDeliveries(spacebar, 1));
    const Delivery fromMain = main.snapshot().at(0), fromSpacebar = spacebar.snapshot().at(0);
    EXPECT_EQ(fromMain.tag, mainTag);
    EXPECT_EQ(fromSpacebar.tag, spacebarTag);
    EXPECT_EQ(fromMain.bytes, (Bytes { 0xC0, 0x65 }));
    // Read procedures are called off the main thread, so whatever they share with it needs a lock.
    EXPECT_FALSE(fromMain.onMainThread);
}

TYPED_TEST(MidiSystemContract, DisconnectedSourceReachesThePortNoMore)
{
    const MidiClientRef client = this->openClient();
    // The kept port is the control: once it has the message, an empty `dropped` log shows that the
    // disconnection worked and not just that nothing was delivered yet.
    ReadLog dropped, kept;
    const MidiPortRef droppedPort = this->inputPort(client, dropped);
    const MidiPortRef keptPort = this->inputPort(client, kept);
    const Peer::PortId keys = this->peer->addSource("keys");
    const MidiEndpointRef source = waitForEndpoint(true, "keys");
    ASSERT_EQ(MidiSystem::connectSource(droppedPort, source, "a"), MidiResult::ok);
    ASSERT_EQ(MidiSystem::connectSource(keptPort, source, "b"), MidiResult::ok);

    EXPECT_EQ(MidiSystem::disconnectSource(droppedPort, source), MidiResult::ok);
    // Disconnecting twice is reported as noConnection, not passed over as ok.
    EXPECT_EQ(MidiSystem::disconnectSource(droppedPort, source), MidiResult::noConnection);
    this->peer->send(keys, { 0x90, 60, 100 });
    ASSERT_TRUE(waitForDeliveries(kept, 1));
    EXPECT_EQ(dropped.size(), 0u);
}

TYPED_TEST(MidiSystemContract, VirtualDestinationReceivesWhatOthersSend)
{
    const MidiClientRef client = this->openClient();
    ReadLog log;
    ASSERT_NE(MidiSystem::createDestination(client, virtualInput, recordRead, &log), 0u);
    const Peer::PortId sender = this->peer->addSource("sender");
    // The peer makes this connection, not connectSource, so there is no tag and the read procedure
    // gets null, logged as an empty string.
    ASSERT_TRUE(this->peer->connectTo(sender, virtualInput));

    // The data byte counts from 0 to 19, so a lost, doubled or reordered message shows as a
    // mismatch at its index.
    for (uint8_t program = 0; program < 20; ++program)
        this->peer->send(sender, { 0xC3, program });
    ASSERT_TRUE(waitForDeliveries(log, 20));
    const auto deliveries = log.snapshot();
    for (uint8_t program = 0; program < 20; ++program) {
        EXPECT_EQ(deliveries[program].bytes, (Bytes { 0xC3, program }));
        EXPECT_TRUE(deliveries[program].tag.isEmpty());
    }
}

TYPED_TEST(MidiSystemContract, PublishingReachesEveryListenerPacketByPacket)
{
    const MidiClientRef client = this->openClient();
    const MidiEndpointRef output = MidiSystem::createSource(client, virtualOutput);
    const Peer::PortId first = this->peer->addDestination("first");
    const Peer::PortId second = this->peer->addDestination("second");
    ASSERT_TRUE(this->peer->connectFrom(virtualOutput, first));
    ASSERT_TRUE(this->peer->connectFrom(virtualOutput, second));

    MidiPacketList packets;
    packets.addPacket(0, Bytes { 0xC0, 0x68 });
    // Four control changes of three bytes each in one packet. They must arrive as one 12-byte
    // message, not as four, which is why `expected` has two entries and not five.
    packets.addPacket(0, Bytes { 0xB0, 0x0F, 0x0E, 0xB0, 0x2F, 0x43, 0xB0, 0x0F, 0x0E, 0xB0, 0x2F, 0x03 });
    ASSERT_EQ(MidiSystem::publish(output, packets), MidiResult::ok);
    const std::vector<Bytes> expected { { 0xC0, 0x68 }, { 0xB0, 0x0F, 0x0E, 0xB0, 0x2F, 0x43, 0xB0, 0x0F, 0x0E, 0xB0, 0x2F, 0x03 } };
    for (Peer::PortId listener : { first, second }) {
        ASSERT_TRUE(waitForReceived(*this->peer, listener, 2));
        EXPECT_EQ(this->peer->received(listener), expected);
    }
}

TYPED_TEST(MidiSystemContract, SendReachesOnlyThatDestination)
{
    const MidiClientRef client = this->openClient();
    const MidiPortRef outPort = MidiSystem::createOutputPort(client, "Output port");
    const Peer::PortId one = this->peer->addDestination("one");
    const Peer::PortId two = this->peer->addDestination("two");
    const MidiEndpointRef oneRef = waitForEndpoint(false, "one");
    const MidiEndpointRef twoRef = waitForEndpoint(false, "two");

    ASSERT_EQ(MidiSystem::send(outPort, oneRef, MidiPacketList::single({ 0xC0, 0x05 })), MidiResult::ok);
    ASSERT_EQ(MidiSystem::send(outPort, twoRef, MidiPacketList::single({ 0xB2, 0x07, 0x64 })), MidiResult::ok);
    ASSERT_TRUE(waitForReceived(*this->peer, one, 1));
    ASSERT_TRUE(waitForReceived(*this->peer, two, 1));
    // Compares the whole list, so a message meant for the other destination would fail here too.
    EXPECT_EQ(this->peer->received(one), (std::vector<Bytes> { { 0xC0, 0x05 } }));
    EXPECT_EQ(this->peer->received(two), (std::vector<Bytes> { { 0xB2, 0x07, 0x64 } }));
    // Whether source(0) is a real source or 0 because none is listed, it is not a destination, so
    // send has to refuse it.
    EXPECT_EQ(MidiSystem::send(outPort, MidiSystem::source(0), MidiPacketList::single({ 0xF8 })), MidiResult::invalidReference);
}

TYPED_TEST(MidiSystemContract, PublishingIsSafeFromManyThreads)
{
    const MidiClientRef client = this->openClient();
    const MidiEndpointRef output = MidiSystem::createSource(client, virtualOutput);
    const Peer::PortId listener = this->peer->addDestination("listener");
    ASSERT_TRUE(this->peer->connectFrom(virtualOutput, listener));

    // 4 threads of 50 messages make 200. Thread and message numbers stay below 128, so both fit a
    // MIDI data byte.
    constexpr int threads = 4, messages = 50;
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < messages; ++i)
                MidiSystem::publish(output, MidiPacketList::single({ 0xB0, uint8_t(t), uint8_t(i) }));
        });
    // Joining blocks the main thread with no event loop running, so publish must be able to finish
    // without it.
    for (auto& sender : senders)
        sender.join();
    ASSERT_TRUE(waitForReceived(*this->peer, listener, threads * messages));
    // The next message number expected from each thread. Messages of different threads may
    // interleave: {0xB0, 2, 0} is compared with next[2] == 0 and raises it to 1, leaving the other
    // threads' counters alone.
    std::vector<int> next(threads, 0);
    for (const Bytes& message : this->peer->received(listener))
        EXPECT_EQ(message[2], next[message[1]]++) << "messages of one thread arrive in order";
}

TYPED_TEST(MidiSystemContract, ZeroAndDisposedReferencesAreRefused)
{
    EXPECT_EQ(MidiSystem::disposePort(0), MidiResult::invalidReference);
    EXPECT_EQ(MidiSystem::disposeEndpoint(0), MidiResult::invalidReference);
    EXPECT_EQ(MidiSystem::disposeClient(0), MidiResult::invalidReference);
    EXPECT_EQ(MidiSystem::createInputPort(0, "Input port", recordRead, nullptr), 0u);
    EXPECT_EQ(MidiSystem::publish(0, MidiPacketList::single({ 0xC0, 0x68 })), MidiResult::invalidReference);

    const MidiClientRef client = this->openClient();
    const MidiPortRef port = MidiSystem::createOutputPort(client, "Output port");
    const MidiEndpointRef output = MidiSystem::createSource(client, virtualOutput);
    // The refused call must also leave the endpoint intact: disposeEndpoint below still has to
    // succeed with the same reference.
    EXPECT_EQ(MidiSystem::disposePort(output), MidiResult::invalidReference) << "an endpoint is no port";
    EXPECT_EQ(MidiSystem::disposePort(port), MidiResult::ok);
    EXPECT_EQ(MidiSystem::disposePort(port), MidiResult::invalidReference);
    EXPECT_EQ(MidiSystem::disposeEndpoint(output), MidiResult::ok);
    EXPECT_EQ(MidiSystem::disposeEndpoint(output), MidiResult::invalidReference);
    EXPECT_EQ(MidiSystem::publish(output, MidiPacketList::single({ 0xC0, 0x68 })), MidiResult::invalidReference);
    EXPECT_EQ(MidiSystem::disposeClient(client), MidiResult::ok);
    EXPECT_EQ(MidiSystem::disposeClient(client), MidiResult::invalidReference);
}

TYPED_TEST(MidiSystemContract, DisposingAClientTakesItsPortsAndEndpointsAndSilencesThem)
{
    const MidiClientRef doomed = this->openClient();
    const MidiClientRef survivor = this->openClient();
    // The doomed port and the doomed virtual destination share one log, so a single check for 0
    // deliveries covers both ways in.
    ReadLog doomedLog, survivorLog;
    const MidiPortRef doomedPort = this->inputPort(doomed, doomedLog);
    const MidiEndpointRef doomedInput = MidiSystem::createDestination(doomed, virtualInput, recordRead, &doomedLog);
    const MidiPortRef survivorPort = this->inputPort(survivor, survivorLog);
    const Peer::PortId keys = this->peer->addSource("keys");
    const MidiEndpointRef source = waitForEndpoint(true, "keys");
    ASSERT_EQ(MidiSystem::connectSource(doomedPort, source, "doomed"), MidiResult::ok);
    ASSERT_EQ(MidiSystem::connectSource(survivorPort, source, "survivor"), MidiResult::ok);
    ASSERT_TRUE(this->peer->connectTo(keys, virtualInput));

    ASSERT_EQ(MidiSystem::disposeClient(doomed), MidiResult::ok);
    EXPECT_EQ(MidiSystem::disposePort(doomedPort), MidiResult::invalidReference);
    EXPECT_EQ(MidiSystem::disposeEndpoint(doomedInput), MidiResult::invalidReference);
    EXPECT_EQ(endpointNamed(false, virtualInput), 0u);
    this->peer->send(keys, { 0xC0, 0x7E });
    // The survivor listens to the same source, so its delivery shows that the message really went
    // out before the doomed log is checked.
    ASSERT_TRUE(waitForDeliveries(survivorLog, 1));
    EXPECT_EQ(doomedLog.size(), 0u);
}

// The second round creates the endpoints right after the first were disposed, without running the
// event loop. A leftover would make a count 2, a new endpoint lost to the disposal would make it
// 0.
TYPED_TEST(MidiSystemContract, OpeningAgainLeavesExactlyOneOfEachVirtualEndpoint)
{
    for (int round = 0; round < 2; ++round) {
        const MidiClientRef client = this->openClient();
        ASSERT_NE(client, 0u);
        ASSERT_NE(MidiSystem::createDestination(client, virtualInput, recordRead, nullptr), 0u);
        ASSERT_NE(MidiSystem::createSource(client, virtualOutput), 0u);
        // Only the first round disposes; the second client stays open so that its endpoints can be
        // counted.
        if (round == 0)
            MidiSystem::disposeClient(client);
    }
    EXPECT_EQ(countNamed(false, virtualInput), 1);
    EXPECT_EQ(countNamed(true, virtualOutput), 1);
}

} // namespace
