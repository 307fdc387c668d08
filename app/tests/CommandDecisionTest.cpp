// checkMidi and checkMidiSpacebar decide on the last-message record as the read procedures leave it.
#include "InProcessApp.h"

#include "app/CommandNotifications.h"
#include "library/Prefs.h"
#include "midi/LastMidiMessage.h"
#include "tests/support/EventLoop.h"

namespace {

using testsupport::runEventLoopUntil;

// Puts a message into the record without any MIDI delivery. The status is the raw byte, such as
// 0xC4; the value stays 0 for program changes, which have a single data byte.
void capture(long long status, long long number, long long value = 0)
{
    lastMidiStatus = status;
    lastMidiNumber = number;
    lastMidiValue = value;
}

// The tests call the checks directly on a record they filled themselves, then read the record, the
// command number and the row.
class CommandDecision : public InProcessApp {
protected:
    // Decisions only: the commands open nothing. The running order starts on its first song.
    static void startDecidingOnly(AppHarness& harness)
    {
        harness.seedStore(harness.threeSongs());
        harness.start();
        // The row is chosen after the start, as the launch leaves none selected and a command
        // would then move nothing.
        harness.selectRunningOrderRow(0);
        harness.interface().prefs().setPrefsSelectedDAW(2);
    }
};

TEST_F(CommandDecision, programChangesBecomeTheirChannelAndOnly127MovesTheRunningOrderFromTheFirstSong)
{
    struct Case {
        const char* name;
        long long status;
        long long number;
        // Empty stands for a setting that is missing from the preferences.
        std::optional<long long> commandChannel;
        long long expectedStatus;
        // Empty means that the check took no command number from the message.
        std::optional<long long> expectedKAsNumber;
        // Also the expected number of command notifications, since one command moves from row 0 to
        // row 1 and no command leaves both at 0.
        long expectedRow;
    };
    // A program change's channel is its low four bits plus one: 0xC4 becomes 5 and 0xCF becomes
    // 16. Number 127 counts on any channel, even without a setting. Number 126 is kept only on the
    // command channel, as 0xC2 with setting 3, and still moves nothing.
    const Case cases[] = {
        {"127 on the command channel", 0xC0, 127, 1, 1, 127, 1},
        {"127 on another channel", 0xC4, 127, 1, 5, 127, 1},
        {"126 on the command channel", 0xC2, 126, 3, 3, 126, 0},
        {"126 on another channel", 0xC2, 126, 1, 3, std::nullopt, 0},
        {"126 with the channel setting missing", 0xC0, 126, std::nullopt, 1, std::nullopt, 0},
        {"127 with the channel setting missing", 0xC0, 127, std::nullopt, 1, 127, 1},
        {"channel 16", 0xCF, 5, 1, 16, std::nullopt, 0},
        {"a note-on numbered 127 is no command", 0x90, 127, 1, 0x90, std::nullopt, 0},
        {"128 from a device", 0xC0, 128, 1, 1, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new application for each case, so that no command number or row is left over from the
        // one before.
        AppHarness fresh;
        startDecidingOnly(fresh);
        fresh.interface().prefs().setPrefsSelectedMidiChannel(c.commandChannel);
        NotificationCounter received(MidiReceivedNotification);
        NotificationCounter commands(ProgChangeNumberNotification);

        capture(c.status, c.number);
        fresh.controller().checkMidi();

        EXPECT_EQ(lastMidiStatus.load(), c.expectedStatus);
        EXPECT_EQ(fresh.controller().kAsNumber(), c.expectedKAsNumber);
        // Reception is announced for every check, including those that find no command.
        EXPECT_EQ(received.count(), 1);
        // The command runs later on the main thread, so its count and the row are final only once
        // the loop is idle.
        ASSERT_TRUE(fresh.waitUntilIdle());
        EXPECT_EQ(commands.count(), c.expectedRow);
        EXPECT_EQ(fresh.runningOrderRow(), c.expectedRow);
    }
}

TEST_F(CommandDecision, aHandledProgramChangeIsNotDecidedAgain)
{
    startDecidingOnly(app);
    NotificationCounter received(MidiReceivedNotification);
    NotificationCounter commands(ProgChangeNumberNotification);
    // The first check replaces 0xCF with channel 16. The second finds 16, which is no program
    // change status, so it announces reception again but gives no second command.
    capture(0xCF, 127);
    controller().checkMidi();
    controller().checkMidi();
    EXPECT_EQ(lastMidiStatus.load(), 16);
    EXPECT_EQ(received.count(), 2);
    ASSERT_TRUE(app.waitUntilIdle());
    EXPECT_EQ(commands.count(), 1);
}

TEST_F(CommandDecision, theSpaceBarCheckStoresTheChannelBeforeItsTests)
{
    struct Case {
        const char* name;
        long long status;
        long long number;
        long long value;
        long long expectedStatus;
        std::optional<long long> expectedKAsNumber;
    };
    // The key poster has no display here: the decision is what is tested (the key events: app_display_tests).
    qunsetenv("DISPLAY");
    // The space-bar channel is 3, so 0x92 fits and 0x93, channel 4, does not. A note-on's status
    // becomes its channel even when its note or velocity is refused, while the program change
    // keeps 0xC2.
    const Case cases[] = {
        {"note 72, velocity 1, space-bar channel", 0x92, 72, 1, 3, 72},
        {"velocity 0", 0x92, 72, 0, 3, std::nullopt},
        {"another channel", 0x93, 72, 1, 4, std::nullopt},
        {"another note", 0x92, 71, 1, 3, std::nullopt},
        {"a program change", 0xC2, 72, 1, 0xC2, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppHarness fresh;
        startDecidingOnly(fresh);
        fresh.interface().prefs().setPrefsSelectedSpacebarMidiChannel(3);
        capture(c.status, c.number, c.value);
        fresh.controller().checkMidiSpacebar();
        EXPECT_EQ(lastMidiStatus.load(), c.expectedStatus);
        EXPECT_EQ(fresh.controller().kAsNumber(), c.expectedKAsNumber);
    }
}

TEST_F(CommandDecision, aMissingSpaceBarChannelNeverFires)
{
    startDecidingOnly(app);
    app.interface().prefs().setPrefsSelectedSpacebarMidiChannel(std::nullopt);
    // Note and velocity would both fire, so only the missing channel can hold the command back.
    // The status still becomes channel 1.
    capture(0x90, 72, 100);
    controller().checkMidiSpacebar();
    EXPECT_EQ(lastMidiStatus.load(), 1);
    EXPECT_EQ(controller().kAsNumber(), std::nullopt);
}

} // namespace
