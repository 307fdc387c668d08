/*
 * Checks how MidiPacketList reads bytes whose count or lengths disagree with the data, and how
 * lists built with addPacket read back. Hand-made input comes from wire(), whose count and lengths
 * may lie; packetsOf() turns the parsed list into plain vectors to compare, and expectInside()
 * holds each packet's pointers against rawBytes(). The table pairs one input with the packets
 * expected from it, while the last test cuts a well-formed list at every possible size.
 */
#include "platform/midisystem/PacketList.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Bytes = std::vector<uint8_t>;

template <typename T>
void append(Bytes& raw, T value)
{
    // Copies the value's bytes in the host's own order and without padding, so a field may start
    // at an odd offset.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    raw.insert(raw.end(), bytes, bytes + sizeof value);
}

// Raw wire bytes: a stated count, then packets each with a stated length and the bytes given.
Bytes wire(uint32_t count, const std::vector<std::pair<uint16_t, Bytes>>& packets)
{
    Bytes raw;
    append(raw, count);
    for (const auto& [length, data] : packets) {
        // Eight zero bytes plus the two-byte length make a ten-byte header before the data.
        append(raw, uint64_t(0));
        // The stated length is written as given and not checked against data.size(), which lets a
        // case claim 400 bytes and supply three.
        append(raw, length);
        raw.insert(raw.end(), data.begin(), data.end());
    }
    return raw;
}

std::vector<Bytes> packetsOf(const MidiPacketList& list)
{
    std::vector<Bytes> packets;
    for (const MidiPacket& packet : list)
        packets.emplace_back(packet.data.begin(), packet.data.end());
    return packets;
}

// Every packet's bytes lie inside the list's own bytes.
void expectInside(const MidiPacketList& list)
{
    const auto raw = list.rawBytes();
    for (const MidiPacket& packet : list) {
        EXPECT_GE(packet.data.data(), raw.data());
        // The end may equal the end of the raw bytes, as it does for a last packet that fills the
        // list.
        EXPECT_LE(packet.data.data() + packet.data.size(), raw.data() + raw.size());
    }
}

struct MalformedCase {
    const char* what;
    Bytes raw;
    std::vector<Bytes> expected;
};

class PacketListParseMalformed : public testing::TestWithParam<MalformedCase> { };

TEST_P(PacketListParseMalformed, YieldsOnlyTheBytesThatAreThere)
{
    const MidiPacketList list = MidiPacketList::fromBytes(GetParam().raw);
    EXPECT_EQ(packetsOf(list), GetParam().expected) << GetParam().what;
    expectInside(list);
}

// In "length past the end hides later packets" the first packet claims three bytes but brings one,
// so it takes two zeros from the next header. That leaves 11 - 2 = 9 bytes, too few for a ten-byte
// header, and reading stops although the count says two. Tests are named by index because gtest
// allows no spaces in names.
INSTANTIATE_TEST_SUITE_P(
    Cases, PacketListParseMalformed,
    testing::Values(
        MalformedCase { "no bytes at all", {}, {} },
        MalformedCase { "a count cut short", { 1, 0 }, {} },
        MalformedCase { "a count without packets", wire(3, {}), {} },
        MalformedCase { "count zero ignores what follows", wire(0, { { 2, { 0xC0, 5 } } }), {} },
        MalformedCase { "count above the packets present", wire(9, { { 2, { 0xC0, 5 } } }), { { 0xC0, 5 } } },
        MalformedCase { "count below the packets present", wire(1, { { 1, { 0xF8 } }, { 1, { 0xFA } } }), { { 0xF8 } } },
        MalformedCase { "length past the end", wire(2, { { 400, { 0x90, 60, 100 } } }), { { 0x90, 60, 100 } } },
        MalformedCase { "length past the end hides later packets", wire(2, { { 3, { 0xC0 } }, { 1, { 0xF8 } } }),
                        { { 0xC0, 0, 0 } } },
        MalformedCase { "header cut short", [] { Bytes b = wire(2, { { 1, { 0xF8 } } }); b.insert(b.end(), 5, 0); return b; }(),
                        { { 0xF8 } } },
        MalformedCase { "zero-length packet", wire(2, { { 0, {} }, { 1, { 0xFE } } }), { {}, { 0xFE } } }),
    [](const auto& info) { return std::to_string(info.index); });

TEST(PacketListParse, BuiltListReadsBackPacketsInOrder)
{
    MidiPacketList list;
    const Bytes first { 0xC0, 0x68 }, second { 0xB0, 0x0F, 0x0E, 0xB0, 0x2F, 0x43 };
    // ASSERT rather than EXPECT, since begin() is dereferenced below and needs a packet to be
    // there.
    ASSERT_TRUE(list.addPacket(7, first));
    ASSERT_TRUE(list.addPacket(9, second));
    EXPECT_EQ(list.declaredCount(), 2u);
    EXPECT_EQ(packetsOf(list), (std::vector<Bytes> { first, second }));
    EXPECT_EQ(list.begin()->timeStamp, 7u);
    EXPECT_EQ(MidiPacketList::fromBytes(list.rawBytes()).packetCount(), 2u);
}

TEST(PacketListParse, EmptyListHasNoPackets)
{
    const MidiPacketList list;
    EXPECT_EQ(list.declaredCount(), 0u);
    EXPECT_EQ(list.begin(), list.end());
}

TEST(PacketListParse, PacketLongerThanALengthCanSayIsRefused)
{
    MidiPacketList list;
    EXPECT_FALSE(list.addPacket(0, Bytes(MidiPacketList::maxPacketLength + 1, 0xF0)));
    EXPECT_TRUE(list.addPacket(0, Bytes(MidiPacketList::maxPacketLength, 0x01)));
    // A count of one shows that the refused packet left nothing behind.
    EXPECT_EQ(list.packetCount(), 1u);
    EXPECT_EQ(list.begin()->data.size(), MidiPacketList::maxPacketLength);
}

// Every prefix of a valid list is a malformed one; none may be read past its end.
TEST(PacketListParse, EveryTruncationStaysInsideTheBytes)
{
    MidiPacketList whole;
    whole.addPacket(1, Bytes { 0x90, 60, 100 });
    whole.addPacket(2, Bytes { 0xF0, 1, 2, 3, 4, 0xF7 });
    whole.addPacket(3, Bytes { 0xC0 });
    const auto raw = whole.rawBytes();
    // Runs up to and including raw.size(), so both the empty input and the whole list are tried.
    for (std::size_t size = 0; size <= raw.size(); ++size) {
        const MidiPacketList cut = MidiPacketList::fromBytes(raw.first(size));
        EXPECT_LE(cut.packetCount(), 3u);
        expectInside(cut);
    }
}

} // namespace
