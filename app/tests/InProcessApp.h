#pragma once
// The application on the in-process MIDI system, for tests that need neither JACK nor a display.
#include "app/AppDelegate.h"
#include "app/MainInterface.h"
#include "app/testsupport/AppHarness.h"
#include "app/testsupport/NotificationCounter.h"
#include "platform/midisystem/InProcessBackend.h"
#include "platform/midisystem/MidiSystem.h"

#include <gtest/gtest.h>


class InProcessApp : public testing::Test {
protected:
    InProcessApp()
    {
        auto backend = std::make_unique<InProcessBackend>();
        devices = backend.get();
        MidiSystem::installBackend(std::move(backend));
    }

    // Seeds the store and starts the application, with a short workstation delay.
    void startWith(const QList<SongSeed>& songs)
    {
        if (!songs.isEmpty())
            app.seedStore(songs);
        app.start();
        app.interface().prefs().setPrefsSelectedDAWDelay(0.05f);
    }

    // As startWith(), then selects the first song of the running order.
    void startOnTheFirstSong(const QList<SongSeed>& songs)
    {
        startWith(songs);
        app.selectRunningOrderRow(0);
    }

    AppDelegate& controller() { return app.controller(); }

    InProcessBackend* devices = nullptr;
    AppHarness app;
};
