#pragma once
// Capture of note-ons and program changes from a packet's data into the last-message record.
#include <cstddef>
#include <cstdint>
#include <span>

namespace midicapture {

// A note-on or program-change status byte, on any channel.
constexpr bool startsCapturedMessage(uint8_t byte)
{
    const uint8_t kind = byte & 0xF0;
    return kind == 0x90 || kind == 0xC0;
}

// Real-time bytes (timing clock, active sensing, ...) may come between a message's bytes.
constexpr bool isRealTime(uint8_t byte)
{
    return byte >= 0xF8;
}

// Writes the message whose status byte is data[position] into the record: the status, the next byte
// plus `numberOffset`, the byte after it, passing over real-time bytes. A byte past the end of the data
// is not read; its field becomes 0 (no offset added).
void captureMessageAt(std::span<const uint8_t> data, std::size_t position, int numberOffset);

// Visits the position of every captured message of `data`, in order; `handle` runs completely before
// the next byte is examined.
template <typename Handler>
void forEachCapturedMessage(std::span<const uint8_t> data, int numberOffset, Handler&& handle)
{
    for (std::size_t position = 0; position < data.size(); ++position) {
        if (!startsCapturedMessage(data[position]))
            continue;
        captureMessageAt(data, position, numberOffset);
        handle();
    }
}

} // namespace midicapture
