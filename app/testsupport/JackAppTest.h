#pragma once
// A test of the application on the test JACK server with a client of the JACK test kit that plays a MIDI
// device. Skipped when no server is named.
#include "AppHarness.h"
#include "NotificationCounter.h"

#include "app/CommandNotifications.h"
#include "midi/MainMidi.h"
#include "platform/midisystem/JackBackend.h"
#include "platform/midisystem/MidiSystem.h"
#include "tests/support/EventLoop.h"
#include "tests/support/JackServer.h"
#include "tests/support/JackTestClient.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

class JackAppTest : public testing::Test {
protected:
    using Bytes = testsupport::JackTestClient::Bytes;

    explicit JackAppTest(AppHarness::Options options = {})
        : app(options)
    {
    }

    void SetUp() override
    {
        const QString server = testsupport::JackServer::sharedServerName();
        if (server.isEmpty())
            GTEST_SKIP() << "VELMARA_TEST_JACK_SERVER names no JACK server";
        MidiSystem::installBackend(std::make_unique<JackBackend>(MainMidi::clientName));
        const qint64 pid = QCoreApplication::applicationPid();
        peer = std::make_unique<testsupport::JackTestClient>(server, QStringLiteral("velmara-test-peer-%1").arg(pid));
        ASSERT_TRUE(peer->isOpen());
        device = peer->addOutput(QStringLiteral("velmara-test-device-%1").arg(pid));
        ASSERT_GE(device, 0);
    }

    // Seeds the store, starts the application and connects the device to its virtual input.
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

    // The full name of the application's virtual input, once it is in the graph; empty when it did not come.
    QString virtualInput(int timeoutMs = 10000) const
    {
        return peer->findPort(MainMidi::virtualInputName, JackPortIsInput, timeoutMs);
    }

    void connectPeerToVirtualInput()
    {
        const QString input = virtualInput();
        ASSERT_FALSE(input.isEmpty());
        ASSERT_TRUE(peer->connect(peer->fullName(device), input));
    }

    // Sends the messages as one packet list to the virtual input and waits until the controller has
    // decided on them. A loaded test server may drop a cycle it could not finish (an xrun): only then,
    // with nothing decided after two seconds, the packet list is sent once more.
    void sendToVirtualInput(const std::vector<Bytes>& messages)
    {
        NotificationCounter decided(MidiReceivedNotification);
        for (int attempt = 0; attempt < 3; ++attempt) {
            const long long xrunsBefore = peer->xruns();
            ASSERT_TRUE(peer->send(device, messages) && peer->waitUntilSent());
            if (testsupport::runEventLoopUntil([&] { return decided.count() > 0; }, 2000))
                return;
            if (peer->xruns() == xrunsBefore)
                break;
        }
        ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return decided.count() > 0; }));
    }

    static Bytes programChange(int channel0, int program) { return {uint8_t(0xC0 | channel0), uint8_t(program)}; }
    static Bytes noteOn(int channel0, int note, int velocity)
    {
        return {uint8_t(0x90 | channel0), uint8_t(note), uint8_t(velocity)};
    }

    AppHarness app;
    std::unique_ptr<testsupport::JackTestClient> peer;
    testsupport::JackTestClient::PortId device = -1;
};
