/*
 * Keeps a packet list as one flat byte buffer: a 32-bit count, then for each packet a 64-bit time
 * stamp, a 16-bit length and the data, unpadded and in host byte order. Building appends to that
 * buffer, and iterators decode it in place. Bytes taken over from outside are not checked on
 * entry; the iterator does the bounds checks as it walks.
 */
#include "platform/midisystem/PacketList.h"

#include <algorithm>
#include <cstring>

namespace {

template <typename T>
T readValue(const std::vector<uint8_t>& raw, std::size_t offset)
{
    // Copied rather than cast, since packets of odd length leave later fields unaligned. The
    // caller checks the bounds.
    T value;
    std::memcpy(&value, raw.data() + offset, sizeof value);
    return value;
}

template <typename T>
void appendValue(std::vector<uint8_t>& raw, T value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    raw.insert(raw.end(), bytes, bytes + sizeof value);
}

} // namespace

MidiPacketList::MidiPacketList()
    : raw_(countSize, 0)
{
}

MidiPacketList MidiPacketList::fromBytes(std::span<const uint8_t> raw)
{
    MidiPacketList list;
    list.raw_.assign(raw.begin(), raw.end());
    return list;
}

MidiPacketList MidiPacketList::single(std::span<const uint8_t> data)
{
    // Data longer than maxPacketLength is refused by addPacket, so the result is then an empty
    // list.
    MidiPacketList list;
    list.addPacket(0, data);
    return list;
}

MidiPacketList MidiPacketList::single(std::initializer_list<uint8_t> data)
{
    return single(std::span<const uint8_t>(data.begin(), data.size()));
}

bool MidiPacketList::addPacket(uint64_t timeStamp, std::span<const uint8_t> data)
{
    if (data.size() > maxPacketLength || raw_.size() < countSize)
        return false;
    appendValue(raw_, timeStamp);
    appendValue(raw_, static_cast<uint16_t>(data.size()));
    raw_.insert(raw_.end(), data.begin(), data.end());
    const uint32_t count = declaredCount() + 1;
    std::memcpy(raw_.data(), &count, sizeof count);
    return true;
}

uint32_t MidiPacketList::declaredCount() const
{
    return raw_.size() < countSize ? 0 : readValue<uint32_t>(raw_, 0);
}

MidiPacketList::Iterator MidiPacketList::begin() const
{
    return Iterator(this, countSize, declaredCount());
}

std::size_t MidiPacketList::packetCount() const
{
    // Walks the packets, so a truncated buffer can give fewer than declaredCount().
    return static_cast<std::size_t>(std::distance(begin(), end()));
}

MidiPacketList::Iterator::Iterator(const MidiPacketList* list, std::size_t offset, uint32_t remaining)
    : list_(list)
    , offset_(offset)
    , remaining_(remaining)
{
    readCurrent();
}

// Reads the packet at offset_, or becomes the end iterator when there is none that fits.
void MidiPacketList::Iterator::readCurrent()
{
    const std::vector<uint8_t>& raw = list_->raw_;
    // The size test comes before the subtraction, which would otherwise wrap around on a short
    // buffer.
    if (remaining_ == 0 || raw.size() < headerSize || offset_ > raw.size() - headerSize) {
        *this = Iterator();
        return;
    }
    current_.timeStamp = readValue<uint64_t>(raw, offset_);
    const std::size_t start = offset_ + headerSize;
    // A length of 5 with 3 bytes left yields 3; next_ then equals the buffer size, so the next
    // step ends the walk whatever count remains.
    const std::size_t length = std::min<std::size_t>(readValue<uint16_t>(raw, offset_ + 8), raw.size() - start);
    current_.data = std::span<const uint8_t>(raw.data() + start, length);
    next_ = start + length;
}

MidiPacketList::Iterator& MidiPacketList::Iterator::operator++()
{
    if (!list_)
        return *this;
    --remaining_;
    offset_ = next_;
    readCurrent();
    return *this;
}

MidiPacketList::Iterator MidiPacketList::Iterator::operator++(int)
{
    Iterator before = *this;
    ++*this;
    return before;
}
