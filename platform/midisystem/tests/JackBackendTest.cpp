// What only the JACK backend does: port identity and names, our ports through dispose and create,
// connections through a port's absence, metadata other servers wrote, and servers that come and go.
#include "Peers.h"
#include "platform/midisystem/JackBackend.h"
#include "platform/midisystem/MidiSystem.h"
#include "tests/support/EventLoop.h"
#include "tests/support/JackServer.h"
#include "tests/support/JackTestClient.h"

#include <gtest/gtest.h>

#include <jack/metadata.h>

#include <QProcess>

#include <mutex>

namespace {

using testsupport::JackServer;
using testsupport::JackTestClient;
using testsupport::runEventLoopFor;
using testsupport::runEventLoopUntil;

const QString virtualInput = QStringLiteral("Velmara Virtual Input");
const QString virtualOutput = QStringLiteral("Velmara Virtual Output");

// Points libjack at another server for the life of the object.
class ServerNameOverride {
public:
    explicit ServerNameOverride(const QString& name)
        : previous_(qgetenv("JACK_DEFAULT_SERVER"))
    {
        qputenv("JACK_DEFAULT_SERVER", name.toUtf8());
    }
    ~ServerNameOverride() { qputenv("JACK_DEFAULT_SERVER", previous_); }

private:
    QByteArray previous_;
};

MidiEndpointRef waitForSource(const QString& name)
{
    MidiEndpointRef endpoint = 0;
    runEventLoopUntil([&] { return (endpoint = endpointNamed(true, name)) != 0; });
    return endpoint;
}

int32_t uniqueIDOf(const QString& sourceName)
{
    return MidiSystem::integerProperty(endpointNamed(true, sourceName), MidiProperty::uniqueID).value_or(0);
}

std::optional<QString> displayNameOf(const QString& sourceName)
{
    return MidiSystem::stringProperty(endpointNamed(true, sourceName), MidiProperty::displayName);
}

// What one read procedure received, with the tags.
struct ReadLog {
    mutable std::mutex mutex;
    std::vector<std::pair<QString, Bytes>> deliveries;
    std::size_t size() const
    {
        std::lock_guard lock(mutex);
        return deliveries.size();
    }
    std::pair<QString, Bytes> last() const
    {
        std::lock_guard lock(mutex);
        return deliveries.back();
    }
};

void recordRead(const MidiPacketList& packets, void* refCon, const void* tag)
{
    auto& log = *static_cast<ReadLog*>(refCon);
    std::lock_guard lock(log.mutex);
    for (const MidiPacket& packet : packets)
        log.deliveries.emplace_back(tag ? QString::fromUtf8(static_cast<const char*>(tag)) : QString(),
                                    Bytes(packet.data.begin(), packet.data.end()));
}

// A port of another JACK server of the test's own with a given UUID (jack_twin_port), in a process of
// its own: libjack serves one server a process.
class TwinPort {
public:
    explicit TwinPort(jack_uuid_t uuid, const QStringList& mode = {})
    {
        process_.start(JACK_TWIN_PORT, QStringList{QString::number(uuid)} + mode);
    }
    ~TwinPort()
    {
        process_.closeWriteChannel();
        process_.waitForFinished(20000);
    }
    // Waits for its "ready" after it started or was told something.
    bool ready()
    {
        return runEventLoopUntil([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; })
            && process_.readLine().trimmed() == "ready";
    }
    bool tell(const char* line)
    {
        process_.write(QByteArray(line) + '\n');
        return ready();
    }
    std::string errors() { return process_.readAllStandardError().toStdString(); }

private:
    QProcess process_;
};

QStringList sourceDisplayNames()
{
    QStringList names;
    for (std::size_t i = 0; i < MidiSystem::numberOfSources(); ++i)
        names.append(MidiSystem::stringProperty(MidiSystem::source(i), MidiProperty::displayName).value_or("?"));
    return names;
}

class JackBackendTest : public testing::Test {
protected:
    void SetUp() override
    {
        server = JackServer::sharedServerName();
        if (server.isEmpty())
            GTEST_SKIP() << "VELMARA_TEST_JACK_SERVER is not set";
        auto backend = std::make_unique<JackBackend>("Velmara Midi");
        jack = backend.get();
        MidiSystem::installBackend(std::move(backend));
        // Open before the test's ports come: what the database holds for a port that was there at open
        // may be anyone's.
        ASSERT_TRUE(MidiSystem::isConnected());
    }
    void TearDown() override
    {
        if (client)
            MidiSystem::disposeClient(client);
        MidiSystem::installBackend(std::make_unique<InProcessBackend>());
    }

