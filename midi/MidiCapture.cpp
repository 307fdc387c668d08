#include "midi/MidiCapture.h"

#include "midi/LastMidiMessage.h"

namespace midicapture {

namespace {

// The position of the first byte after `position` that is no real-time byte, or the end.
std::size_t nextMessageByte(std::span<const uint8_t> data, std::size_t position)
{
    std::size_t next = position + 1;
    while (next < data.size() && isRealTime(data[next]))
        ++next;
    return next;
}

} // namespace

void captureMessageAt(std::span<const uint8_t> data, std::size_t position, int numberOffset)
{
    const std::size_t numberAt = nextMessageByte(data, position);
    const std::size_t valueAt = nextMessageByte(data, numberAt);
    lastMidiStatus = data[position];
    lastMidiNumber = numberAt < data.size() ? data[numberAt] + numberOffset : 0;
    lastMidiValue = valueAt < data.size() ? data[valueAt] : 0;
}

} // namespace midicapture
