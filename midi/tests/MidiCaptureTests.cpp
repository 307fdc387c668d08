// Capture of incoming note-ons and program changes by the two read procedures, with malformed and
// unusual packet lists.
#include "RawPacketList.h"
#include "RecordingMidiController.h"
#include "midi/LastMidiMessage.h"
#include "midi/MidiCallbacks.h"
#include "midi/MidiConnectionTags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>

namespace {

// Feeds packet lists straight to the read procedures and compares the calls that reach the
// controller. Everything runs on the test's own thread, so the calls can be checked as soon as a
// procedure returns.
class MidiCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last-message record is global and outlives a test. The virtual input reports it even
        // when nothing was captured, so leftovers from an earlier test would change the expected
        // calls.
        lastMidiStatus = 0;
        lastMidiNumber = 0;
        lastMidiValue = 0;
        MidiController::setApplicationDelegate(&controller);
    }
    // The controller is a member of the fixture and dies with it; the global delegate must not
    // keep pointing to it.
    void TearDown() override { MidiController::setApplicationDelegate(nullptr); }

    // The last argument is the connection's tag, by which the procedure tells the main input
    // device from the spacebar device.
    void fromInputDevice(const MidiPacketList& list) { midiInputReadProc(list, nullptr, mainMidiReceiveEndpoint); }
    void fromSpacebarDevice(const MidiPacketList& list)
    {
        midiInputReadProc(list, nullptr, spacebarMidiTriggerEndpoint);
    }
    void toVirtualInput(const MidiPacketList& list) { virtualInputReadProc(list, nullptr, nullptr); }

    RecordingMidiController controller;
};

// Builds the call expected for one capture. The name must match the one RecordingMidiController
// records.
RecordedCall checkMidi(long long status, long long number, long long value)
{
    return {QStringLiteral("checkMidi"), status, number, value};
}
RecordedCall checkMidiSpacebar(long long status, long long number, long long value)
{
    return {QStringLiteral("checkMidiSpacebar"), status, number, value};
}

// One packet list and the calls it must cause, in order. An empty fromDevice means that the
// controller is not called at all; what is printed when a case fails.
struct CaptureCase {
    const char* what;
    std::vector<std::vector<uint8_t>> packets;
    std::vector<RecordedCall> fromDevice;
};

class InputDeviceCaptureTest : public MidiCaptureTest, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(InputDeviceCaptureTest, CapturesEachNoteOnAndProgramChangeAndDecidesAtOnce)
{
    fromInputDevice(packetsOf(GetParam().packets));
    EXPECT_EQ(controller.calls(), GetParam().fromDevice) << GetParam().what;
}

// The number is the data byte plus 1, so 126 becomes 127 and 0 is left to mean that no number byte
// was found. The value is whatever byte comes second after the status, even for a program change:
// in C0 05 90 0A 14 the first capture has number 6 and value 0x90, the status of the next message.
INSTANTIATE_TEST_SUITE_P(
    Capture, InputDeviceCaptureTest,
    ::testing::Values(
        CaptureCase{"program change, numbered from 1, no value byte", {{0xC0, 126}}, {checkMidi(0xC0, 127, 0)}},
        CaptureCase{"note-on on channel 16", {{0x9F, 71, 100}}, {checkMidi(0x9F, 72, 100)}},
        CaptureCase{"note-on with velocity 0 is captured too", {{0x93, 60, 0}}, {checkMidi(0x93, 61, 0)}},
        CaptureCase{"three packets, three decisions",
                    {{0xC0, 126}, {0xC1, 126}, {0xC2, 126}},
                    {checkMidi(0xC0, 127, 0), checkMidi(0xC1, 127, 0), checkMidi(0xC2, 127, 0)}},
        CaptureCase{"two messages in one packet, each decided",
                    {{0xC0, 5, 0x90, 10, 20}},
                    {checkMidi(0xC0, 6, 0x90), checkMidi(0x90, 11, 20)}},
        CaptureCase{"running status is not captured", {{0x90, 60, 64, 62, 64, 64, 64}}, {checkMidi(0x90, 61, 64)}},
        CaptureCase{"status byte as the last byte", {{0xB0, 7, 100, 0xC4}}, {checkMidi(0xC4, 0, 0)}},
        CaptureCase{"note-on with its velocity cut off", {{0x90, 60}}, {checkMidi(0x90, 61, 0)}},
        CaptureCase{"timing clock after the status of a program change is skipped",
                    {{0xC0, 0xF8, 0x65}},
                    {checkMidi(0xC0, 0x66, 0)}},
        CaptureCase{"real-time bytes between all the bytes of a note-on are skipped",
                    {{0x90, 0xF8, 0xFE, 60, 0xFF, 64}},
                    {checkMidi(0x90, 61, 64)}},
        CaptureCase{"a real-time byte where the number would be leaves none",
                    {{0xC0, 0xFE}},
                    {checkMidi(0xC0, 0, 0)}},
        CaptureCase{"system exclusive data is not captured", {{0xF0, 0x7D, 0x10, 0x40, 0x7F, 0xF7}}, {}},
        CaptureCase{"note-off, control change, pitch bend, clock change nothing",
                    {{0x80, 60, 0, 0xB0, 7, 100, 0xE0, 0, 64, 0xF8, 0xFA}},
                    {}},
        CaptureCase{"an empty packet", {{}}, {}},
        CaptureCase{"no packets at all", {}, {}}));

