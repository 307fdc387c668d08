// Backup-sync answers and HUI presses on the virtual output, on the in-process MIDI system.
#include "ArrivalLog.h"
#include "EngineFixture.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::vector<uint8_t>>;

// The same delay in two units, seconds for the preference and milliseconds for the checks. Change
// both together.
constexpr float delaySeconds = 0.2f;
constexpr qint64 delayMs = 200;
// Qt's precise timers may fire a millisecond early; the lower bounds allow for that.
constexpr qint64 earlyMs = 5;

// The engine sits between two devices: requests come in from keys, and the answers go out on the
// virtual output, where daw listens and log notes each packet with its arrival time.
class BackupSyncTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        prefs->setPrefsBackupDelay(delaySeconds);
        createEngine();
        daw = listenToVirtualOutput();
        keys = addInputDevice();
        log = std::make_unique<ArrivalLog>(devices, daw);
    }

    // Restarts the log's clock just before sending, so that atMs in the arrivals counts from this
    // request.
    void sendFromKeys(std::initializer_list<uint8_t> bytes)
    {
        log->restartClock();
        devices->sendFromSource(keys, MidiPacketList::single(bytes));
    }

    InProcessBackend::DeviceId daw = 0;
    InProcessBackend::DeviceId keys = 0;
    std::unique_ptr<ArrivalLog> log;
};

struct RequestCase {
    std::vector<uint8_t> message;
    Bytes answer; // at once, after the delay, after twice the delay
};

class BackupSyncRequestTest : public BackupSyncTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(BackupSyncRequestTest, AnswersAtOnceAndAfterTheDelays)
{
    log->restartClock();
    devices->sendFromSource(keys, MidiPacketList::single(GetParam().message));
    const Bytes& expected = GetParam().answer;
    // Asserted before the arrivals are indexed below; on failure the message shows how many
    // packets did come.
    ASSERT_TRUE(log->waitFor(expected.size())) << log->arrivals().size();
    // One more delay of listening, so that a surplus packet would make the exact comparison fail.
    log->runFor(int(delayMs));
    ASSERT_EQ(log->bytes(), expected);
    const auto& arrivals = log->arrivals();
    EXPECT_GE(arrivals[1].atMs, delayMs - earlyMs);
    // Only the three-packet answer has a second timer. It is due after 2 * 200 ms, so 395 ms is
    // the earliest time accepted.
    if (expected.size() == 3) {
        EXPECT_GE(arrivals[2].atMs, 2 * delayMs - earlyMs);
    }
    // A request is also an ordinary captured message, so the controller is still asked once.
    EXPECT_EQ(controller.countOf("checkMidi"), 1u);
}

// The names count program numbers from 1, as the input device's capture does: 102 is the data byte
// 101. The answer is 104 (0x68) at once and 105 (0x69) after the delay.
const Bytes answerTo102 = {{0xC0, 0x68}, {0xC0, 0x69}};
// For the data byte 100: 106 at once, 105 after one delay and 107 after two.
const Bytes answerTo101 = {{0xC0, 0x6A}, {0xC0, 0x69}, {0xC0, 0x6B}};

// The channel plays no part, and neither does the velocity of a note-on: 0 asks for the answer
// just as 1 or 64 does.
INSTANTIATE_TEST_SUITE_P(AnyChannelProgramChangeOrNoteOn, BackupSyncRequestTest,
                         ::testing::Values(RequestCase{{0xC0, 101}, answerTo102}, RequestCase{{0xC9, 101}, answerTo102},
                                           RequestCase{{0x90, 101, 64}, answerTo102},
                                           RequestCase{{0xC0, 100}, answerTo101},
                                           RequestCase{{0x9F, 100, 1}, answerTo101},
                                           RequestCase{{0x95, 100, 0}, answerTo101}));

