// Storms of next-song commands from the input device, connected by the reconnect operation as the
// preferences window does it: every command runs, in order. The in-process MIDI system delivers every
// message on the receive thread as JACK does, without the cycles a loaded JACK server may drop.
#include "InProcessApp.h"

#include "app/CommandNotifications.h"
#include "library/Prefs.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "tests/support/EventLoop.h"

#include <QElapsedTimer>

#include <chrono>
#include <thread>

namespace {

using testsupport::runEventLoopUntil;

constexpr int32_t kKeysUniqueID = 99;

class CommandStorm : public InProcessApp {
protected:
    ~CommandStorm() override { NotificationCenter::defaultCenter().removeObserver(commandObserver_); }

    // Starts on the first song of a running order of `commands` + 1 songs "song-<i>.<extension>", with
    // the input device "Keys" connected; every command from then on records the running order's row.
    InProcessBackend::DeviceId startOnTheFirstSongWithInputDevice(int commands, const QString& extension)
    {
        const auto keys = devices->addSource({QStringLiteral("Keys"), {}, {}, kKeysUniqueID});
        for (int i = 0; i <= commands; ++i)
            songs.append({QStringLiteral("Song %1").arg(i), app.songPath(QStringLiteral("song-%1.%2").arg(i).arg(extension)), i + 1});
        startOnTheFirstSong(songs);
        app.interface().prefs().setPrefsSelectedMidiDeviceUniqueID(kKeysUniqueID);
        ScriptedModalResponder responder;
        controller().midiDevicePopUpAction();
        EXPECT_TRUE(responder.shown().isEmpty());
        commandObserver_ = NotificationCenter::defaultCenter().addObserver(
            ProgChangeNumberNotification, [this](const Notification&) { rowsSeen.append(app.runningOrderRow()); });
        return keys;
    }

    static QList<long> rowsOneTo(int last)
    {
        QList<long> rows;
        for (long row = 1; row <= last; ++row)
            rows.append(row);
        return rows;
    }

    QList<SongSeed> songs;
    QList<long> rowsSeen;

private:
    ObserverToken commandObserver_;
};

TEST_F(CommandStorm, everyCommandFromTheInputDeviceRunsInOrderFromTheFirstSong)
{
    static constexpr int kCommands = 1000; // 200 a second for 5 seconds
    static constexpr std::chrono::microseconds kSpacing {5000};
    // Not "logicx": the commands move the running order and open nothing.
    const auto keys = startOnTheFirstSongWithInputDevice(kCommands, QStringLiteral("logic"));
    ASSERT_EQ(app.runningOrderRow(), 0);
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

    ASSERT_TRUE(allRan) << rowsSeen.size() << " of " << kCommands;
    EXPECT_EQ(rowsSeen, rowsOneTo(kCommands));
}

// A broken device sends thousands of next-song commands in one period: each still moves the running order
// one row, in order, while the workstation script and the workstation run at most once per opening delay.
TEST_F(CommandStorm, aFloodInOnePeriodMovesRowByRowFromTheFirstSongAndOpensOncePerDelay)
{
    constexpr int kFlood = 2727;
    const auto keys = startOnTheFirstSongWithInputDevice(kFlood, QStringLiteral("logicx"));
    ASSERT_EQ(app.runningOrderRow(), 0);
    const float delay = 1.2f;
    app.interface().prefs().setPrefsSelectedDAWDelay(delay);
    std::vector<uint8_t> flood;
    for (int i = 0; i < kFlood; ++i)
        flood.insert(flood.end(), {uint8_t(0xC0 | (i % 16)), 126});
    QElapsedTimer clock;
    clock.start();
    devices->sendFromSource(keys, MidiPacketList::single(flood));
    const bool allRan = runEventLoopUntil([&] { return rowsSeen.size() >= kFlood; }, 120000);
    const double floodSeconds = clock.elapsed() / 1000.0;
    ASSERT_TRUE(app.waitUntilIdle());

    ASSERT_TRUE(allRan) << rowsSeen.size() << " of " << kFlood;
    EXPECT_EQ(rowsSeen, rowsOneTo(kFlood));
    // Each opening follows one script run and the opening before it by a whole delay; the last one comes
    // after the last command. A launch may still be on its way to the recorder when the loop is idle.
    EXPECT_TRUE(app.workstation().waitForOpenings(app.scriptRuns()));
    const QStringList opened = app.workstation().openedPaths();
    EXPECT_GE(opened.size(), 1);
    EXPECT_LE(opened.size(), 1 + int(floodSeconds / delay));
    EXPECT_EQ(app.scriptRuns(), opened.size());
    EXPECT_EQ(opened.value(opened.size() - 1), songs.last().path);
}

} // namespace
