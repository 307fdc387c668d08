#pragma once
// The last captured note-on or program change, process-wide. Written by the read procedures and
// rewritten by the controller's decisions on the MIDI receive thread; atomic so that a reader on
// another thread sees each value whole. All 0 at start, never reset.
#include <atomic>

// The whole status byte (0x90-0x9F, 0xC0-0xCF); the controller later turns it into a channel 1-16.
extern std::atomic<long long> lastMidiStatus;
// The first data byte: plus one from a connected device, as received on the virtual input.
extern std::atomic<long long> lastMidiNumber;
// The byte after the first data byte (a note-on's velocity).
extern std::atomic<long long> lastMidiValue;
