#pragma once
// An engine on the in-process MIDI system, with real settings in a temporary home and a recording
// controller, opened as at start-up (client, ports and virtual endpoints; no device connected).
#include "RecordingMidiController.h"
#include "library/Prefs.h"
#include "midi/MainMidi.h"
#include "platform/midisystem/InProcessBackend.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>

class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto backend = std::make_unique<InProcessBackend>();
        devices = backend.get();
        MidiSystem::installBackend(std::move(backend));
        prefs = std::make_unique<Prefs>();
        controller.setPrefs(prefs.get());
        MidiController::setApplicationDelegate(&controller);
    }

    void TearDown() override
    {
        if (engine)
            engine->disconnectAllMidi();
        MidiSystem::installBackend(std::make_unique<InProcessBackend>());
        MidiController::setApplicationDelegate(nullptr);
        engine.reset();
    }

    void createEngine(bool open = true)
    {
        engine = std::make_unique<MainMidi>();
        controller.setEngine(engine.get());
        if (open)
            engine->createMidiPort();
    }

    // A destination device that receives what the engine publishes on its virtual output.
    InProcessBackend::DeviceId listenToVirtualOutput()
    {
        const auto daw = devices->addDestination({"DAW", "DAW", "", 555});
        devices->connectSourceToDevice(MainMidi::virtualOutputName, daw);
        return daw;
    }

    // A source device chosen as input device (and connected when `connect`).
    InProcessBackend::DeviceId addInputDevice(int32_t uniqueID = 1234, bool connect = true)
    {
        const auto keys = devices->addSource({"Keys", "Keys", "Maker", uniqueID});
        prefs->setPrefsSelectedMidiDeviceUniqueID(uniqueID);
        if (connect)
            engine->connectToMidiSourceWithUniqueID();
        return keys;
    }

    bool waitForCalls(const QString& name, std::size_t count)
    {
        return testsupport::runEventLoopUntil([&] { return controller.countOf(name) >= count; });
    }

    testsupport::TemporaryHome home;
    InProcessBackend* devices = nullptr;
    std::unique_ptr<Prefs> prefs;
    RecordingMidiController controller;
    std::unique_ptr<MainMidi> engine;
};
