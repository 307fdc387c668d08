// What only the JACK backend does: server presence, port identity and names, a server that stops.
#include "Peers.h"
#include "platform/midisystem/MidiSystem.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

using testsupport::runEventLoopUntil;

// Points libjack at another server for the life of the object.
class ServerNameOverride {
public:
    explicit ServerNameOverride(const QByteArray& name)
        : previous_(qgetenv("JACK_DEFAULT_SERVER"))
    {
        qputenv("JACK_DEFAULT_SERVER", name);
    }
    ~ServerNameOverride() { qputenv("JACK_DEFAULT_SERVER", previous_); }

private:
    QByteArray previous_;
};

bool serverReachable()
{
    jack_status_t status;
    jack_client_t* probe = jack_client_open("Velmara Probe", JackNoStartServer, &status);
    if (probe)
        jack_client_close(probe);
    return probe != nullptr;
}

// A JACK server of the test's own (dummy driver), so that it can be stopped.
class PrivateServer {
public:
    explicit PrivateServer(const QString& name)
        : name_(name)
    {
    }
    ~PrivateServer() { stop(); }
    bool start()
    {
        process_.start("jackd", { "--no-realtime", "-n", name_, "-d", "dummy", "-r", "48000", "-p", "256" });
        return process_.waitForStarted(10000) && runEventLoopUntil(serverReachable);
    }
    void stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(10000);
    }

private:
    QString name_;
    QProcess process_;
};

int32_t uniqueIDOf(const QString& sourceName)
{
    for (std::size_t i = 0; i < MidiSystem::numberOfSources(); ++i)
        if (MidiSystem::stringProperty(MidiSystem::source(i), MidiProperty::name) == sourceName)
            return MidiSystem::integerProperty(MidiSystem::source(i), MidiProperty::uniqueID).value_or(0);
    return 0;
}

std::optional<QString> displayNameOf(const QString& sourceName)
{
    for (std::size_t i = 0; i < MidiSystem::numberOfSources(); ++i)
        if (MidiSystem::stringProperty(MidiSystem::source(i), MidiProperty::name) == sourceName)
            return MidiSystem::stringProperty(MidiSystem::source(i), MidiProperty::displayName);
    return std::nullopt;
}

void recordNotification(const MidiNotification& notification, void* refCon)
{
    static_cast<std::vector<int32_t>*>(refCon)->push_back(notification.messageID);
}

class JackBackendTest : public testing::Test {
protected:
    void TearDown() override { MidiSystem::installBackend(std::make_unique<InProcessBackend>()); }

    static bool serverGiven() { return !qEnvironmentVariableIsEmpty("VELMARA_TEST_JACK_SERVER"); }
};

TEST_F(JackBackendTest, WithoutAServerThereAreNoEndpointsAndNothingOpens)
{
    ServerNameOverride absent("velmara-absent-" + QByteArray::number(QCoreApplication::applicationPid()));
    MidiSystem::installBackend(std::make_unique<JackBackend>());
    EXPECT_EQ(MidiSystem::numberOfSources(), 0u);
    EXPECT_EQ(MidiSystem::numberOfDestinations(), 0u);
    EXPECT_EQ(MidiSystem::source(0), 0u);
    const MidiClientRef client = MidiSystem::createClient("Velmara Midi", nullptr, nullptr);
    EXPECT_EQ(client, 0u);
    EXPECT_EQ(MidiSystem::createSource(client, "Velmara Virtual Output"), 0u);
    EXPECT_EQ(MidiSystem::disposeClient(client), MidiResult::invalidReference);
}

TEST_F(JackBackendTest, UniqueIDWithoutMetadataIsAStableHashOfTheFullName)
{
    if (!serverGiven())
        GTEST_SKIP() << "VELMARA_TEST_JACK_SERVER is not set";
    MidiSystem::installBackend(std::make_unique<JackBackend>());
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
    if (!serverGiven())
        GTEST_SKIP() << "VELMARA_TEST_JACK_SERVER is not set";
    MidiSystem::installBackend(std::make_unique<JackBackend>());
    JackPeer peer("Naming Peer");
    ASSERT_TRUE(peer.isOpen());
    const Peer::PortId port = peer.addSource("midi_capture_1");
    ASSERT_TRUE(runEventLoopUntil([] { return displayNameOf("midi_capture_1") == QString("midi_capture_1"); }));
    peer.setAlias(port, "USB Keys");
    ASSERT_TRUE(runEventLoopUntil([] { return displayNameOf("midi_capture_1") == QString("USB Keys"); }));
    peer.setDisplayName(port, "Stage Piano");
    EXPECT_TRUE(runEventLoopUntil([] { return displayNameOf("midi_capture_1") == QString("Stage Piano"); }));
}