TEST_F(MidiCaptureTest, IgnoredInputLeavesTheRecordAsItWas)
{
    // Values other than 0, so that clearing the record would be noticed as well as overwriting it.
    lastMidiStatus = 0xC5;
    lastMidiNumber = 33;
    lastMidiValue = 44;
    fromInputDevice(packetsOf({{0x80, 60, 0}, {0xB0, 7, 100}, {0xF8}}));
    midiInputReadProc(packetsOf({{0xC0, 126}}), nullptr, nullptr); // no tag: ignored
    EXPECT_TRUE(controller.calls().empty());
    EXPECT_EQ(lastMidiStatus, 0xC5);
    EXPECT_EQ(lastMidiNumber, 33);
    EXPECT_EQ(lastMidiValue, 44);
}

TEST_F(MidiCaptureTest, UnknownTagCapturesAndChecksButMakesNoSpacebarCheck)
{
    // Neither of the two known tags. The message is handled as one from the main input, with
    // checkMidi alone; only a null tag makes the procedure ignore the list.
    static const char otherTag[] = "someOtherEndpoint";
    midiInputReadProc(packetsOf({{0x90, 71, 1}}), nullptr, otherTag);
    EXPECT_EQ(controller.calls(), std::vector<RecordedCall>{checkMidi(0x90, 72, 1)});
}

TEST_F(MidiCaptureTest, SpacebarDeviceIsCheckedForCommandsThenForTheSpacebar)
{
    // Both checks are made for one message before the next is read, so each pair of calls sees the
    // same record.
    fromSpacebarDevice(packetsOf({{0x90, 71, 1}, {0xC0, 126}}));
    EXPECT_EQ(controller.calls(), (std::vector<RecordedCall>{checkMidi(0x90, 72, 1), checkMidiSpacebar(0x90, 72, 1),
                                                             checkMidi(0xC0, 127, 0),
                                                             checkMidiSpacebar(0xC0, 127, 0)}));
}

TEST_F(MidiCaptureTest, TheTagIsComparedByItsTextNotByItsAddress)
{
    // The same text at another address: comparing pointers would miss the spacebar connection.
    const std::string copy = spacebarMidiTriggerEndpoint;
    midiInputReadProc(packetsOf({{0x9A, 71, 9}}), nullptr, copy.c_str());
    EXPECT_EQ(controller.countOf(QStringLiteral("checkMidiSpacebar")), 1u);
}

TEST_F(MidiCaptureTest, VirtualInputKeepsTheDataByteAndDecidesOnceAfterTheWholeList)
{
    // Three captures are made, but each overwrites the record and the single call comes at the
    // end, so only the last note-on is seen. Its number stays 64, where the input device's
    // procedure would report 65.
    toVirtualInput(packetsOf({{0xC0, 127}, {0xB0, 1, 2}, {0xC3, 20, 0x90, 64, 90}}));
    EXPECT_EQ(controller.calls(), std::vector<RecordedCall>{checkMidi(0x90, 64, 90)});
}

TEST_F(MidiCaptureTest, VirtualInputDecidesOnceEvenWithoutPacketsOrMessages)
{
    // A status that no capture could store: finding 7 in both calls shows that the record was left
    // alone and the controller called all the same.
    lastMidiStatus = 7;
    toVirtualInput(MidiPacketList());
    toVirtualInput(packetsOf({{0xF8}}));
    EXPECT_EQ(controller.calls(), (std::vector<RecordedCall>{checkMidi(7, 0, 0), checkMidi(7, 0, 0)}));
}

TEST_F(MidiCaptureTest, VirtualInputProgramChange127IsStoredAs127)
{
    // Adding 1 here, as for the input device, would give 128.
    toVirtualInput(packetsOf({{0xC0, 127}}));
    EXPECT_EQ(controller.calls(), std::vector<RecordedCall>{checkMidi(0xC0, 127, 0)});
}

// Like CaptureCase, but with a raw list whose count and lengths need not agree with its bytes.
struct MalformedCase {
    const char* what;
    RawPacketList raw;
    std::vector<RecordedCall> fromDevice;
};

class MalformedPacketListTest : public MidiCaptureTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedPacketListTest, ReadsOnlyTheBytesThatAreThere)
{
    fromInputDevice(GetParam().raw.list());
    EXPECT_EQ(controller.calls(), GetParam().fromDevice) << GetParam().what;
}

