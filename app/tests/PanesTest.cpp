// The pane switch of the main window and the active toggle.
#include "InProcessApp.h"

#include "editors/TopListOfSetlistsTableView.h"
#include "library/Prefs.h"
#include "library/Setlist.h"
#include "platform/ui/Button.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

// These are positions of segments in the control, not tags: the two can differ, as the test that
// gives a segment the tag 7 shows.
enum { EditPane = 0, PerformancePane = 1, SongDetailsPane = 2 };

class Panes : public InProcessApp {
protected:
    void SetUp() override { startWith(app.threeSongs()); }

    // Calls the action directly after setting the segment, so it also runs when that segment was
    // selected before.
    void switchTo(int segment)
    {
        SegmentedControl* control = app.interface().topButtons();
        control->setSelectedSegment(segment);
        controller().shwoView(control);
    }

    // The panes standing in the container, back to front.
    QList<QWidget*> panesShown() const
    {
        // Picks the three panes out of the container's children by pointer and keeps their
        // stacking order. The buttons and other children are left out.
        QList<QWidget*> panes;
        const MainInterface& ui = app.interface();
        for (QWidget* view : ui.masterView()->subviews())
            if (view == ui.editView() || view == ui.performanceView() || view == ui.songDetailsView())
                panes.append(view);
        return panes;
    }

    QString shownSetlistName() const { return app.interface().currentSetlist()->stringValue(); }

    // Null when there is no setlist, so callers rely on the one seeded with the three songs.
    Setlist* firstSetlist() const
    {
        return dynamic_cast<Setlist*>(app.interface().allSetlistsArrayController()->arrangedObjects().value(0));
    }
};

TEST_F(Panes, everySwitchSizesTheWindowAndKeepsItsTopLeftCorner)
{
    Window* window = app.interface().mainWindow();
    // Each pane is a target at least once, and the performance pane is reached a second time, from
    // the edit pane.
    for (int segment : {PerformancePane, SongDetailsPane, EditPane, PerformancePane}) {
        SCOPED_TRACE(segment);
        // The frame is changed before each switch. Otherwise the window would still have the size
        // 486 by 660 from the switch before, and a switch that resized nothing would pass.
        window->setFrame(QRect(120, 90, 700, 500));
        // Read back from the window instead of assumed to be (120, 90), so the check holds even if
        // the window was placed elsewhere.
        const QPoint topLeft = window->frame().topLeft();
        switchTo(segment);
        EXPECT_EQ(window->frame().size(), QSize(486, 660));
        EXPECT_EQ(window->frame().topLeft(), topLeft);
    }
}

TEST_F(Panes, eachSwitchLeavesOnlyItsPaneWithTheControlsOnTop)
{
    const MainInterface& ui = app.interface();
    switchTo(PerformancePane);
    EXPECT_EQ(panesShown(), QList<QWidget*> {ui.performanceView()});
    EXPECT_EQ(ui.performanceView()->pos(), QPoint(3, 5));
    switchTo(SongDetailsPane);
    EXPECT_EQ(panesShown(), QList<QWidget*> {ui.songDetailsView()});
    EXPECT_EQ(ui.songDetailsView()->pos(), QPoint(3, 5));
    const QList<QWidget*> order = ui.masterView()->subviews();
    ASSERT_GE(order.size(), 3);
    // The list runs from back to front, so its last three entries are the topmost: the pane, then
    // the segmented control, then the toggle. A pane added last without raising the controls would
    // cover them.
    EXPECT_EQ(order.mid(order.size() - 3),
        (QList<QWidget*> {ui.songDetailsView(), ui.topButtons(), ui.activeButton()}));
    switchTo(SongDetailsPane); // the selected segment again: the pane is removed and added once more
    EXPECT_EQ(panesShown(), QList<QWidget*> {ui.songDetailsView()});
    switchTo(EditPane);
    EXPECT_TRUE(panesShown().isEmpty());
    // The edit pane stands on the background, which the switch has put in front with the toggle above.
    EXPECT_TRUE(ui.editView()->isVisibleTo(ui.mainWindow()));
    EXPECT_EQ(ui.masterView()->subviews().last(), ui.activeButton());
}

TEST_F(Panes, aSegmentWithAnotherTagChangesNothing)
{
    SegmentedControl* control = app.interface().topButtons();
    // Only the tag changes and the segment keeps its position, so this shows that the switch is
    // decided by the tag and not by the index.
    control->setTag(7, PerformancePane);
    const QList<QWidget*> before = app.interface().masterView()->subviews();
    switchTo(PerformancePane);
    // Compares all children in order, so a pane added, removed or merely restacked would be
    // noticed.
    EXPECT_EQ(app.interface().masterView()->subviews(), before);
}

TEST_F(Panes, thePerformancePaneNamesTheSelectedSetlist)
{
    TopListOfSetlistsTableView* setlists = app.interface().setlistsTable();
    // Each step changes the selection or the name and then switches again, because the label is
    // checked as the switch leaves it.
    setlists->deselectAll();
    switchTo(PerformancePane);
    EXPECT_EQ(shownSetlistName(), QStringLiteral("No Selection"));

    setlists->selectRowIndexes({0}, false);
    switchTo(PerformancePane);
    EXPECT_EQ(shownSetlistName(), QStringLiteral("Show"));

    // A setlist without a name gets a substitute text, while the empty name set further down is
    // shown as it is. The two cases must stay apart.
    firstSetlist()->setName(std::nullopt);
    switchTo(PerformancePane);
    EXPECT_EQ(shownSetlistName(), QStringLiteral("Selected Setlist"));

    firstSetlist()->setName(QString());
    switchTo(PerformancePane);
    EXPECT_EQ(shownSetlistName(), QString());
}

TEST_F(Panes, theActiveToggleStoresItsStateAndSavesTheSettings)
{
    struct Case {
        ControlState state;
        bool active;
    };
    Button* toggle = app.interface().activeButton();
    // Mixed counts as active, so only Off turns the setting off. The closing Off follows an On,
    // which shows that a stored true is also overwritten.
    for (const Case& c : {Case {ControlState::Off, false}, Case {ControlState::Mixed, true}, Case {ControlState::On, true},
             Case {ControlState::Off, false}}) {
        toggle->setState(c.state);
        // Setting the state is followed by a direct call of the action, which takes the state from
        // the button and saves it.
        controller().activeButton(toggle);
        EXPECT_EQ(app.interface().prefs().prefsActive(), c.active);
        EXPECT_EQ(Prefs().prefsActive(), c.active); // read back from the settings file
    }
}

} // namespace