    QString own(const QString& shortName) const { return QStringLiteral("Velmara Midi:") + shortName; }

    void openVirtualEndpoints(ReadLog* log = nullptr)
    {
        client = MidiSystem::createClient("Velmara Midi", nullptr, nullptr);
        ASSERT_NE(client, 0u);
        ASSERT_NE(MidiSystem::createDestination(client, virtualInput, recordRead, log), 0u);
        ASSERT_NE(MidiSystem::createSource(client, virtualOutput), 0u);
    }

    // Our input port connected to the foot controller's "pedal", then our output port to its "lamp",
    // each connection made by us, and a message through the second.
    struct FootConnections {
        MidiPortRef output = 0;
        JackTestClient::PortId pedal = -1, lamp = -1;
    };
    void connectBothWays(JackTestClient& foot, ReadLog& log, FootConnections& made)
    {
        client = MidiSystem::createClient("Velmara Midi", nullptr, nullptr);
        const MidiPortRef input = MidiSystem::createInputPort(client, "Input port", recordRead, &log);
        made.output = MidiSystem::createOutputPort(client, "Output port");
        made.pedal = foot.addOutput("pedal");
        made.lamp = foot.addInput("lamp");
        ASSERT_EQ(MidiSystem::connectSource(input, waitForSource("pedal"), "foot"), MidiResult::ok);
        ASSERT_TRUE(runEventLoopUntil([&] { return endpointNamed(false, "lamp") != 0; }));
        ASSERT_EQ(MidiSystem::send(made.output, endpointNamed(false, "lamp"), MidiPacketList::single({0xB0, 1, 2})),
                  MidiResult::ok);
        ASSERT_TRUE(runEventLoopUntil([&] { return foot.received(made.lamp).size() == 1; }));
    }

