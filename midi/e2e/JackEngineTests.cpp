// The engine on a real JACK server: backup-sync timing as the workstation hears it, the virtual input,
// removed devices, a flood, and the engine's operations while there is no server.
#include "EngineOnJack.h"

#include "midi/MidiNotifications.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"

#include <QFile>

#include <chrono>
#include <iostream>

namespace {

using Bytes = EngineOnJack::Bytes;
using testsupport::runEventLoopFor;
using testsupport::runEventLoopUntil;

constexpr float delaySeconds = 0.2f;

class JackEngineTest : public EngineOnJack {
protected:
    void SetUp() override
    {
        EngineOnJack::SetUp();
        if (IsSkipped())
            return;
        daw = &addWorkstation();
        foot = &addFootController();
    }

    // Sends a message from the foot controller, noting when.
    void sendFromFoot(const Bytes& message)
    {
        sentAt.push_back(std::chrono::steady_clock::now());
        ASSERT_TRUE(foot->client->send(foot->out, message));
    }

    bool waitForArrivals(std::size_t count)
    {
        return runEventLoopUntil([&] { return daw->client->arrivals(daw->in).size() >= count; });
    }

    // Seconds from the n-th send to the i-th arrival at the workstation, by the wall clock: the frame
    // clock of a dummy driver falls behind on a busy machine.
    double secondsFromSend(std::size_t send, std::size_t arrival)
    {
        const auto arrivals = daw->client->arrivals(daw->in);
        return std::chrono::duration<double>(arrivals.at(arrival).at - sentAt.at(send)).count();
    }

    // A timer counts from when the main thread schedules it, after the request arrived, so no answer
    // comes earlier than the delay after the send; a precise timer may still fire a millisecond early.
    static double atLeast(double seconds) { return seconds - 0.005; }

