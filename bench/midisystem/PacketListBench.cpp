// Packet-list reading speed: iterating every packet and touching every byte.
#include "platform/midisystem/PacketList.h"

#include <benchmark/benchmark.h>

namespace {

// Each packet starts with 0xC0 and goes on with its index masked to 0..127, so just one byte per
// packet has the high nibble that the reader counts: byte 200 becomes 72.
MidiPacketList listOf(std::size_t packets, std::size_t bytesPerPacket)
{
    MidiPacketList list;
    std::vector<uint8_t> data(bytesPerPacket);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = i == 0 ? 0xC0 : uint8_t(i & 0x7F);
    for (std::size_t i = 0; i < packets; ++i)
        list.addPacket(0, data);
    return list;
}

void readPacketList(benchmark::State& state)
{
    const MidiPacketList list = listOf(1000, std::size_t(state.range(0)));
    for (auto _ : state) {
        unsigned captured = 0;
        for (const MidiPacket& packet : list)
            for (uint8_t byte : packet.data)
                captured += (byte & 0xF0) == 0xC0;
        // Captured ends at 1000, one per packet; handing it over keeps the compiler from dropping
        // the loops.
        benchmark::DoNotOptimize(captured);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(list.rawBytes().size()));
}

} // namespace

BENCHMARK(readPacketList)->Arg(2)->Arg(3)->Arg(12)->Arg(256);
BENCHMARK_MAIN();
