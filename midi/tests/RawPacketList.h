#pragma once
// Builds packet lists byte by byte, so that tests can state any count and any lengths.
#include "platform/midisystem/PacketList.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

class RawPacketList {
public:
    explicit RawPacketList(uint32_t declaredCount) { append(&declaredCount, sizeof declaredCount); }

    // A packet header stating `length`, followed by `data` (which may be shorter or longer).
    RawPacketList& packet(std::vector<uint8_t> data, std::optional<uint16_t> statedLength = std::nullopt)
    {
        const uint64_t timeStamp = 0;
        const uint16_t length = statedLength.value_or(static_cast<uint16_t>(data.size()));
        append(&timeStamp, sizeof timeStamp);
        append(&length, sizeof length);
        append(data.data(), data.size());
        return *this;
    }
    RawPacketList& bytes(std::vector<uint8_t> data)
    {
        append(data.data(), data.size());
        return *this;
    }

    MidiPacketList list() const { return MidiPacketList::fromBytes(raw_); }

private:
    void append(const void* data, std::size_t size)
    {
        if (size == 0)
            return;
        const std::size_t end = raw_.size();
        raw_.resize(end + size);
        std::memcpy(raw_.data() + end, data, size);
    }
    std::vector<uint8_t> raw_;
};

// A well-formed list with one packet per entry.
inline MidiPacketList packetsOf(const std::vector<std::vector<uint8_t>>& packets)
{
    MidiPacketList list;
    for (const auto& data : packets)
        list.addPacket(0, data);
    return list;
}