    QString server;
    const JackBackend* jack = nullptr;
    MidiClientRef client = 0;
};

TEST_F(JackBackendTest, UniqueIDWithoutMetadataIsAStableHashOfTheFullName)
{
    JackPeer peer("Identity Peer");
    ASSERT_TRUE(peer.isOpen());
    Peer::PortId port = peer.addSource("drums");
    peer.addSource("bass");
    ASSERT_TRUE(runEventLoopUntil([] { return uniqueIDOf("drums") != 0 && uniqueIDOf("bass") != 0; }));
    const int32_t first = uniqueIDOf("drums");
    EXPECT_NE(first, uniqueIDOf("bass"));

    peer.remove(port);
    ASSERT_TRUE(runEventLoopUntil([] { return uniqueIDOf("drums") == 0; }));
    port = peer.addSource("drums");
    ASSERT_TRUE(runEventLoopUntil([] { return uniqueIDOf("drums") != 0; }));
    EXPECT_EQ(uniqueIDOf("drums"), first);
}

TEST_F(JackBackendTest, DisplayNameIsPrettyNameElseFirstAliasElseShortName)
{
    JackPeer peer("Naming Peer");
    ASSERT_TRUE(peer.isOpen());
    const Peer::PortId port = peer.addSource("midi_capture_1");
    ASSERT_TRUE(runEventLoopUntil([] { return displayNameOf("midi_capture_1") == QString("midi_capture_1"); }));
    peer.setAlias(port, "USB Keys");
    peer.addSource("another"); // JACK announces no alias: it is read with the next change of the graph
    ASSERT_TRUE(runEventLoopUntil([] { return displayNameOf("midi_capture_1") == QString("USB Keys"); }));
    peer.setDisplayName(port, "Stage Piano");
    EXPECT_TRUE(runEventLoopUntil([] { return displayNameOf("midi_capture_1") == QString("Stage Piano"); }));
}

// Two ports whose names would be equal show "client: port"; a published pretty name stays as it is.
TEST_F(JackBackendTest, EqualFallbackNamesAreToldApartByTheirClients)
{
    JackTestClient foot(server, "foot"), keys(server, "keys"), piano(server, "piano");
    foot.addOutput("out");
    keys.addOutput("out");
    piano.setPrettyName(piano.addOutput("out"), "Stage Piano");
    const JackTestClient::PortId aliased = foot.addOutput("capture_1");
    foot.setAlias(aliased, "USB MIDI");
    keys.setAlias(keys.addOutput("capture_1"), "USB MIDI");
    keys.addOutput("solo");

    const auto displayNames = [] {
        QStringList names;
        for (std::size_t i = 0; i < MidiSystem::numberOfSources(); ++i)
            names.append(MidiSystem::stringProperty(MidiSystem::source(i), MidiProperty::displayName).value_or(""));
        return names;
    };
    ASSERT_TRUE(runEventLoopUntil([&] { return displayNames().contains("Stage Piano") && displayNames().contains("solo"); }));
    const QStringList names = displayNames();
    for (const char* expected : {"foot: out", "keys: out", "Stage Piano", "foot: capture_1", "keys: capture_1", "solo"})
        EXPECT_TRUE(names.contains(expected)) << expected << " in " << names.join(", ").toStdString();
    EXPECT_FALSE(names.contains("out"));
    EXPECT_FALSE(names.contains("USB MIDI"));
}

TEST_F(JackBackendTest, RenamedSourceKeepsItsReferenceAndUniqueIDAlsoWhenItComesBack)
{
    JackTestClient peer(server, "renaming");
    const JackTestClient::PortId port = peer.addOutput("drums");
    const MidiEndpointRef drums = waitForSource("drums");
    ASSERT_NE(drums, 0u);
    const int32_t uniqueID = uniqueIDOf("drums");

    ASSERT_TRUE(peer.rename(port, "percussion"));
    ASSERT_TRUE(runEventLoopUntil([&] { return endpointNamed(true, "percussion") != 0; }));
    EXPECT_EQ(endpointNamed(true, "percussion"), drums);
    EXPECT_EQ(uniqueIDOf("percussion"), uniqueID);
    EXPECT_EQ(MidiSystem::findByUniqueID(uniqueID), drums);

    ASSERT_TRUE(peer.reRegister(port, 50));
    ASSERT_TRUE(runEventLoopUntil([&] { return endpointNamed(true, "percussion") != 0; }));
    EXPECT_EQ(uniqueIDOf("percussion"), uniqueID) << "carried for as long as the backend runs";
}

// Disposing the client and creating it again, as a reconnection does: the ports others see stay.
TEST_F(JackBackendTest, DisposedPortsCreatedAgainKeepTheirNamesAndOthersConnections)
{
    ReadLog virtualLog, deviceLog;
    openVirtualEndpoints(&virtualLog);
    JackTestClient daw(server, "daw"), foot(server, "foot"), patch(server, "patch");
    const auto dawIn = daw.addInput("in"), dawOut = daw.addOutput("out");
    const auto footOut = foot.addOutput("pedal"), patchOut = patch.addOutput("cable");
    ASSERT_TRUE(daw.connect(own(virtualOutput), daw.fullName(dawIn)));
    ASSERT_TRUE(daw.connect(daw.fullName(dawOut), own(virtualInput)));
    ASSERT_NE(waitForSource("pedal"), 0u);

    for (int round = 0; round < 2; ++round) {
        const MidiPortRef input = MidiSystem::createInputPort(client, "Input port", recordRead, &deviceLog);
        ASSERT_EQ(MidiSystem::connectSource(input, endpointNamed(true, "pedal"), "device"), MidiResult::ok);
        EXPECT_EQ(foot.connections(foot.fullName(footOut)), QStringList{own("Input port#1")});
        if (round == 0) {
            ASSERT_TRUE(patch.connect(patch.fullName(patchOut), own("Input port#1")));
        }
        EXPECT_TRUE(patch.isConnected(patch.fullName(patchOut), own("Input port#1")));
        EXPECT_TRUE(daw.isConnected(own(virtualOutput), daw.fullName(dawIn)));
        EXPECT_TRUE(daw.isConnected(daw.fullName(dawOut), own(virtualInput)));

        const MidiEndpointRef output = endpointNamed(true, virtualOutput);
        ASSERT_EQ(MidiSystem::publish(output, MidiPacketList::single({0xC0, 0x68})), MidiResult::ok);
        EXPECT_TRUE(runEventLoopUntil([&] { return daw.received(dawIn).size() == std::size_t(round + 1); }));
        daw.send(dawOut, {0xC0, 0x7F});
        EXPECT_TRUE(runEventLoopUntil([&] { return virtualLog.size() == std::size_t(round + 1); }));
        patch.send(patchOut, {0xC0, 0x01});
        EXPECT_TRUE(runEventLoopUntil([&] { return deviceLog.size() == std::size_t(round + 1); }));
        EXPECT_EQ(deviceLog.last(), (std::pair<QString, Bytes>{"device", {0xC0, 0x01}}));

        // A reconnection: the device is disconnected, everything disposed, and all made again.
        MidiSystem::disconnectSource(input, endpointNamed(true, "pedal"));
        MidiSystem::disposeClient(client);
        EXPECT_EQ(endpointNamed(true, virtualOutput), 0u) << "gone for the MIDI system";
        openVirtualEndpoints(&virtualLog);
    }
}

TEST_F(JackBackendTest, DisposedPortThatIsNotTakenBackLeavesTheGraphAndDeliversNothingMeanwhile)
{
    ReadLog log;
    openVirtualEndpoints(&log);
    JackTestClient daw(server, "daw");
    const auto dawOut = daw.addOutput("out");
    ASSERT_TRUE(daw.connect(daw.fullName(dawOut), own(virtualInput)));
    MidiSystem::disposeClient(client);
    client = 0;
    daw.send(dawOut, {0xC0, 0x7F});
    ASSERT_TRUE(daw.waitUntilSent());
    EXPECT_TRUE(runEventLoopUntil([&] { return !daw.portExists(own(virtualInput)); }, 15000));
    EXPECT_EQ(log.size(), 0u);
}

// A connection we made outlives the other port's absence and comes back with its tag.
TEST_F(JackBackendTest, ConnectionsOutliveTheAbsenceOfTheOtherPort)
{
    ReadLog log;
    JackTestClient foot(server, "foot");
    FootConnections made;
    ASSERT_NO_FATAL_FAILURE(connectBothWays(foot, log, made));
    const auto footOut = made.pedal, footIn = made.lamp;
    const MidiPortRef output = made.output;

    ASSERT_TRUE(foot.reRegister(footOut, 100));
    ASSERT_TRUE(foot.reRegister(footIn, 100));
    ASSERT_TRUE(foot.waitUntilConnected(foot.fullName(footOut), own("Input port#1")));
    foot.send(footOut, {0xC0, 0x05});
    ASSERT_TRUE(runEventLoopUntil([&] { return log.size() == 1; }));
    EXPECT_EQ(log.last(), (std::pair<QString, Bytes>{"foot", {0xC0, 0x05}}));
    ASSERT_TRUE(foot.waitUntilConnected(foot.fullName(footIn), own("Output port#1")));
    EXPECT_EQ(MidiSystem::send(output, endpointNamed(false, "lamp"), MidiPacketList::single({0xB0, 3, 4})), MidiResult::ok);
    EXPECT_TRUE(runEventLoopUntil([&] { return foot.received(footIn).size() == 1; }));
}

// Connections come back in the order in which they were made, a later one to a client waiting a moment
// for that client's ports still missing: a port that stays away holds back the others only briefly.
TEST_F(JackBackendTest, ConnectionWhosePortCameBackIsMadeAlsoWhileThePortOfAnEarlierOneStaysAway)
{
    ReadLog log;
    JackTestClient foot(server, "foot");
    FootConnections made;
    ASSERT_NO_FATAL_FAILURE(connectBothWays(foot, log, made));

    foot.remove(made.pedal);
    ASSERT_TRUE(foot.reRegister(made.lamp, 100));
    EXPECT_TRUE(foot.waitUntilConnected(foot.fullName(made.lamp), own("Output port#1")));
}

// JACK2's metadata database is shared by every server of the user and keyed by UUIDs that each
// server numbers alike: a port of another server with our port's UUID must neither lend us its
// properties nor lose to us those we do not publish. (JACK2 itself deletes every property of a UUID
// when any server unregisters a port with it.)
TEST_F(JackBackendTest, MetadataOfAnotherServersPortWithTheSameUUIDIsNeitherTrustedNorTouched)
{
    JackTestClient here(server, "here");
    const auto ours = here.addOutput("plain");
    ASSERT_NE(waitForSource("plain"), 0u);
    const jack_uuid_t uuid = here.uuid(ours);
    QProcess twin; // a port of another server with that UUID
    twin.start(JACK_TWIN_PORT, {QString::number(uuid)});
    const auto waitForReady = [&] {
        return runEventLoopUntil([&] { return twin.canReadLine() || twin.state() == QProcess::NotRunning; })
            && twin.readLine().trimmed() == "ready";
    };
    ASSERT_TRUE(waitForReady()) << twin.readAllStandardError().toStdString();
    runEventLoopFor(200); // what our server would announce has come by now
    EXPECT_EQ(displayNameOf("plain"), QString("plain"));
    EXPECT_NE(uniqueIDOf("plain"), 4711);
    // What was there when the client opened may be anyone's; a unique ID is taken only when it names
    // this server.
    MidiSystem::installBackend(std::make_unique<JackBackend>("Velmara Midi"));
    ASSERT_NE(waitForSource("plain"), 0u);
    EXPECT_NE(uniqueIDOf("plain"), 4711);

    // Our own published port takes the UUID; the other port's property that we do not publish stays.
    here.remove(ours); // JACK2 deletes what the UUID had: the other port sets it again
    twin.write("again\n");
    ASSERT_TRUE(waitForReady());
    client = MidiSystem::createClient("Velmara Midi", nullptr, nullptr);
    ASSERT_NE(MidiSystem::createSource(client, virtualOutput), 0u);
    ASSERT_EQ(here.uuidOf(here.findPort(virtualOutput, JackPortIsOutput)), uuid) << "the UUID was not reused";
    EXPECT_EQ(JackTestClient::property(uuid, "http://example.org/ns/their-own"), QByteArray("theirs"));
    twin.closeWriteChannel();
    EXPECT_TRUE(twin.waitForFinished(20000));
}

TEST_F(JackBackendTest, MessageTooLargeForAPortBufferIsCountedAndDoesNotBlockTheNextOnes)
{
    openVirtualEndpoints();
    JackTestClient peer(server, "Large Message Peer");
    const auto listener = peer.addInput("listener");
    ASSERT_TRUE(peer.connect(own(virtualOutput), peer.fullName(listener)));
    const MidiEndpointRef output = endpointNamed(true, virtualOutput);

    Bytes sysEx(40000, 0x11); // fits the output ring, not a JACK MIDI buffer (about 32 kB)
    sysEx.front() = 0xF0;
    sysEx.back() = 0xF7;
    MidiSystem::publish(output, MidiPacketList::single(sysEx));
    ASSERT_EQ(MidiSystem::publish(output, MidiPacketList::single({0xC0, 0x68})), MidiResult::ok);

    ASSERT_TRUE(runEventLoopUntil([&] { return !peer.received(listener).empty(); }));
    EXPECT_EQ(peer.received(listener), std::vector<Bytes>({{0xC0, 0x68}}));
    EXPECT_EQ(jack->lostEvents().outgoing, 1u);
    EXPECT_EQ(jack->lostEvents().incoming, 0u);
}

// ---- servers of the test's own

class JackServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!JackServer::installed())
            GTEST_SKIP() << "jackd is not installed";
    }
    void TearDown() override { MidiSystem::installBackend(std::make_unique<InProcessBackend>()); }

    JackServer server{"backend"};
    ServerNameOverride name{server.name()};
};