// The second request comes about 100 ms after the first, while the first timer is pending. Both
// 104s therefore arrive before both 105s, near 0, 100, 200 and 300 ms. A cancelled timer would
// leave three packets and fail the wait for four.
TEST_F(BackupSyncTest, SecondRequestCancelsNoPendingTimer)
{
    sendFromKeys({0xC0, 101});
    ASSERT_TRUE(log->waitFor(1));
    log->runFor(int(delayMs / 2));
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    // Sent directly, because sendFromKeys would restart the log's clock; sinceSecond times this
    // request instead.
    devices->sendFromSource(keys, MidiPacketList::single({0xC0, 101}));
    ASSERT_TRUE(log->waitFor(4));
    const qint64 fourthSeen = sinceSecond.elapsed();
    log->runFor(int(delayMs));
    EXPECT_EQ(log->bytes(), (Bytes{{0xC0, 0x68}, {0xC0, 0x68}, {0xC0, 0x69}, {0xC0, 0x69}}));
    // The fourth packet belongs to the second request, so its delay must count from that request
    // and not from the first.
    EXPECT_GE(fourthSeen, delayMs - earlyMs);
}

TEST_F(BackupSyncTest, EngineKeepsTheLastTimerOfEachKind)
{
    sendFromKeys({0xC0, 100});
    // Waits for the second timer's handle to become valid, then looks at the first one while both
    // are still pending.
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return engine->backupTimer2().isValid(); }));
    EXPECT_TRUE(engine->backupTimer().isValid());
    // The third packet comes from the later timer, so by now both have fired and neither handle
    // may still be valid.
    ASSERT_TRUE(log->waitFor(3));
    EXPECT_FALSE(engine->backupTimer().isValid());
    EXPECT_FALSE(engine->backupTimer2().isValid());
}

TEST_F(BackupSyncTest, DelayIsReadWhenTheTimerIsScheduled)
{
    // The engine was created with 0.2 s in the preference; answers at 400 and 800 ms show that it
    // kept no copy of the old value.
    prefs->setPrefsBackupDelay(0.4f);
    sendFromKeys({0xC0, 100});
    ASSERT_TRUE(log->waitFor(3));
    EXPECT_GE(log->arrivals()[1].atMs, 400 - earlyMs);
    EXPECT_GE(log->arrivals()[2].atMs, 800 - earlyMs);
}

// 99 and 102 lie just outside the accepted bytes 100 and 101. The control change and the note-off
// carry accepted numbers in the wrong kind of message.
TEST_F(BackupSyncTest, OtherNumbersAndOtherKindsOfMessageAskForNothing)
{
    sendFromKeys({0xC0, 99});
    devices->sendFromSource(keys, MidiPacketList::single({0xB0, 101, 100}));
    devices->sendFromSource(keys, MidiPacketList::single({0x80, 100, 0}));
    devices->sendFromSource(keys, MidiPacketList::single({0xC0, 102}));
    // Only the two program changes reach the controller; the control change and the note-off are
    // not captured.
    ASSERT_TRUE(waitForCalls("checkMidi", 2));
    // 600 ms outlasts the longest answer, which ends after two delays (400 ms).
    log->runFor(int(3 * delayMs));
    EXPECT_TRUE(log->bytes().empty());
}

TEST_F(BackupSyncTest, SpacebarDeviceAndVirtualInputAskForNoBackupSync)
{
    const auto pedal = devices->addSource({"Pedal", "Pedal", "", 777});
    // The preference must name the pedal before the connect call, which takes no ID of its own.
    prefs->setPrefsSelectedSpacebarMidiDeviceUniqueID(777);
    engine->connectToSpacebarMidiSourceWithUniqueID();
    const auto peer = devices->addSource({"Peer", "Peer"});
    devices->connectDeviceToDestination(peer, MainMidi::virtualInputName);

    devices->sendFromSource(pedal, MidiPacketList::single({0xC0, 101}));
    devices->sendFromSource(peer, MidiPacketList::single({0xC0, 101}));
    // The virtual input stores a data byte without adding 1, so byte 102 is recorded there as the
    // number that byte 101 gives from the keys. Both are tried, and neither may start a sync.
    devices->sendFromSource(peer, MidiPacketList::single({0xC0, 102}));
    // Three calls prove that all the messages were received, so the silence checked below is not
    // due to a lost packet.
    ASSERT_TRUE(waitForCalls("checkMidi", 3));
    log->runFor(int(3 * delayMs));
    EXPECT_TRUE(log->bytes().empty());
}

