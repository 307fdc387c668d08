// A storm of next-song commands from the input device, connected by the reconnect operation as the
// preferences window does it: every command runs, in order.
#include "app/AppDelegate.h"
#include "app/MainInterface.h"
#include "app/testsupport/AppHarness.h"
#include "app/testsupport/JackPeer.h"
#include "library/Prefs.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/midisystem/JackBackend.h"
#include "platform/midisystem/MidiSystem.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using testsupport::runEventLoopUntil;

constexpr int kCommands = 1000;                      // 200 a second for 5 seconds
constexpr std::chrono::microseconds kSpacing(5000);

// The unique ID the MIDI system gives the source called `name`, once it is listed.
std::optional<int32_t> uniqueIDOfSource(const QString& name)
{
    std::optional<int32_t> found;
    runEventLoopUntil([&] {
        for (std::size_t i = 0; i < MidiSystem::numberOfSources(); ++i)
            if (MidiSystem::stringProperty(MidiSystem::source(i), MidiProperty::name) == name)
                found = MidiSystem::integerProperty(MidiSystem::source(i), MidiProperty::uniqueID);
        return found.has_value();
    });
    return found;
}

TEST(CommandStorm, everyCommandFromTheInputDeviceRunsInOrder)
{
    if (qEnvironmentVariableIsEmpty("VELMARA_TEST_JACK_SERVER"))
        GTEST_SKIP() << "VELMARA_TEST_JACK_SERVER names no JACK server";
    MidiSystem::installBackend(std::make_unique<JackBackend>());
    JackPeer device;
    ASSERT_TRUE(device.isOpen());
    AppHarness app;
    QList<SongSeed> songs;
    // Not "logicx": the commands move the running order and open nothing.
    for (int i = 0; i <= kCommands; ++i)
        songs.append({QStringLiteral("Song %1").arg(i), app.songPath(QStringLiteral("song-%1.logic").arg(i)), i + 1});
    app.seedStore(songs);
    app.start();
    ASSERT_EQ(app.runningOrderRow(), 0);

    const std::optional<int32_t> deviceID = uniqueIDOfSource(JackPeer::outputPortShortName());
    ASSERT_TRUE(deviceID.has_value());
    app.interface().prefs().setPrefsSelectedMidiDeviceUniqueID(*deviceID);
    ScriptedModalResponder responder;
    app.controller().midiDevicePopUpAction();
    ASSERT_TRUE(device.waitUntilConnected());
    EXPECT_TRUE(responder.shown().isEmpty());

    QList<long> rowsSeen;
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("ProgChangeNumber"), [&](const Notification&) { rowsSeen.append(app.runningOrderRow()); });
    std::thread sender([&device] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCommands; ++i) {
            // Data byte 126 from a device is command number 127; any channel.
            device.queueForOneCycle({JackPeer::programChange(i % 16, 126)});
            std::this_thread::sleep_until(start + (i + 1) * kSpacing);
        }
    });
    const bool allRan = runEventLoopUntil([&] { return rowsSeen.size() >= kCommands; }, 60000);
    sender.join();
    NotificationCenter::defaultCenter().removeObserver(token);

    ASSERT_TRUE(allRan) << rowsSeen.size() << " of " << kCommands;
    QList<long> expected;
    for (int i = 1; i <= kCommands; ++i)
        expected.append(i);
    EXPECT_EQ(rowsSeen, expected);
}

} // namespace
