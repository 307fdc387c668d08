#pragma once
// A test of the application on the test JACK server with a JACK peer that plays a MIDI device. Skipped
// when no server is named.
#include "AppHarness.h"
#include "JackPeer.h"
#include "NotificationCounter.h"


#include "app/CommandNotifications.h"
#include "tests/support/EventLoop.h"

#include "midi/MainMidi.h"
#include "platform/midisystem/JackBackend.h"
#include "platform/midisystem/MidiSystem.h"

#include <gtest/gtest.h>

#include <memory>

class JackAppTest : public testing::Test {
protected:
    explicit JackAppTest(AppHarness::Options options = {})
        : app(options)
    {
    }

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("VELMARA_TEST_JACK_SERVER"))
            GTEST_SKIP() << "VELMARA_TEST_JACK_SERVER names no JACK server";
        MidiSystem::installBackend(std::make_unique<JackBackend>(MainMidi::clientName));
        peer = std::make_unique<JackPeer>();
        ASSERT_TRUE(peer->isOpen());
    }

    // Seeds the store, starts the application and connects the peer to its virtual input.
    void startWith(const QList<SongSeed>& songs)
    {
        app.seedStore(songs);
        app.start();
        connectPeerToVirtualInput();
    }

    // As startWith(), then selects the first song of the running order.
    void startOnTheFirstSong(const QList<SongSeed>& songs)
    {
        startWith(songs);
        app.selectRunningOrderRow(0);
    }

    void connectPeerToVirtualInput()
    {
        const QString input = peer->waitForPortNamed(MainMidi::virtualInputName);
        ASSERT_FALSE(input.isEmpty());
        ASSERT_TRUE(peer->connectTo(input));
        ASSERT_TRUE(peer->waitUntilConnected());
    }

    // Sends the messages as one packet list to the virtual input and waits until the controller has
    // decided on them. A loaded test server may drop a cycle it could not finish (an xrun): only then,
    // with nothing decided after two seconds, the packet list is sent once more.
    void sendToVirtualInput(const QList<QByteArray>& messages)
    {
        NotificationCounter decided(MidiReceivedNotification);
        for (int attempt = 0; attempt < 3; ++attempt) {
            const long long xrunsBefore = peer->xrunCount();
            ASSERT_TRUE(peer->sendInOneCycle(messages));
            if (testsupport::runEventLoopUntil([&] { return decided.count() > 0; }, 2000))
                return;
            if (peer->xrunCount() == xrunsBefore)
                break;
        }
        ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return decided.count() > 0; }));
    }

    AppHarness app;
    std::unique_ptr<JackPeer> peer;
};
