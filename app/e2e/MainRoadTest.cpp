// The application on the test JACK server: program changes from a JACK peer drive the running order and
// open the projects in the recording workstation.
#include "app/AppDelegate.h"
#include "app/CommandNotifications.h"
#include "app/MainInterface.h"
#include "app/testsupport/JackAppTest.h"
#include "app/testsupport/NotificationCounter.h"
#include "library/Prefs.h"
#include "platform/ui/ScriptedModalResponder.h"
#include "editors/SetlistTableView.h"
#include "tests/support/EventLoop.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>


namespace {

using testsupport::runEventLoopUntil;

class MainRoad : public JackAppTest {
protected:
    void sendNextSong(int channel = 0) { sendToVirtualInput({programChange(channel, 127)}); }

    // Waits until everything sent so far has been decided and what the decisions handed to the main
    // thread has run: a note-on sent after it is decided after it, on the same receive thread.
    void waitUntilDecidedAndIdle()
    {
        sendToVirtualInput({noteOn(0, 60, 1)});
        ASSERT_TRUE(app.waitUntilIdle());
    }
};

// Commands that start on the first song of the running order, selected after the launch.
class MainRoadFromTheFirstSong : public MainRoad { };

// A launch selects no row of the running order, so the first command moves nothing and opens nothing.
TEST_F(MainRoad, theFirstCommandAfterTheLaunchMovesNothingAndOpensNothing)
{
    startWith(app.threeSongs());
    ASSERT_EQ(app.runningOrderRow(), -1);
    NotificationCounter commands(ProgChangeNumberNotification);
    sendNextSong();
    waitUntilDecidedAndIdle();
    EXPECT_EQ(commands.count(), 1);
    EXPECT_EQ(app.runningOrderRow(), -1);
    EXPECT_EQ(app.scriptRuns(), 0);
    EXPECT_TRUE(app.workstation().openedPaths().isEmpty());
}

TEST_F(MainRoadFromTheFirstSong, programChange127MovesToTheNextSongAndOpensItsProjectAfterTheDelay)
{
    startOnTheFirstSong(app.threeSongs());
    ASSERT_EQ(app.runningOrderRow(), 0);
    ASSERT_FLOAT_EQ(app.interface().prefs().prefsSelectedDAWDelay(), 1.2f);

    QElapsedTimer clock;
    clock.start();
    sendNextSong();
    ASSERT_TRUE(runEventLoopUntil([&] { return app.runningOrderRow() == 1; }));
    ASSERT_TRUE(app.workstation().waitForOpenings(1));
    const qint64 openedAfterMs = clock.elapsed();
    EXPECT_EQ(app.workstation().openedPaths(), QStringList {app.songPath(QStringLiteral("B.logicx"))});
    // Not before the delay; the upper margin only has to hold on a busy machine.
    EXPECT_GE(openedAfterMs, 1200);
    EXPECT_LT(openedAfterMs, 1200 + 5000);
    EXPECT_EQ(app.controller().controllerFileToOpen(), QStringLiteral("blank"));
    EXPECT_EQ(app.controller().kAsNumber(), 0);
    EXPECT_EQ(app.scriptRuns(), 1);

    sendNextSong(5);
    ASSERT_TRUE(app.workstation().waitForOpenings(2));
    EXPECT_EQ(app.runningOrderRow(), 2);
    EXPECT_EQ(app.workstation().openedPaths().value(1), app.songPath(QStringLiteral("C.logicx")));

    sendNextSong(15);
    ASSERT_TRUE(app.workstation().waitForOpenings(3));
    EXPECT_EQ(app.runningOrderRow(), 2);
    EXPECT_EQ(app.workstation().openedPaths().value(2), app.songPath(QStringLiteral("C.logicx")));
    EXPECT_TRUE(app.unexpectedDialogs().isEmpty());
}

// The placeholder "blank" that the first opening leaves pending names no project: nothing is launched
// for it.
TEST_F(MainRoadFromTheFirstSong, twoCommandsWithinOneDelayOpenOnlyTheSecondSong)
{
    startOnTheFirstSong(app.threeSongs());
    sendNextSong();
    sendNextSong();
    ASSERT_TRUE(app.workstation().waitForOpenings(1));
    ASSERT_TRUE(app.waitUntilIdle());
    EXPECT_EQ(app.workstation().openedPaths(), QStringList {app.songPath(QStringLiteral("C.logicx"))});
    EXPECT_EQ(app.runningOrderRow(), 2);
    EXPECT_EQ(app.controller().controllerFileToOpen(), QStringLiteral("blank"));
}

// Of the program changes in one packet list sent to the virtual input, only the last is decided.
TEST_F(MainRoadFromTheFirstSong, onlyTheLastOfManyProgramChangesInOnePacketIsDecided)
{
    struct Case {
        int lastProgram;
        long expectedRow;
    };
    startOnTheFirstSong(app.threeSongs());
    app.interface().prefs().setPrefsSelectedDAW(2); // no openings: this case is about the decision
    app.interface().prefs().setPrefsSelectedDAWDelay(0.05f);
    for (const Case& c : {Case {127, 1}, Case {5, 1}}) {
        Bytes packet;
        const auto append = [&packet](const Bytes& message) { packet.insert(packet.end(), message.begin(), message.end()); };
        for (int i = 0; i < 99; ++i)
            append(programChange(i % 16, 127));
        append(programChange(0, c.lastProgram));
        NotificationCounter commands(ProgChangeNumberNotification);
        {
            NotificationCounter received(MidiReceivedNotification);
            sendToVirtualInput({packet});
            waitUntilDecidedAndIdle();
            EXPECT_EQ(received.count(), 2) << c.lastProgram; // the packet's and the note-on's
        }
        EXPECT_EQ(commands.count(), c.lastProgram == 127 ? 1 : 0) << c.lastProgram;
        EXPECT_EQ(app.runningOrderRow(), c.expectedRow) << c.lastProgram;
    }
}

TEST_F(MainRoad, pathsReachTheWorkstationAsOneUnchangedArgument)
{
    const QStringList names = {QStringLiteral("with space.logicx"), QStringLiteral("quote\"and'apostrophe.logicx"),
        QStringLiteral("semi;colon && echo x.logicx"), QStringLiteral("-leading-dash.logicx"),
        QStringLiteral("--help.logicx"), QStringLiteral("Chanson française ÄÖÜ ß 日本.logicx"),
        QStringLiteral("$HOME `id` %f.logicx")};
    QList<SongSeed> songs;
    for (const QString& name : names)
        songs.append({name, app.songPath(name), songs.size() + 1});
    startWith(songs);
    app.interface().prefs().setPrefsSelectedDAWDelay(0.05f);
    for (int row = 0; row < names.size(); ++row) {
        app.interface().setlistTableView()->selectRowIndexes({row}, false);
        app.controller().goToLogicProject(nullptr);
        ASSERT_TRUE(app.workstation().waitForOpenings(row + 1)) << names.at(row).toStdString();
        EXPECT_EQ(app.workstation().openedPaths().value(row), app.songPath(names.at(row)));
    }
    EXPECT_EQ(app.workstation().openedPaths().size(), names.size());
}

TEST_F(MainRoadFromTheFirstSong, otherExtensionsRunNoScriptAndOpenNothing)
{
    startOnTheFirstSong({{QStringLiteral("A"), app.songPath(QStringLiteral("A.logicx")), 1},
        {QStringLiteral("B"), app.songPath(QStringLiteral("B.LOGICX")), 2},
        {QStringLiteral("C"), app.songPath(QStringLiteral("C.logic")), 3}});
    app.interface().prefs().setPrefsSelectedDAWDelay(0.05f);
    NotificationCounter commands(ProgChangeNumberNotification);
    sendNextSong();
    sendNextSong();
    ASSERT_TRUE(runEventLoopUntil([&] { return commands.count() == 2; }));
    ASSERT_TRUE(app.waitUntilIdle());
    EXPECT_EQ(app.runningOrderRow(), 2);
    EXPECT_EQ(app.scriptRuns(), 0);
    EXPECT_TRUE(app.workstation().openedPaths().isEmpty());
    EXPECT_EQ(app.controller().controllerFileToOpen(), app.songPath(QStringLiteral("C.logic")));
}

TEST_F(MainRoad, storeThatCannotBeOpenedLeavesTheRestOfTheStartUp)
{
    ScriptedModalResponder responder;
    app.blockStoreFolder();
    app.start();
    EXPECT_EQ(responder.shown().size(), 1); // once for the whole start-up
    EXPECT_EQ(responder.shown().value(0).kind, ShownModal::Kind::Error);
    EXPECT_EQ(responder.shown().value(0).error.value_or(Error()).code, 9999);
    // MIDI is up: the virtual input takes commands, which find no running order.
    connectPeerToVirtualInput();
    NotificationCounter commands(ProgChangeNumberNotification);
    sendNextSong();
    EXPECT_TRUE(runEventLoopUntil([&] { return commands.count() == 1; }));
    EXPECT_TRUE(app.workstation().openedPaths().isEmpty());
    // Quitting quits at once, without opening the store again.
    const qsizetype shownBeforeQuitting = responder.shown().size();
    EXPECT_TRUE(app.controller().terminate(nullptr));
    EXPECT_EQ(responder.shown().size(), shownBeforeQuitting);
}

// No desktop entry and no script resource.
class MainRoadFaults : public JackAppTest {
protected:
    MainRoadFaults()
        : JackAppTest(AppHarness::Options {false, false})
    {
    }
};

TEST_F(MainRoadFaults, missingScriptAndDesktopEntryStillMoveFromTheFirstSongAndClearThePendingPath)
{
    startOnTheFirstSong(app.threeSongs());
    app.interface().prefs().setPrefsSelectedDAWDelay(0.05f);
    sendToVirtualInput({programChange(0, 127)});
    ASSERT_TRUE(runEventLoopUntil([&] { return app.controller().controllerFileToOpen() == QStringLiteral("blank"); }));
    EXPECT_EQ(app.runningOrderRow(), 1);
    EXPECT_FALSE(app.controller().logicProXPath().has_value());
    sendToVirtualInput({programChange(0, 127)});
    EXPECT_TRUE(runEventLoopUntil([&] { return app.runningOrderRow() == 2; }));
}

} // namespace
