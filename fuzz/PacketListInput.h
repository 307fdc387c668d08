#pragma once
// The packet-list target's input: one byte that picks the read procedure and its connection tag
// (modulo PacketListReader::Count), then the raw packet list.
#include <cstdint>

enum class PacketListReader : uint8_t { InputDevice, SpacebarDevice, UntaggedInput, OtherTag, VirtualInput, Count };
