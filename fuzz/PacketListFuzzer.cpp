// A MIDI packet list as the MIDI system hands it to the read procedures, from raw bytes that may state any
// count and any lengths. The first byte picks the procedure and the connection tag, the rest is the list.
// The controller must see exactly the decisions that a plain reading of the wire layout gives: one call
// per captured note-on or program change (with the last-message record as the capture left it: its status,
// and the next two bytes that are no real-time bytes), or one call after the whole list on the virtual
// input; no byte outside the list is read (AddressSanitizer).
#include "fuzz/DecodingBudget.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/PacketListInput.h"
#include "midi/LastMidiMessage.h"
#include "midi/MidiCallbacks.h"
#include "midi/MidiConnectionTags.h"
#include "midi/MidiController.h"

#include <QStringList>

#include <cstring>
#include <span>
#include <vector>

namespace {

struct Decision {
    const char* call;
    long long status;
    long long number;
    long long value;
    bool operator==(const Decision& other) const
    {
        return std::strcmp(call, other.call) == 0 && status == other.status && number == other.number
            && value == other.value;
    }
};

QString describe(const std::vector<Decision>& decisions)
{
    QStringList lines;
    for (const Decision& decision : decisions)
        lines.append(QStringLiteral("%1(%2, %3, %4)")
                         .arg(QLatin1String(decision.call))
                         .arg(decision.status, 0, 16)
                         .arg(decision.number)
                         .arg(decision.value));
    return lines.join(QStringLiteral(" "));
}

class RecordingController : public MidiController {
public:
    void checkMidi() override { record("checkMidi"); }
    void checkMidiSpacebar() override { record("checkMidiSpacebar"); }
    void controllerMidiDeviceChangeAlert() override { }
    void controllerMidiDeviceInitialSetAlert() override { }
    Prefs* sharedPrefs() override { return nullptr; }
    MainMidi* mainMidiObject() override { return nullptr; }

    std::vector<Decision> decisions;

private:
    void record(const char* call) { decisions.push_back({ call, lastMidiStatus, lastMidiNumber, lastMidiValue }); }
};

using Reader = PacketListReader;

// The packets' data as the wire layout gives them: a 32-bit count, then per packet a 64-bit time stamp,
// a 16-bit length and the data; a header that does not fit ends the list, data cut off by the end is
// what there is of it.
std::vector<std::span<const uint8_t>> packetsOf(std::span<const uint8_t> list)
{
    std::vector<std::span<const uint8_t>> packets;
    if (list.size() < 4)
        return packets;
    uint32_t count = 0;
    std::memcpy(&count, list.data(), sizeof count);
    size_t offset = 4;
    for (; count > 0 && list.size() - offset >= 10; --count) {
        uint16_t length = 0;
        std::memcpy(&length, list.data() + offset + 8, sizeof length);
        const size_t start = offset + 10;
        const size_t present = std::min<size_t>(length, list.size() - start);
        packets.push_back(list.subspan(start, present));
        offset = start + present;
    }
    return packets;
}

// The position of the first byte after `position` that is no real-time byte (0xF8 to 0xFF, which may come
// between the bytes of a message), or the end.
size_t nextMessageByte(std::span<const uint8_t> data, size_t position)
{
    do
        ++position;
    while (position < data.size() && data[position] >= 0xF8);
    return position;
}

std::vector<Decision> expectedDecisions(Reader reader, std::span<const uint8_t> list)
{
    std::vector<Decision> decisions;
    if (reader == Reader::UntaggedInput)
        return decisions;
    Decision last { "checkMidi", lastMidiStatus, lastMidiNumber, lastMidiValue };
    const int numberOffset = reader == Reader::VirtualInput ? 0 : 1;
    for (std::span<const uint8_t> data : packetsOf(list)) {
        for (size_t i = 0; i < data.size(); ++i) {
            if ((data[i] & 0xF0) != 0x90 && (data[i] & 0xF0) != 0xC0)
                continue;
            const size_t numberAt = nextMessageByte(data, i);
            const size_t valueAt = nextMessageByte(data, numberAt);
            last.status = data[i];
            last.number = numberAt < data.size() ? data[numberAt] + numberOffset : 0;
            last.value = valueAt < data.size() ? data[valueAt] : 0;
            if (reader == Reader::VirtualInput)
                continue;
            decisions.push_back(last);
            if (reader == Reader::SpacebarDevice)
                decisions.push_back({ "checkMidiSpacebar", last.status, last.number, last.value });
        }
    }
    if (reader == Reader::VirtualInput)
        decisions.push_back(last);
    return decisions;
}

void read(Reader reader, const MidiPacketList& packets)
{
    static const char otherTag[] = "mainMidiReceiveEndpoint ";
    switch (reader) {
    case Reader::InputDevice:
        midiInputReadProc(packets, nullptr, mainMidiReceiveEndpoint);
        break;
    case Reader::SpacebarDevice:
        midiInputReadProc(packets, nullptr, spacebarMidiTriggerEndpoint);
        break;
    case Reader::UntaggedInput:
        midiInputReadProc(packets, nullptr, nullptr);
        break;
    case Reader::OtherTag:
        midiInputReadProc(packets, nullptr, otherTag);
        break;
    case Reader::VirtualInput:
    case Reader::Count:
        virtualInputReadProc(packets, nullptr, nullptr);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const auto reader = static_cast<Reader>(data[0] % static_cast<uint8_t>(Reader::Count));
    const std::span<const uint8_t> list(data + 1, size - 1);
    const std::vector<Decision> expected = expectedDecisions(reader, list);

    RecordingController controller;
    MidiController::setApplicationDelegate(&controller);
    const MidiPacketList packets = MidiPacketList::fromBytes(list);
    withinBudget("reading the packet list", [&] { read(reader, packets); });
    MidiController::setApplicationDelegate(nullptr);

    fuzzing::require(controller.decisions == expected, "decisions differ from the packet list's messages", [&] {
        return QStringLiteral("seen:     %1\nexpected: %2").arg(describe(controller.decisions), describe(expected));
    });
    return 0;
}
