// The engine on a real JACK server, with a peer client playing the input device and listening to
// the virtual output.
#include "JackServerProcess.h"
#include "JackTestPeer.h"
#include "library/Prefs.h"
#include "midi/MainMidi.h"
#include "midi/tests/RecordingMidiController.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/midisystem/JackBackend.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TemporaryHome.h"

#include <QFile>

#include <chrono>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

namespace {

using Bytes = std::vector<std::vector<uint8_t>>;

constexpr float delaySeconds = 0.2f;

QString sharedServerName()
{
    return qEnvironmentVariable("VELMARA_TEST_JACK_SERVER");
}

// Position of the source whose name is `shortName`, as the engine counts sources.
std::optional<int32_t> sourcePosition(const QString& shortName)
{
    for (std::size_t i = 0; i < MidiSystem::numberOfSources(); ++i) {
        if (MidiSystem::stringProperty(MidiSystem::source(i), MidiProperty::name) == shortName)
            return static_cast<int32_t>(i);
    }
    return std::nullopt;
}

std::optional<int32_t> waitForSourcePosition(const QString& shortName)
{
    std::optional<int32_t> position;
    testsupport::runEventLoopUntil([&] { return (position = sourcePosition(shortName)).has_value(); });
    return position;
}

class JackEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = sharedServerName();
        if (server.isEmpty())
            GTEST_SKIP() << "VELMARA_TEST_JACK_SERVER is not set";
        qputenv("JACK_DEFAULT_SERVER", server.toUtf8());
        MidiSystem::installBackend(std::make_unique<JackBackend>());
        prefs = std::make_unique<Prefs>();
        prefs->setPrefsBackupDelay(delaySeconds);
        controller.setPrefs(prefs.get());
        MidiController::setApplicationDelegate(&controller);
        engine = std::make_unique<MainMidi>();
        controller.setEngine(engine.get());
        engine->createMidiPort();

        peer = std::make_unique<JackTestPeer>(server, QStringLiteral("velmara-e2e-peer"));
        ASSERT_TRUE(peer->isOpen());
        virtualOutput = peer->findPort("Velmara Virtual Output", JackPortIsOutput);
        virtualInput = peer->findPort("Velmara Virtual Input", JackPortIsInput);
        ASSERT_FALSE(virtualOutput.isEmpty());
        ASSERT_FALSE(virtualInput.isEmpty());
        ASSERT_TRUE(peer->connect(virtualOutput, peer->inputFullName()));
        ASSERT_TRUE(peer->waitUntilConnected(virtualOutput, peer->inputFullName()));
    }

    void TearDown() override
    {
        peer.reset();
        if (engine)
            engine->disconnectAllMidi();
        MidiController::setApplicationDelegate(nullptr);
        engine.reset();
    }

    // Chooses the peer's output as input device, as the preferences do, and connects it.
    void choosePeerAsInputDevice()
    {
        const std::optional<int32_t> position = waitForSourcePosition(peer->outputShortName());
        ASSERT_TRUE(position.has_value());
        engine->grabAndStoreMidiSourceAsUniqueID(*position);
        engine->connectToMidiSourceWithUniqueID();
        ASSERT_NE(prefs->prefsSelectedMidiDeviceUniqueID(), 0);
        ASSERT_EQ(prefs->prefsSelectedMidiDevice(), *position);
    }

    bool waitForArrivals(std::size_t count)
    {
        return testsupport::runEventLoopUntil([&] { return peer->arrivals().size() >= count; });
    }

    Bytes arrivedBytes()
    {
        Bytes bytes;
        for (const auto& arrival : peer->arrivals())
            bytes.push_back(arrival.bytes);
        return bytes;
    }

    // Sends a message from the peer's output, noting when.
    void sendFromPeer(std::vector<uint8_t> message)
    {
        sentAt.push_back(std::chrono::steady_clock::now());
        ASSERT_TRUE(peer->send(message));
    }

    // Seconds from the n-th send to the i-th arrival, by the wall clock: the frame clock of a dummy
    // driver falls behind on a busy machine.
    double secondsFromSend(std::size_t send, std::size_t arrival)
    {
        const auto arrivals = peer->arrivals();
        return std::chrono::duration<double>(arrivals.at(arrival).at - sentAt.at(send)).count();
    }

    // A timer counts from when the main thread schedules it, after the request arrived, so no answer
    // comes earlier than the delay after the send; a precise timer may still fire a millisecond early.
    static double atLeast(double seconds) { return seconds - 0.005; }

    std::vector<std::chrono::steady_clock::time_point> sentAt;
    QString server;
    testsupport::TemporaryHome home;
    std::unique_ptr<Prefs> prefs;
    RecordingMidiController controller;
    std::unique_ptr<MainMidi> engine;
    std::unique_ptr<JackTestPeer> peer;
    QString virtualOutput;
    QString virtualInput;
};