TEST_F(BackupSyncTest, SendersPublishTheirProgramChangeAsOnePacket)
{
    engine->sendOneZeroFour();
    engine->sendOneZeroFive();
    engine->sendOneZeroSix();
    engine->sendOneZeroSeven();
    ASSERT_TRUE(log->waitFor(4));
    EXPECT_EQ(log->bytes(), (Bytes{{0xC0, 104}, {0xC0, 105}, {0xC0, 106}, {0xC0, 107}}));
}

// The sender is a pointer to a MainMidi method, called on the fixture's engine. zone and port
// state which switch it must press.
struct HuiCase {
    void (MainMidi::*sender)();
    uint8_t zone;
    uint8_t port;
};

class HuiSenderTest : public EngineFixture, public ::testing::WithParamInterface<HuiCase> {};

TEST_P(HuiSenderTest, PressesAndReleasesOneSwitchInOnePacket)
{
    createEngine();
    const auto daw = listenToVirtualOutput();
    ArrivalLog log(devices, daw);
    (engine.get()->*GetParam().sender)();
    ASSERT_TRUE(log.waitFor(1));
    const uint8_t zone = GetParam().zone;
    const uint8_t port = GetParam().port;
    // Press and release each select the zone with 0x0F, then send the port with 0x2F; 0x40 added
    // to the port marks the press. For zone 0x0E and port 3 the port bytes are 0x43, then 0x03.
    // All twelve bytes must come in one packet.
    EXPECT_EQ(log.bytes(), (Bytes{{0xB0, 0x0F, zone, 0xB0, 0x2F, uint8_t(0x40 + port), 0xB0, 0x0F, zone, 0xB0, 0x2F,
                                   port}}));
}

// The digit keys do not follow the port order: key 2 is port 3 and key 4 is port 2. Keys 7 to 9
// are in another zone, 0x15.
INSTANTIATE_TEST_SUITE_P(
    Keys, HuiSenderTest,
    ::testing::Values(HuiCase{&MainMidi::sendMidiStop, 0x0E, 3}, HuiCase{&MainMidi::sendMidiReturnToZero, 0x0F, 0},
                      HuiCase{&MainMidi::sendMidiPeriod, 0x13, 5}, HuiCase{&MainMidi::sendMidiNumKey0, 0x13, 0},
                      HuiCase{&MainMidi::sendMidiNumKey1, 0x13, 1}, HuiCase{&MainMidi::sendMidiNumKey2, 0x13, 3},
                      HuiCase{&MainMidi::sendMidiNumKey3, 0x13, 6}, HuiCase{&MainMidi::sendMidiNumKey4, 0x13, 2},
                      HuiCase{&MainMidi::sendMidiNumKey5, 0x13, 4}, HuiCase{&MainMidi::sendMidiNumKey6, 0x13, 7},
                      HuiCase{&MainMidi::sendMidiNumKey7, 0x15, 0}, HuiCase{&MainMidi::sendMidiNumKey8, 0x15, 1},
                      HuiCase{&MainMidi::sendMidiNumKey9, 0x15, 2}));

// The bytes are written out in full here, so a mistake in the formula used by HuiSenderTest cannot
// hide itself.
TEST_F(EngineFixture, StopAndNumKey3GoOutAsWritten)
{
    createEngine();
    const auto daw = listenToVirtualOutput();
    ArrivalLog log(devices, daw);
    engine->sendMidiStop();
    engine->sendMidiNumKey3();
    ASSERT_TRUE(log.waitFor(2));
    EXPECT_EQ(log.bytes(), (Bytes{{0xB0, 0x0F, 0x0E, 0xB0, 0x2F, 0x43, 0xB0, 0x0F, 0x0E, 0xB0, 0x2F, 0x03},
                                  {0xB0, 0x0F, 0x13, 0xB0, 0x2F, 0x46, 0xB0, 0x0F, 0x13, 0xB0, 0x2F, 0x06}}));
}

} // namespace