// The stated count and lengths are upper limits, and reading also stops where the bytes end. With
// a stated length of 200 and the data 90 3C, the note 60 is reported as 61 and the missing
// velocity as 0. A length that is too short hides bytes that are present: with length 1, only the
// status 0x90 is seen, so number and value are 0.
INSTANTIATE_TEST_SUITE_P(
    Packet, MalformedPacketListTest,
    ::testing::Values(
        MalformedCase{"count larger than the packets", RawPacketList(5).packet({0xC0, 10}), {checkMidi(0xC0, 11, 0)}},
        MalformedCase{"count smaller than the packets",
                      RawPacketList(1).packet({0xC0, 10}).packet({0xC0, 20}),
                      {checkMidi(0xC0, 11, 0)}},
        MalformedCase{"length past the end of the list",
                      RawPacketList(1).packet({0x90, 60}, 200),
                      {checkMidi(0x90, 61, 0)}},
        MalformedCase{"status byte last, length past the end", RawPacketList(1).packet({0xC7}, 9), {checkMidi(0xC7, 0, 0)}},
        MalformedCase{"header cut off after a good packet",
                      RawPacketList(2).packet({0xC0, 1}).bytes({0, 0, 0}),
                      {checkMidi(0xC0, 2, 0)}},
        MalformedCase{"count cut off", RawPacketList(0).bytes({}), {}},
        MalformedCase{"length shorter than the data", RawPacketList(1).packet({0x90, 60, 64}, 1), {checkMidi(0x90, 0, 0)}},
        MalformedCase{"zero length then a packet",
                      RawPacketList(2).packet({}, 0).packet({0x95, 1, 2}),
                      {checkMidi(0x95, 2, 2)}}));

// The count field takes four bytes, so two bytes or none yield an empty list. The input device's
// procedure then makes no call, while the virtual input still makes its single one.
TEST(PacketParse, TruncatedCountBytesYieldNoPackets)
{
    RecordingMidiController controller;
    MidiController::setApplicationDelegate(&controller);
    const std::vector<uint8_t> twoBytes = {0x01, 0x00};
    midiInputReadProc(MidiPacketList::fromBytes(twoBytes), nullptr, mainMidiReceiveEndpoint);
    virtualInputReadProc(MidiPacketList::fromBytes({}), nullptr, nullptr);
    // Cleared before the local controller goes out of scope.
    MidiController::setApplicationDelegate(nullptr);
    EXPECT_EQ(controller.countOf(QStringLiteral("checkMidi")), 1u); // the virtual input's one call
}

// Random lists, well formed or not: every capture the procedure reports is one that a plain reading
// of the yielded packets finds, and nothing is read outside the list (checked under ASan in CI).
TEST(PacketParse, RandomListsCaptureExactlyTheStatusBytesOfTheYieldedPackets)
{
    // A fixed seed gives the same lists on each run, so a failing round can be repeated from its
    // number.
    std::mt19937 random(20240611);
    RecordingMidiController controller;
    MidiController::setApplicationDelegate(&controller);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> raw(random() % 64);
        for (uint8_t& byte : raw)
            byte = static_cast<uint8_t>(random());
        // A fully random count would nearly always be huge. Setting it to 0 to 3, low byte first,
        // also covers lists that end by their count; shorter inputs stay as they are and test a
        // cut-off count.
        if (raw.size() >= 4)
            raw[0] = static_cast<uint8_t>(random() % 4), raw[1] = raw[2] = raw[3] = 0;
        const MidiPacketList list = MidiPacketList::fromBytes(raw);

        std::vector<RecordedCall> expected;
        for (const MidiPacket& packet : list) {
            // Filtered packet by packet, since a message does not continue into the next packet.
            std::vector<uint8_t> withoutRealTime; // real-time bytes may stand between a message's bytes
            std::copy_if(packet.data.begin(), packet.data.end(), std::back_inserter(withoutRealTime),
                         [](uint8_t byte) { return byte < 0xF8; });
            const std::vector<uint8_t>& data = withoutRealTime;
            // Moves on by one byte, not by a whole message, so a byte in data position that looks
            // like a status counts as a capture too. In 90 C0 05 both 90 and C0 are captured.
            for (std::size_t i = 0; i < data.size(); ++i) {
                if ((data[i] & 0xF0) != 0x90 && (data[i] & 0xF0) != 0xC0)
                    continue;
                // With real-time bytes removed the largest byte is 0xF7, so a number that is
                // present lies between 1 and 248, and 0 means it is missing.
                const long long number = i + 1 < data.size() ? data[i + 1] + 1 : 0;
                const long long value = i + 2 < data.size() ? data[i + 2] : 0;
                expected.push_back({QStringLiteral("checkMidi"), data[i], number, value});
            }
        }
        // Each round is compared on its own, so the calls of the round before must go first.
        controller.clear();
        midiInputReadProc(list, nullptr, mainMidiReceiveEndpoint);
        ASSERT_EQ(controller.calls(), expected) << "round " << round;
    }
    MidiController::setApplicationDelegate(nullptr);
}

} // namespace