TEST_F(JackEngineTest, BackupSyncForDataByte101IsProgram104AtOnceAnd105AfterTheDelay)
{
    choosePeerAsInputDevice();
    sendFromPeer({0xC0, 101});
    ASSERT_TRUE(waitForArrivals(2));
    EXPECT_EQ(arrivedBytes(), (Bytes{{0xC0, 0x68}, {0xC0, 0x69}}));
    EXPECT_GE(secondsFromSend(0, 1), atLeast(delaySeconds));
}

TEST_F(JackEngineTest, BackupSyncForDataByte100Is106ThenAfterTheDelays105And107)
{
    choosePeerAsInputDevice();
    sendFromPeer({0xC0, 100});
    ASSERT_TRUE(waitForArrivals(3));
    EXPECT_EQ(arrivedBytes(), (Bytes{{0xC0, 0x6A}, {0xC0, 0x69}, {0xC0, 0x6B}}));
    EXPECT_GE(secondsFromSend(0, 1), atLeast(delaySeconds));
    EXPECT_GE(secondsFromSend(0, 2), atLeast(2 * delaySeconds));
}

TEST_F(JackEngineTest, TwoRequestsHalfADelayApartBothGetTheirTimer)
{
    choosePeerAsInputDevice();
    sendFromPeer({0xC0, 101});
    ASSERT_TRUE(waitForArrivals(1));
    testsupport::runEventLoopFor(int(delaySeconds * 1000 / 2)); // spaces the requests; asserts nothing
    sendFromPeer({0xC0, 101});
    ASSERT_TRUE(waitForArrivals(4));
    testsupport::runEventLoopFor(int(delaySeconds * 1000));
    EXPECT_EQ(arrivedBytes(), (Bytes{{0xC0, 0x68}, {0xC0, 0x68}, {0xC0, 0x69}, {0xC0, 0x69}}));
    EXPECT_GE(secondsFromSend(0, 2), atLeast(delaySeconds));
    EXPECT_GE(secondsFromSend(1, 3), atLeast(delaySeconds));
}

TEST_F(JackEngineTest, RequestsSentToTheVirtualInputProduceNothing)
{
    ASSERT_TRUE(peer->connect(peer->outputFullName(), virtualInput));
    ASSERT_TRUE(peer->waitUntilConnected(peer->outputFullName(), virtualInput));
    ASSERT_TRUE(peer->send({0xC0, 101}));
    ASSERT_TRUE(peer->send({0xC0, 102}));
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return controller.countOf("checkMidi") >= 2; }));
    testsupport::runEventLoopFor(int(3 * delaySeconds * 1000)); // long enough for any timer
    EXPECT_TRUE(peer->arrivals().empty());
    EXPECT_EQ(controller.calls().back(), (RecordedCall{"checkMidi", 0xC0, 102, 0}));
}