TEST_F(JackServerTest, WithoutAServerNothingIsListedAndWhatWasCreatedComesWithTheServer)
{
    MidiSystem::installBackend(std::make_unique<JackBackend>("Velmara Midi"));
    EXPECT_FALSE(MidiSystem::isConnected());
    EXPECT_EQ(MidiSystem::numberOfSources(), 0u);
    EXPECT_EQ(MidiSystem::source(0), 0u);
    const MidiClientRef client = MidiSystem::createClient("Velmara Midi", nullptr, nullptr);
    ASSERT_NE(client, 0u);
    const MidiEndpointRef output = MidiSystem::createSource(client, virtualOutput);
    ASSERT_NE(output, 0u);
    EXPECT_EQ(MidiSystem::setIntegerProperty(output, MidiProperty::uniqueID, 19731973), MidiResult::ok);
    EXPECT_NE(MidiSystem::publish(output, MidiPacketList::single({0xC0, 0x68})), MidiResult::ok);

    ASSERT_TRUE(server.start()) << server.lastError().toStdString();
    ASSERT_TRUE(runEventLoopUntil([] { return MidiSystem::isConnected(); }));
    EXPECT_EQ(MidiSystem::findByUniqueID(19731973), output);
    JackTestClient daw(server.name(), "daw");
    const QString published = daw.findPort(virtualOutput, JackPortIsOutput);
    ASSERT_EQ(published, QStringLiteral("Velmara Midi:") + virtualOutput);
    const auto in = daw.addInput("in");
    ASSERT_TRUE(daw.connect(published, daw.fullName(in)));
    EXPECT_EQ(MidiSystem::publish(output, MidiPacketList::single({0xC0, 0x68})), MidiResult::ok);
    EXPECT_TRUE(runEventLoopUntil([&] { return daw.received(in).size() == 1; }));
    MidiSystem::disposeClient(client);
}