// A message larger than a JACK port buffer can hold never goes out; it must not hold back what is
// published after it, and its loss is counted.
TEST_F(JackBackendTest, MessageTooLargeForAPortBufferIsCountedAndDoesNotBlockTheNextOnes)
{
    if (!serverGiven())
        GTEST_SKIP() << "VELMARA_TEST_JACK_SERVER is not set";
    auto backend = std::make_unique<JackBackend>();
    const JackBackend* jack = backend.get();
    MidiSystem::installBackend(std::move(backend));
    const MidiClientRef client = MidiSystem::createClient("Velmara Midi", nullptr, nullptr);
    ASSERT_NE(client, 0u);
    const MidiEndpointRef output = MidiSystem::createSource(client, "Velmara Virtual Output");
    ASSERT_NE(output, 0u);
    JackPeer peer("Large Message Peer");
    ASSERT_TRUE(peer.isOpen());
    const Peer::PortId listener = peer.addDestination("listener");
    ASSERT_TRUE(peer.connectFrom("Velmara Virtual Output", listener));

    Bytes sysEx(40000, 0x11); // fits the output ring, not a JACK MIDI buffer (about 32 kB)
    sysEx.front() = 0xF0;
    sysEx.back() = 0xF7;
    MidiSystem::publish(output, MidiPacketList::single(sysEx));
    ASSERT_EQ(MidiSystem::publish(output, MidiPacketList::single({ 0xC0, 0x68 })), MidiResult::ok);

    ASSERT_TRUE(runEventLoopUntil([&] { return !peer.received(listener).empty(); }));
    EXPECT_EQ(peer.received(listener), std::vector<Bytes>({ { 0xC0, 0x68 } }));
    EXPECT_EQ(jack->lostEvents().outgoing, 1u);
    EXPECT_EQ(jack->lostEvents().incoming, 0u);
    MidiSystem::disposeClient(client);
}

TEST_F(JackBackendTest, ServerStoppingLeavesOperationsHarmlessAndANewClientOpensAgain)
{
    if (!serverGiven())
        GTEST_SKIP() << "VELMARA_TEST_JACK_SERVER is not set";
    const QByteArray name = "velmara-stopping-" + QByteArray::number(QCoreApplication::applicationPid());
    ServerNameOverride override(name);
    PrivateServer server(name);
    ASSERT_TRUE(server.start());
    MidiSystem::installBackend(std::make_unique<JackBackend>());

    std::vector<int32_t> notifications;
    const MidiClientRef client = MidiSystem::createClient("Velmara Midi", recordNotification, &notifications);
    ASSERT_NE(client, 0u);
    const MidiPortRef inPort = MidiSystem::createInputPort(client, "Input port", nullptr, nullptr);
    const MidiEndpointRef output = MidiSystem::createSource(client, "Velmara Virtual Output");
    ASSERT_NE(MidiSystem::createDestination(client, "Velmara Virtual Input", nullptr, nullptr), 0u);
    ASSERT_EQ(MidiSystem::numberOfDestinations(), 1u);

    server.stop();
    ASSERT_TRUE(runEventLoopUntil([&] {
        return std::count(notifications.begin(), notifications.end(), kMidiMsgObjectRemoved) > 0;
    }));
    EXPECT_EQ(MidiSystem::numberOfSources(), 0u);
    EXPECT_NE(MidiSystem::publish(output, MidiPacketList::single({ 0xC0, 0x68 })), MidiResult::ok);
    EXPECT_NE(MidiSystem::connectSource(inPort, output, "tag"), MidiResult::ok);
    EXPECT_EQ(MidiSystem::createOutputPort(client, "Output port"), 0u);
    EXPECT_EQ(MidiSystem::disposeClient(client), MidiResult::ok);

    ASSERT_TRUE(server.start());
    const MidiClientRef again = MidiSystem::createClient("Velmara Midi", nullptr, nullptr);
    ASSERT_NE(again, 0u);
    ASSERT_NE(MidiSystem::createDestination(again, "Velmara Virtual Input", nullptr, nullptr), 0u);
    EXPECT_EQ(MidiSystem::numberOfDestinations(), 1u);
    MidiSystem::disposeClient(again);
    MidiSystem::installBackend(std::make_unique<InProcessBackend>());
}

} // namespace