TEST_F(JackEngineTest, PortThatGoesAwayIsNoticedOnTheMainThreadAndFoundAgainWhenBack)
{
    choosePeerAsInputDevice();
    const int32_t uniqueID = prefs->prefsSelectedMidiDeviceUniqueID();
    std::atomic<int> posts{0};
    std::atomic<bool> offMainThread{false};
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver("midiDeviceChanged", [&](const Notification&) {
        if (!isMainThread())
            offMainThread = true;
        ++posts;
    });

    peer->unregisterOutput();
    EXPECT_TRUE(testsupport::runEventLoopUntil([&] { return posts >= 1; }));
    EXPECT_FALSE(offMainThread);
    EXPECT_EQ(prefs->prefsSelectedMidiDevice(), std::nullopt);
    EXPECT_EQ(prefs->prefsSelectedMidiDeviceUniqueID(), uniqueID);

    ASSERT_TRUE(peer->registerOutput());
    const std::optional<int32_t> position = waitForSourcePosition(peer->outputShortName());
    ASSERT_TRUE(position.has_value());
    peer->addAndRemovePort("passing-port"); // the next removal notification checks again
    EXPECT_TRUE(testsupport::runEventLoopUntil([&] { return prefs->prefsSelectedMidiDevice() == *position; }));
    EXPECT_EQ(prefs->prefsSelectedMidiDeviceUniqueID(), uniqueID) << "the same port name gives the same unique ID";
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(JackEngineTest, DeviceChosenForInputAndSpacebarReachesCheckMidiOnceWithEachTag)
{
    choosePeerAsInputDevice();
    prefs->setPrefsSelectedSpacebarMidiDeviceUniqueID(prefs->prefsSelectedMidiDeviceUniqueID());
    engine->connectToSpacebarMidiSourceWithUniqueID();
    for (int message = 1; message <= 3; ++message) {
        ASSERT_TRUE(peer->send({0x90, 71, 1}));
        EXPECT_TRUE(testsupport::runEventLoopUntil([&] {
            return controller.countOf("checkMidi") >= std::size_t(2 * message) &&
                   controller.countOf("checkMidiSpacebar") >= std::size_t(message);
        }));
    }
    testsupport::runEventLoopFor(100);
    EXPECT_EQ(controller.countOf("checkMidi"), 6u);
    EXPECT_EQ(controller.countOf("checkMidiSpacebar"), 3u);
}

// Counts checkMidi and nothing else, so that the count costs no memory.
class CountingMidiController : public RecordingMidiController {
public:
    using RecordingMidiController::RecordingMidiController;
    void checkMidi() override { ++checks; }
    std::atomic<uint64_t> checks{0};
};

long residentKilobytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

TEST_F(JackEngineTest, FloodOnTheVirtualInputLosesNothingAndKeepsMemoryFlat)
{
    CountingMidiController counter(prefs.get(), engine.get());
    MidiController::setApplicationDelegate(&counter);
    ASSERT_TRUE(peer->connect(peer->outputFullName(), virtualInput));
    ASSERT_TRUE(peer->waitUntilConnected(peer->outputFullName(), virtualInput));

    // Warm up, so that buffers that grow once are grown before the first measure.
    constexpr uint64_t warmUp = 10000;
    peer->startFlood({0xC0, 5}, warmUp, 10000);
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return counter.checks >= warmUp; }, 20000));
    const long before = residentKilobytes();

    // Each message is one JACK event, which reaches the virtual input as one packet list: one checkMidi.
    constexpr uint64_t flood = 100000; // 10,000 a second for 10 seconds
    peer->startFlood({0xC0, 5}, flood, 10000);
    EXPECT_TRUE(testsupport::runEventLoopUntil([&] { return peer->floodDone(); }, 30000));
    // At least one call per message sent: none lost. (An overloaded server that misses a cycle may
    // hand the peer's last buffer on again, so a count above the number sent is no loss.)
    EXPECT_TRUE(testsupport::runEventLoopUntil([&] { return counter.checks >= warmUp + flood; }, 20000))
        << counter.checks << " of " << warmUp + flood;
    EXPECT_GE(counter.checks, warmUp + flood);
    const long after = residentKilobytes();
    std::cout << "resident " << before << " kB after warm-up, " << after << " kB after the flood\n";
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer holds freed memory back in quarantine, so resident memory grows with any churn;
    // its leak check at exit stands in for this measure.
    (void)after;