    Device* daw = nullptr;
    Device* foot = nullptr;
    std::vector<std::chrono::steady_clock::time_point> sentAt;
};

TEST_F(JackEngineTest, BackupSyncForDataByte101IsProgram104AtOnceAnd105AfterTheDelay)
{
    chooseInputDevice(QStringLiteral("pedal"));
    sendFromFoot({0xC0, 101});
    ASSERT_TRUE(waitForArrivals(2));
    EXPECT_EQ(daw->client->received(daw->in), (std::vector<Bytes>{{0xC0, 0x68}, {0xC0, 0x69}}));
    EXPECT_GE(secondsFromSend(0, 1), atLeast(delaySeconds));
}

TEST_F(JackEngineTest, BackupSyncForDataByte100Is106ThenAfterTheDelays105And107)
{
    chooseInputDevice(QStringLiteral("pedal"));
    sendFromFoot({0xC0, 100});
    ASSERT_TRUE(waitForArrivals(3));
    EXPECT_EQ(daw->client->received(daw->in), (std::vector<Bytes>{{0xC0, 0x6A}, {0xC0, 0x69}, {0xC0, 0x6B}}));
    EXPECT_GE(secondsFromSend(0, 1), atLeast(delaySeconds));
    EXPECT_GE(secondsFromSend(0, 2), atLeast(2 * delaySeconds));
}

TEST_F(JackEngineTest, TwoRequestsHalfADelayApartBothGetTheirTimer)
{
    chooseInputDevice(QStringLiteral("pedal"));
    sendFromFoot({0xC0, 101});
    ASSERT_TRUE(waitForArrivals(1));
    runEventLoopFor(int(delaySeconds * 1000 / 2)); // spaces the requests; asserts nothing
    sendFromFoot({0xC0, 101});
    ASSERT_TRUE(waitForArrivals(4));
    runEventLoopFor(int(delaySeconds * 1000));
    EXPECT_EQ(daw->client->received(daw->in), (std::vector<Bytes>{{0xC0, 0x68}, {0xC0, 0x68}, {0xC0, 0x69}, {0xC0, 0x69}}));
    EXPECT_GE(secondsFromSend(0, 2), atLeast(delaySeconds));
    EXPECT_GE(secondsFromSend(1, 3), atLeast(delaySeconds));
}

TEST_F(JackEngineTest, RequestsSentToTheVirtualInputProduceNothing)
{
    ASSERT_TRUE(daw->client->send(daw->out, std::vector<Bytes>{{0xC0, 101}}));
    ASSERT_TRUE(daw->client->send(daw->out, std::vector<Bytes>{{0xC0, 102}}));
    ASSERT_TRUE(runEventLoopUntil([&] { return controller.countOf("checkMidi") >= 2; }));
    runEventLoopFor(int(3 * delaySeconds * 1000)); // long enough for any timer
    EXPECT_TRUE(daw->client->arrivals(daw->in).empty());
    EXPECT_EQ(controller.calls().back(), checkMidiCall(0xC0, 102));
}

TEST_F(JackEngineTest, PortThatGoesAwayIsNoticedOnTheMainThreadAndFoundAgainWhenBack)
{
    chooseInputDevice(QStringLiteral("pedal"));
    const int32_t uniqueID = prefs->prefsSelectedMidiDeviceUniqueID();
    std::atomic<int> posts{0};
    std::atomic<bool> offMainThread{false};
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(MidiDeviceChangedNotification, [&](const Notification&) {
        if (!isMainThread())
            offMainThread = true;
        ++posts;
    });

    foot->client->remove(foot->out);
    EXPECT_TRUE(runEventLoopUntil([&] { return posts >= 1; }));
    EXPECT_FALSE(offMainThread);
    EXPECT_EQ(prefs->prefsSelectedMidiDevice(), std::nullopt);
    EXPECT_EQ(prefs->prefsSelectedMidiDeviceUniqueID(), uniqueID);

    foot->out = foot->client->addOutput(QStringLiteral("pedal"));
    const std::optional<int32_t> position = sourcePosition(QStringLiteral("pedal"));
    ASSERT_TRUE(position.has_value());
    foot->client->remove(foot->client->addOutput(QStringLiteral("passing"))); // the next removal checks again
    EXPECT_TRUE(runEventLoopUntil([&] { return prefs->prefsSelectedMidiDevice() == *position; }));
    EXPECT_EQ(prefs->prefsSelectedMidiDeviceUniqueID(), uniqueID) << "the same port name gives the same unique ID";
    NotificationCenter::defaultCenter().removeObserver(token);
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

    // Warm up, so that buffers that grow once are grown before the first measure.
    constexpr uint64_t warmUp = 10000;
    daw->client->startFlood(daw->out, {0xC0, 5}, warmUp, 10000);
    ASSERT_TRUE(runEventLoopUntil([&] { return counter.checks >= warmUp; }, 20000));
    const long before = residentKilobytes();

    // Each message is one JACK event, which reaches the virtual input as one packet list: one checkMidi.
    constexpr uint64_t flood = 100000; // 10,000 a second for 10 seconds
    constexpr double perSecond = 10000;
    const long long xrunsBefore = daw->client->xruns();
    daw->client->startFlood(daw->out, {0xC0, 5}, flood, perSecond);
    EXPECT_TRUE(runEventLoopUntil([&] { return daw->client->floodDone(); }, 30000));
    // A cycle that the server could not finish in time (an xrun, on a loaded machine) loses the events
    // of that cycle on JACK's side; beyond those, none may be lost. (An overloaded server may also hand
    // a client's last buffer on again, so a count above the number sent is no loss.)
    const auto lostToXruns = [&] {
        const double perCycle = perSecond * daw->client->bufferSize() / daw->client->sampleRate();
        return uint64_t(daw->client->xruns() - xrunsBefore) * uint64_t(perCycle + 1);
    };
    EXPECT_TRUE(runEventLoopUntil([&] { return counter.checks + lostToXruns() >= warmUp + flood; }, 20000))
        << counter.checks << " of " << warmUp + flood << ", " << daw->client->xruns() - xrunsBefore << " xruns";
    EXPECT_GE(counter.checks + lostToXruns(), warmUp + flood);
    std::cout << counter.checks << " of " << warmUp + flood << " decided, " << daw->client->xruns() - xrunsBefore
              << " xruns\n";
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

// Without a server every operation of the engine returns at once and harms nothing.
TEST(JackEngineWithoutServer, EveryOperationReturnsAndHarmsNothing)
{
    testsupport::TemporaryHome home;
    testsupport::JackServer absent(QStringLiteral("absent")); // named, never started
    qputenv("JACK_DEFAULT_SERVER", absent.name().toUtf8());
    MidiSystem::installBackend(std::make_unique<JackBackend>(MainMidi::clientName));
    Prefs prefs;
    RecordingMidiController controller(&prefs);
    MidiController::setApplicationDelegate(&controller);
    MainMidi engine;
    controller.setEngine(&engine);
    engine.createMidiPort();
    prefs.setPrefsBackupDelay(0.05f);

    engine.sendOneZeroFour();
    engine.sendMidiStop();
    engine.startBackupTimer();
    engine.startBackupTimer2();
    prefs.setPrefsSelectedMidiDeviceUniqueID(1234);
    engine.connectToMidiSourceWithUniqueID();
    engine.connectToSpacebarMidiSourceWithUniqueID();
    EXPECT_EQ(engine.returnMidiDeviceForDestinationUsingUniqueID(MainMidi::virtualInputUniqueID), 100);
    runEventLoopFor(200); // lets the backup timers fire into the void
    engine.disconnectAllMidi();
    engine.createMidiPort();
    EXPECT_EQ(MidiSystem::findByUniqueID(MainMidi::virtualOutputUniqueID), 0u);
    EXPECT_EQ(controller.countOf("changeAlert"), 1u) << "the stored device is missing";
    engine.disconnectAllMidi();
    MidiController::setApplicationDelegate(nullptr);
}

} // namespace
