#include "midi/MidiCapture.h"

#include "midi/LastMidiMessage.h"

namespace midicapture {

void captureMessageAt(std::span<const uint8_t> data, std::size_t position, int numberOffset)
{
    const std::size_t numberAt = position + 1;
    const std::size_t valueAt = position + 2;
    lastMidiStatus = data[position];
    lastMidiNumber = numberAt < data.size() ? data[numberAt] + numberOffset : 0;
    lastMidiValue = valueAt < data.size() ? data[valueAt] : 0;
}

} // namespace midicapture
