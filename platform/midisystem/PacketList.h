#pragma once
// A MIDI packet list in its wire layout: an unsigned 32-bit count of packets, then that many packets,
// each an unsigned 64-bit time stamp, an unsigned 16-bit length and that many bytes of MIDI data,
// the next packet right after the last data byte of the one before (native byte order, no padding).
//
// A list built with addPacket is always well formed. A list taken from raw bytes (fromBytes) may say
// anything in its count and lengths; iterating it never reads outside the list: it yields at most
// `count` packets, stops at the first header that does not fit, and a packet whose length runs past
// the end yields only the bytes that are there (and is the last one).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

struct MidiPacket {
    uint64_t timeStamp = 0;
    std::span<const uint8_t> data;
};

class MidiPacketList {
public:
    static constexpr std::size_t countSize = 4;
    static constexpr std::size_t headerSize = 8 + 2; // time stamp, length
    static constexpr std::size_t maxPacketLength = 0xFFFF;

    // An empty list: count 0, no packets.
    MidiPacketList();

    // The raw wire bytes, taken as they are, however malformed.
    static MidiPacketList fromBytes(std::span<const uint8_t> raw);
    // A list of one packet with time stamp 0 (send at once).
    static MidiPacketList single(std::span<const uint8_t> data);
    static MidiPacketList single(std::initializer_list<uint8_t> data);

    // Appends one packet and counts it; false (nothing appended) when `data` is longer than
    // maxPacketLength.
    bool addPacket(uint64_t timeStamp, std::span<const uint8_t> data);

    // The count as the list states it (may exceed what the bytes hold for a raw list).
    uint32_t declaredCount() const;
    std::span<const uint8_t> rawBytes() const { return raw_; }

    class Iterator {
    public:
        using value_type = MidiPacket;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        const MidiPacket& operator*() const { return current_; }
        const MidiPacket* operator->() const { return &current_; }
        Iterator& operator++();
        Iterator operator++(int);
        bool operator==(const Iterator& other) const { return list_ == other.list_ && offset_ == other.offset_; }

    private:
        friend class MidiPacketList;
        Iterator(const MidiPacketList* list, std::size_t offset, uint32_t remaining);
        void readCurrent();
        const MidiPacketList* list_ = nullptr; // null once past the last packet
        std::size_t offset_ = 0;
        uint32_t remaining_ = 0;
        std::size_t next_ = 0;
        MidiPacket current_;
    };

    Iterator begin() const;
    Iterator end() const { return {}; }
    // The packets that iteration yields, counted.
    std::size_t packetCount() const;

private:
    std::vector<uint8_t> raw_;
};