#else
    EXPECT_LT(after - before, 8 * 1024) << before << " kB before, " << after << " kB after";
#endif
    MidiController::setApplicationDelegate(&controller);
}

// A server of its own, stopped and started again under the running engine.
TEST(JackServerLossTest, EngineSurvivesTheServerGoingAndReopensWhenItIsBack)
{
    if (!JackServerProcess::available())
        GTEST_SKIP() << "jackd is not installed";
    testsupport::TemporaryHome home;
    JackServerProcess server(QStringLiteral("velmara-engine-loss-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(server.start());
    qputenv("JACK_DEFAULT_SERVER", server.name().toUtf8());
    MidiSystem::installBackend(std::make_unique<JackBackend>());
    Prefs prefs;
    RecordingMidiController controller(&prefs);
    MidiController::setApplicationDelegate(&controller);
    MainMidi engine;
    controller.setEngine(&engine);
    engine.createMidiPort();
    prefs.setPrefsBackupDelay(0.05f);
    ASSERT_NE(MidiSystem::findByUniqueID(MainMidi::virtualOutputUniqueID), 0u);

    server.stop();
    EXPECT_TRUE(testsupport::runEventLoopUntil([] { return MidiSystem::numberOfSources() == 0; }));
    engine.sendOneZeroFour();
    engine.sendMidiStop();
    engine.startBackupTimer();
    engine.startBackupTimer2();
    prefs.setPrefsSelectedMidiDeviceUniqueID(1234);
    engine.connectToMidiSourceWithUniqueID();
    engine.connectToSpacebarMidiSourceWithUniqueID();
    engine.populateNameCopyArray();
    engine.populateNameCopyArrayForDestination();
    EXPECT_EQ(engine.mNameCopyArray(), QStringList({"No Device"}));
    EXPECT_EQ(engine.mNameCopyArrayForDest(), QStringList({"No Device"}));
    EXPECT_EQ(engine.returnMidiDeviceForDestinationUsingUniqueID(MainMidi::virtualInputUniqueID), 100);
    testsupport::runEventLoopFor(200); // lets the backup timers fire into the void
    engine.disconnectAllMidi();
    engine.createMidiPort(); // no server: nothing opens, nothing waits
    EXPECT_EQ(MidiSystem::findByUniqueID(MainMidi::virtualOutputUniqueID), 0u);

    ASSERT_TRUE(server.start());
    engine.createMidiPort();
    EXPECT_TRUE(testsupport::runEventLoopUntil([] {
        return MidiSystem::findByUniqueID(MainMidi::virtualOutputUniqueID) != 0 &&
               MidiSystem::findByUniqueID(MainMidi::virtualInputUniqueID) != 0;
    }));
    JackTestPeer peer(server.name(), QStringLiteral("velmara-loss-peer"));
    ASSERT_TRUE(peer.isOpen());
    const QString output = peer.findPort("Velmara Virtual Output", JackPortIsOutput);
    ASSERT_FALSE(output.isEmpty());
    ASSERT_TRUE(peer.connect(output, peer.inputFullName()));
    ASSERT_TRUE(peer.waitUntilConnected(output, peer.inputFullName()));
    // Sent again until one arrives: what counts here is that the reopened output carries it.
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] {
        if (peer.arrivals().empty())
            engine.sendOneZeroSeven();
        testsupport::runEventLoopFor(50);
        return !peer.arrivals().empty();
    }));
    EXPECT_EQ(peer.arrivals().front().bytes, (std::vector<uint8_t>{0xC0, 0x6B}));

    engine.disconnectAllMidi();
    MidiController::setApplicationDelegate(nullptr);
}

} // namespace
