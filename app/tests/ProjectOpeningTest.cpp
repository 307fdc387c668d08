// The next-song command, its relatives and goToLogicProject, run on the main thread, with the recording
// workstation and script.
#include "InProcessApp.h"

#include "editors/AllSongsTableView.h"
#include "editors/SetlistTableView.h"
#include "editors/TopListOfSetlistsTableView.h"
#include "library/Prefs.h"
#include "midi/LastMidiMessage.h"
#include "tests/support/EventLoop.h"

namespace {

using testsupport::runEventLoopFor;
using testsupport::runEventLoopUntil;

class ProjectOpening : public InProcessApp {
protected:
    QString path(const char* name) const { return app.songPath(QString::fromLatin1(name)); }
    void selectRow(long row) { app.interface().setlistTableView()->selectRowIndexes({row}, false); }
};

TEST_F(ProjectOpening, withoutASelectedRowTheCommandOnlyPostsItsNotification)
{
    startWith(app.threeSongs());
    app.interface().setlistTableView()->deselectAll();
    NotificationCounter commands(QStringLiteral("ProgChangeNumber"));
    controller().runMyScriptInController();
    runEventLoopFor(300);
    EXPECT_EQ(commands.count(), 1);
    EXPECT_EQ(app.runningOrderRow(), -1);
    EXPECT_EQ(app.scriptRuns(), 0);
    EXPECT_TRUE(app.workstation().openedPaths().isEmpty());
}

TEST_F(ProjectOpening, anEmptyRunningOrderOpensNothing)
{
    startWith({});
    NotificationCounter commands(QStringLiteral("ProgChangeNumber"));
    controller().runMyScriptInController();
    runEventLoopFor(300);
    EXPECT_EQ(commands.count(), 1);
    EXPECT_EQ(app.scriptRuns(), 0);
    EXPECT_FALSE(controller().controllerFileToOpen().has_value());
}

TEST_F(ProjectOpening, theControllerSelectionFollowsTheTable)
{
    startWith(app.threeSongs());
    controller().runMyScriptInController();
    EXPECT_EQ(app.runningOrderRow(), 1);
    EXPECT_EQ(app.interface().currentSetlistArrayController()->selectionIndex(), 1);
    EXPECT_EQ(controller().controllerFileToOpen(), path("B.logicx"));
    EXPECT_EQ(app.scriptRuns(), 1);
}

TEST_F(ProjectOpening, aWorkstationChoiceOtherThanLogicRunsTheScriptButOpensNothing)
{
    startWith(app.threeSongs());
    app.interface().prefs().setPrefsSelectedDAW(2);
    controller().runMyScriptInController();
    runEventLoopFor(400);
    EXPECT_EQ(app.scriptRuns(), 1);
    EXPECT_TRUE(app.workstation().openedPaths().isEmpty());
    EXPECT_EQ(controller().controllerFileToOpen(), path("B.logicx"));
}

TEST_F(ProjectOpening, bothLogicChoicesOpenWithLogicProX)
{
    for (long long choice : {0, 1}) {
        SCOPED_TRACE(choice);
        AppHarness fresh;
        fresh.seedStore(fresh.threeSongs());
        fresh.start();
        fresh.interface().prefs().setPrefsSelectedDAWDelay(0.05f);
        fresh.interface().prefs().setPrefsSelectedDAW(choice);
        fresh.controller().runMyScriptInController();
        ASSERT_TRUE(fresh.workstation().waitForOpenings(1));
        runEventLoopFor(200);
        EXPECT_EQ(fresh.workstation().openedPaths(), QStringList {fresh.songPath(QStringLiteral("B.logicx"))});
        EXPECT_EQ(fresh.controller().controllerFileToOpen(), QStringLiteral("blank"));
        EXPECT_EQ(fresh.controller().kAsNumber(), 0);
    }
}

TEST_F(ProjectOpening, aLaterSongWithAnotherExtensionIsOpenedByTheEarlierDelayedOpening)
{
    startWith({{QStringLiteral("A"), path("A.logicx"), 1}, {QStringLiteral("B"), path("B.logicx"), 2},
        {QStringLiteral("C"), path("C.wav"), 3}});
    app.interface().prefs().setPrefsSelectedDAWDelay(0.3f);
    controller().runMyScriptInController();
    controller().runMyScriptInController();
    ASSERT_TRUE(app.workstation().waitForOpenings(1));
    runEventLoopFor(400);
    EXPECT_EQ(app.workstation().openedPaths(), QStringList {path("C.wav")});
    EXPECT_EQ(app.scriptRuns(), 1);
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

    app.interface().setlistTableView()->deselectAll();
    controller().goToLogicProject(nullptr);
    runEventLoopFor(300);
    EXPECT_EQ(app.scriptRuns(), 1);
    EXPECT_EQ(app.workstation().openedPaths().size(), 1);
}

TEST_F(ProjectOpening, thePreviousSongCommandOpensWithoutTheScript)
{
    startWith(app.threeSongs());
    NotificationCounter commands(QStringLiteral("ProgChangeNumber"));
    selectRow(0);
    controller().reverseMyScriptInController();
    EXPECT_EQ(commands.count(), 0);
    selectRow(2);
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
    lastMidiStatus = 0xC0;
    lastMidiNumber = 126;
    controller().checkMidi();
    ASSERT_EQ(controller().kAsNumber(), 126);
    controller().runMyScriptUsingProgChangeInController();
    EXPECT_EQ(app.interface().librarySongsTable()->selectedRow(), 1);
    ASSERT_TRUE(app.workstation().waitForOpenings(1));
    EXPECT_EQ(app.workstation().openedPaths().value(0), path("R.logicx"));
}

} // namespace
