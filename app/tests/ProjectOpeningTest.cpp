// The next-song command, its relatives and goToLogicProject, run on the main thread, with the recording
// workstation and script.
#include "InProcessApp.h"

#include "app/CommandNotifications.h"
#include "editors/AllSongsTableView.h"
#include "editors/SetlistTableView.h"
#include "editors/TopListOfSetlistsTableView.h"
#include "library/Prefs.h"
#include "midi/LastMidiMessage.h"
#include "tests/support/EventLoop.h"

namespace {

using testsupport::runEventLoopUntil;

// Fixture for the commands that move through the running order. A command moves the selection,
// stores the new song's path as the pending one and starts the script in the same call, while the
// workstation opens the path later, when a delay ends. Tests therefore check the selection at once
// but wait before judging what was opened.
class ProjectOpening : public InProcessApp {
protected:
    // Resolves the name through the fixture's own harness. Tests that build a `fresh` harness ask
    // that one for its paths instead.
    QString path(const char* name) const { return app.songPath(QString::fromLatin1(name)); }
    void selectRow(long row) { app.selectRunningOrderRow(row); }
};

// Commands that start on the first song of the running order, selected after the launch.
class ProjectOpeningFromTheFirstSong : public ProjectOpening { };

// A launch selects no row of the running order: the first command moves nothing and opens nothing.
TEST_F(ProjectOpening, afterTheLaunchTheCommandOnlyPostsItsNotification)
{
    startWith(app.threeSongs());
    // Constructed after the launch and before the command, so the count of 1 belongs to the
    // command.
    NotificationCounter commands(ProgChangeNumberNotification);
    controller().runMyScriptInController();
    // An opening comes with a delay, so an empty list means something only once the application is
    // idle.
    ASSERT_TRUE(app.waitUntilIdle());
    EXPECT_EQ(commands.count(), 1);
    EXPECT_EQ(app.runningOrderRow(), -1);
    EXPECT_EQ(app.scriptRuns(), 0);
    EXPECT_TRUE(app.workstation().openedPaths().isEmpty());
}

TEST_F(ProjectOpening, anEmptyRunningOrderOpensNothing)
{
    startWith({});
    NotificationCounter commands(ProgChangeNumberNotification);
    controller().runMyScriptInController();
    ASSERT_TRUE(app.waitUntilIdle());
    EXPECT_EQ(commands.count(), 1);
    EXPECT_EQ(app.scriptRuns(), 0);
    // With no song there has never been a pending path, which reads as no value. That differs from
    // "blank", the placeholder left once a pending path has been dealt with.
    EXPECT_FALSE(controller().controllerFileToOpen().has_value());
}

TEST_F(ProjectOpeningFromTheFirstSong, theControllerSelectionFollowsTheTable)
{
    startOnTheFirstSong(app.threeSongs());
    controller().runMyScriptInController();
    // Nothing is waited for here: the move from row 0 to row 1, the pending path and the script
    // run must all be in place when the command returns.
    EXPECT_EQ(app.runningOrderRow(), 1);
    EXPECT_EQ(app.interface().currentSetlistArrayController()->selectionIndex(), 1);
    EXPECT_EQ(controller().controllerFileToOpen(), path("B.logicx"));
    EXPECT_EQ(app.scriptRuns(), 1);
}

TEST_F(ProjectOpeningFromTheFirstSong, aWorkstationChoiceOtherThanLogicRunsTheScriptButOpensNothing)
{
    startOnTheFirstSong(app.threeSongs());
    app.interface().prefs().setPrefsSelectedDAW(2);
    controller().runMyScriptInController();
    ASSERT_TRUE(app.waitUntilIdle());
    EXPECT_EQ(app.scriptRuns(), 1);
    EXPECT_TRUE(app.workstation().openedPaths().isEmpty());
    // No opening takes the path with this choice, so B stays pending instead of giving way to
    // "blank".
    EXPECT_EQ(controller().controllerFileToOpen(), path("B.logicx"));
}

TEST_F(ProjectOpeningFromTheFirstSong, bothLogicChoicesOpenWithLogicProX)
{
    for (long long choice : {0, 1}) {
        SCOPED_TRACE(choice);
        // A new harness for each choice, so that openings, selection and pending path of the first
        // pass cannot satisfy the checks of the second.
        AppHarness fresh;
        fresh.seedStore(fresh.threeSongs());
        fresh.start();
        fresh.selectRunningOrderRow(0);
        // A short delay keeps the two passes quick; the length does not matter to the result,
        // since only one command is sent.
        fresh.interface().prefs().setPrefsSelectedDAWDelay(0.05f);
        fresh.interface().prefs().setPrefsSelectedDAW(choice);
        fresh.controller().runMyScriptInController();
        ASSERT_TRUE(fresh.workstation().waitForOpenings(1));
        ASSERT_TRUE(fresh.waitUntilIdle());
        EXPECT_EQ(fresh.workstation().openedPaths(), QStringList {fresh.songPath(QStringLiteral("B.logicx"))});
        EXPECT_EQ(fresh.controller().controllerFileToOpen(), QStringLiteral("blank"));
        EXPECT_EQ(fresh.controller().kAsNumber(), 0);
    }
}

// The delayed opening takes the path pending when its delay ends; one that names no project on disk
// (another extension, a missing package) reaches no workstation, and nothing stays pending.
TEST_F(ProjectOpeningFromTheFirstSong, aPendingPathThatNamesNoProjectIsNotOpened)
{
    struct Case {
        const char* fileName;
        bool onDisk;
    };
    // D.wav exists but has the wrong extension; D.logicx has the right one but is not on disk.
    // Each case fails exactly one of the two conditions for an opening.
    for (const Case& c : {Case {"D.wav", true}, Case {"D.logicx", false}}) {
        SCOPED_TRACE(c.fileName);
        AppHarness fresh;
        fresh.seedStore({{QStringLiteral("A"), fresh.songPath(QStringLiteral("A.logicx")), 1},
            {QStringLiteral("B"), fresh.songPath(QStringLiteral("B.logicx")), 2},
            {QStringLiteral("D"), fresh.songPath(QString::fromLatin1(c.fileName)), 3, c.onDisk}});
        fresh.start();
        fresh.selectRunningOrderRow(0);
        // Long enough for both commands below to fall within one delay.
        fresh.interface().prefs().setPrefsSelectedDAWDelay(0.3f);
        fresh.controller().runMyScriptInController();
        // The first command moves from row 0 to B and starts the delay; the second moves on to D,
        // which replaces B as the pending path. B is a valid project, so an opening of it would
        // show that the path was taken too early.
        fresh.controller().runMyScriptInController();
        ASSERT_EQ(fresh.runningOrderRow(), 2);
        ASSERT_TRUE(fresh.waitUntilIdle());
        EXPECT_TRUE(fresh.workstation().openedPaths().isEmpty());
        // The script belongs to the first command, which began the delay; the second adds no run,
        // and the unusable path does not undo the one that happened.
        EXPECT_EQ(fresh.scriptRuns(), 1);
        EXPECT_EQ(fresh.controller().controllerFileToOpen(), QStringLiteral("blank"));
    }
}

TEST_F(ProjectOpeningFromTheFirstSong, aMissingProjectRunsTheScriptButOpensNothing)
{
    // The last field says whether the package is on disk, so B is listed in the running order
    // without a project behind it.
    startOnTheFirstSong({{QStringLiteral("A"), path("A.logicx"), 1}, {QStringLiteral("B"), path("B.logicx"), 2, false}});
    controller().runMyScriptInController();
    ASSERT_TRUE(app.waitUntilIdle());
    EXPECT_EQ(app.scriptRuns(), 1);
    EXPECT_TRUE(app.workstation().openedPaths().isEmpty());
    // Unlike with another workstation choice, the delayed opening does run here and clears the
    // pending path, although it finds nothing to open.
    EXPECT_EQ(controller().controllerFileToOpen(), QStringLiteral("blank"));
    EXPECT_EQ(controller().kAsNumber(), 0);
}

// While an opening waits, further commands only move the pending path: the script runs and the
// workstation starts once, for the song the commands ended on, never for the placeholder "blank".
TEST_F(ProjectOpeningFromTheFirstSong, commandsWithinOneDelayRunTheScriptAndOpenTheLastSongOnce)
{
    startOnTheFirstSong(app.threeSongs());
    app.interface().prefs().setPrefsSelectedDAWDelay(0.3f);
    controller().runMyScriptInController();
    // Rows go 0 to 1 to 2, so the pending path goes from B to C before the delay ends.
    controller().runMyScriptInController();
    ASSERT_TRUE(app.workstation().waitForOpenings(1));
    ASSERT_TRUE(app.waitUntilIdle());
    EXPECT_EQ(app.workstation().openedPaths(), QStringList {path("C.logicx")});
    EXPECT_EQ(app.scriptRuns(), 1);
    EXPECT_EQ(controller().controllerFileToOpen(), QStringLiteral("blank"));

    // The next command after that opening waits a whole delay of its own.
    controller().runMyScriptInController();
    // The number is the total since the launch: the opening above plus this one.
    ASSERT_TRUE(app.workstation().waitForOpenings(2));
    ASSERT_TRUE(app.waitUntilIdle());
    // C is the last song, so the command has no further row to move to and opens C again. The
    // outer parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(app.workstation().openedPaths(), (QStringList {path("C.logicx"), path("C.logicx")}));
    EXPECT_EQ(app.scriptRuns(), 2);
}

TEST_F(ProjectOpening, goToLogicProjectOpensTheSelectedSongWithoutMovingTheSelection)
{
    startWith(app.threeSongs());
    selectRow(2);
    controller().goToLogicProject(nullptr);
    ASSERT_TRUE(app.workstation().waitForOpenings(1));
    EXPECT_EQ(app.workstation().openedPaths(), QStringList {path("C.logicx")});
    EXPECT_EQ(app.runningOrderRow(), 2);
    EXPECT_EQ(app.scriptRuns(), 1);

    // With no row selected the second call must do nothing, so the script count and the number of
    // openings stay at 1.
    app.interface().setlistTableView()->deselectAll();
    controller().goToLogicProject(nullptr);
    ASSERT_TRUE(app.waitUntilIdle());
    EXPECT_EQ(app.scriptRuns(), 1);
    EXPECT_EQ(app.workstation().openedPaths().size(), 1);
}

TEST_F(ProjectOpening, thePreviousSongCommandOpensWithoutTheScript)
{
    startWith(app.threeSongs());
    NotificationCounter commands(ProgChangeNumberNotification);
    selectRow(0);
    // From the first row there is no previous song, and the command does not even post its
    // notification, unlike the next-song command without a selection.
    controller().reverseMyScriptInController();
    EXPECT_EQ(commands.count(), 0);
    selectRow(2);
    // From row 2 the command moves to row 1, which makes B the song to open.
    controller().reverseMyScriptInController();
    EXPECT_EQ(commands.count(), 1);
    EXPECT_EQ(app.runningOrderRow(), 1);
    ASSERT_TRUE(app.workstation().waitForOpenings(1));
    EXPECT_EQ(app.workstation().openedPaths(), QStringList {path("B.logicx")});
    EXPECT_EQ(app.scriptRuns(), 0);
}

TEST_F(ProjectOpening, recallSelectsTheLibrarySongWithTheCommandNumberAndOpensIt)
{
    startWith({{QStringLiteral("A"), path("A.logicx"), 1}, {QStringLiteral("Recall"), path("R.logicx"), 126}});
    app.interface().prefs().setPrefsSelectedMidiChannel(1);
    // Stands in for a received message: 0xC0 is the MIDI status byte of a Program Change with
    // channel bits 0, and 126 is its program number. checkMidi must run before the recall, since
    // it turns these globals into kAsNumber.
    lastMidiStatus = 0xC0;
    lastMidiNumber = 126;
    controller().checkMidi();
    ASSERT_EQ(controller().kAsNumber(), 126);
    controller().runMyScriptUsingProgChangeInController();
    // The song is found by its number, not its position: 126 leads to library row 1.
    EXPECT_EQ(app.interface().librarySongsTable()->selectedRow(), 1);
    ASSERT_TRUE(app.workstation().waitForOpenings(1));
    EXPECT_EQ(app.workstation().openedPaths().value(0), path("R.logicx"));
}

} // namespace
