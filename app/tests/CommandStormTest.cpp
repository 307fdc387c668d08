// A storm of next-song commands from the input device, connected by the reconnect operation as the
// preferences window does it: every command runs, in order. The in-process MIDI system delivers every
// message on the receive thread as JACK does, without the cycles a loaded JACK server may drop.
#include "InProcessApp.h"

#include "library/Prefs.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "tests/support/EventLoop.h"

#include <chrono>
#include <thread>

namespace {

using testsupport::runEventLoopUntil;

constexpr int kCommands = 1000; // 200 a second for 5 seconds
constexpr std::chrono::microseconds kSpacing(5000);
constexpr int32_t kKeysUniqueID = 99;

class CommandStorm : public InProcessApp { };

TEST_F(CommandStorm, everyCommandFromTheInputDeviceRunsInOrder)
{
    const auto keys = devices->addSource({QStringLiteral("Keys"), {}, {}, kKeysUniqueID});
    QList<SongSeed> songs;
    // Not "logicx": the commands move the running order and open nothing.
    for (int i = 0; i <= kCommands; ++i)
        songs.append({QStringLiteral("Song %1").arg(i), app.songPath(QStringLiteral("song-%1.logic").arg(i)), i + 1});
    startWith(songs);
    ASSERT_EQ(app.runningOrderRow(), 0);
    app.interface().prefs().setPrefsSelectedMidiDeviceUniqueID(kKeysUniqueID);
    ScriptedModalResponder responder;
    controller().midiDevicePopUpAction();
    EXPECT_TRUE(responder.shown().isEmpty());

    QList<long> rowsSeen;
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("ProgChangeNumber"), [&](const Notification&) { rowsSeen.append(app.runningOrderRow()); });
    std::thread sender([this, keys] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCommands; ++i) {
            // Data byte 126 from a device is command number 127; any channel.
            devices->sendFromSource(keys, MidiPacketList::single({uint8_t(0xC0 | (i % 16)), 126}));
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
