/*
 * Keeps one process-wide controller pointer, null at first; the release store and acquire load
 * make everything written before registration visible to readers.
 */
#include "midi/MidiController.h"

#include <atomic>

namespace {
std::atomic<MidiController*> registeredDelegate{nullptr};
}

MidiController* MidiController::applicationDelegate()
{
    return registeredDelegate.load(std::memory_order_acquire);
}

void MidiController::setApplicationDelegate(MidiController* controller)
{
    registeredDelegate.store(controller, std::memory_order_release);
}