// Two servers of the test's own at once, one writing metadata on the UUIDs of the other's ports. These
// cases take the JACK server lock: the fresh servers of other cases number their ports alike.
class JackMetadata : public JackServerTest {};

// Another server's port with the foot controller's UUID carries what this program publishes on its
// virtual output there: neither its name nor its unique ID is the foot controller's.
TEST_F(JackMetadata, WhatThisProgramPublishedOnAnotherServerNamesNoPortHere)
{
    ASSERT_TRUE(server.start()) << server.lastError().toStdString();
    JackTestClient foot(server.name(), "FootCtl"), daw(server.name(), "Workstation");
    const auto pedal = foot.addOutput("out");
    daw.addOutput("out");
    TwinPort twin(foot.uuid(pedal), {"as-velmara"});
    ASSERT_TRUE(twin.ready()) << twin.errors();

    MidiSystem::installBackend(std::make_unique<JackBackend>("Velmara Midi")); // opens with it in the database
    ASSERT_TRUE(MidiSystem::isConnected());
    ASSERT_TRUE(runEventLoopUntil([] { return MidiSystem::numberOfSources() == 2; }));
    EXPECT_EQ(sourceDisplayNames(), QStringList({"FootCtl: out", "Workstation: out"}));
    EXPECT_EQ(MidiSystem::findByUniqueID(19731973), 0u);
    EXPECT_EQ(MidiSystem::stringProperty(endpointNamed(true, "out"), MidiProperty::model), std::nullopt);
}

