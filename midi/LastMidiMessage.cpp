/*
 * Holds the single definition of the values shared between threads.
 */
#include "midi/LastMidiMessage.h"

std::atomic<long long> lastMidiStatus{0};
std::atomic<long long> lastMidiNumber{0};
std::atomic<long long> lastMidiValue{0};