// What was there at open may be anyone's, and nobody here hears when another server changes it: it
// counts only while the database still holds it, from the next change of the graph on.
TEST_F(JackMetadata, NameThatWasThereAtOpenIsForgottenOnceTheDatabaseNoLongerHoldsIt)
{
    ASSERT_TRUE(server.start()) << server.lastError().toStdString();
    JackTestClient foot(server.name(), "FootCtl");
    const auto pedal = foot.addOutput("out");
    TwinPort twin(foot.uuid(pedal));
    ASSERT_TRUE(twin.ready()) << twin.errors();
    MidiSystem::installBackend(std::make_unique<JackBackend>("Velmara Midi"));
    ASSERT_TRUE(MidiSystem::isConnected());
    ASSERT_NE(waitForSource("out"), 0u);

    ASSERT_TRUE(twin.tell("forget"));
    JackTestClient keyboard(server.name(), "AuxKbd");
    keyboard.addOutput("keys");
    ASSERT_NE(waitForSource("keys"), 0u);
    EXPECT_EQ(displayNameOf("out"), QString("out"));
}

TEST_F(JackServerTest, ServerStoppedAndStartedAgainGetsBackPortsPropertiesAndConnections)
{
    ASSERT_TRUE(server.start()) << server.lastError().toStdString();
    MidiSystem::installBackend(std::make_unique<JackBackend>("Velmara Midi"));
    ASSERT_TRUE(MidiSystem::isConnected());
    const MidiClientRef client = MidiSystem::createClient("Velmara Midi", nullptr, nullptr);
    ReadLog deviceLog, virtualLog;
    const MidiPortRef input = MidiSystem::createInputPort(client, "Input port", recordRead, &deviceLog);
    const MidiEndpointRef output = MidiSystem::createSource(client, virtualOutput);
    ASSERT_NE(MidiSystem::createDestination(client, virtualInput, recordRead, &virtualLog), 0u);
    MidiSystem::setStringProperty(output, MidiProperty::model, "Nortig Software");
    // The other programs, which the server takes with it when it stops.
    auto oldDaw = std::make_unique<JackTestClient>(server.name(), "daw");
    auto oldFoot = std::make_unique<JackTestClient>(server.name(), "foot");
    const auto oldDawIn = oldDaw->addInput("in"), oldDawOut = oldDaw->addOutput("out");
    oldFoot->addOutput("pedal");
    ASSERT_TRUE(oldDaw->connect(QStringLiteral("Velmara Midi:") + virtualOutput, oldDaw->fullName(oldDawIn)));
    ASSERT_TRUE(oldDaw->connect(oldDaw->fullName(oldDawOut), QStringLiteral("Velmara Midi:") + virtualInput));
    ASSERT_EQ(MidiSystem::connectSource(input, waitForSource("pedal"), "foot"), MidiResult::ok);
    ASSERT_TRUE(server.stop()) << server.lastError().toStdString();
    ASSERT_TRUE(runEventLoopUntil([] { return !MidiSystem::isConnected(); }));
    ASSERT_TRUE(runEventLoopUntil([&] { return oldDaw->serverGone() && oldFoot->serverGone(); }));
    oldDaw.reset();
    oldFoot.reset();
    EXPECT_EQ(MidiSystem::numberOfSources(), 0u);
    EXPECT_NE(MidiSystem::publish(output, MidiPacketList::single({0xC0, 0x68})), MidiResult::ok);

    ASSERT_TRUE(server.start()) << server.lastError().toStdString();
    JackTestClient daw(server.name(), "daw"), foot(server.name(), "foot");
    const auto dawIn = daw.addInput("in"), dawOut = daw.addOutput("out"), footOut = foot.addOutput("pedal");
    ASSERT_TRUE(daw.waitUntilConnected(QStringLiteral("Velmara Midi:") + virtualOutput, daw.fullName(dawIn)));
    ASSERT_TRUE(daw.waitUntilConnected(daw.fullName(dawOut), QStringLiteral("Velmara Midi:") + virtualInput));
    ASSERT_TRUE(foot.waitUntilConnected(foot.fullName(footOut), QStringLiteral("Velmara Midi:Input port#1")));
    // The MIDI system hears of the new session a moment after JACK does.
    EXPECT_TRUE(runEventLoopUntil([&] { return MidiSystem::stringProperty(output, MidiProperty::model) == "Nortig Software"; }));

    ASSERT_EQ(MidiSystem::publish(output, MidiPacketList::single({0xC0, 0x68})), MidiResult::ok);
    EXPECT_TRUE(runEventLoopUntil([&] { return daw.received(dawIn).size() == 1; }));
    foot.send(footOut, {0xC0, 0x05});
    EXPECT_TRUE(runEventLoopUntil([&] { return deviceLog.size() == 1; }));
    EXPECT_EQ(deviceLog.last().first, "foot");
    daw.send(dawOut, {0xC0, 0x7F});
    EXPECT_TRUE(runEventLoopUntil([&] { return virtualLog.size() == 1; }));
    MidiSystem::disposeClient(client);
}

} // namespace
