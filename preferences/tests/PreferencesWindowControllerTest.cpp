// The preferences-window controller base (toolbar panes, cross-fade, window size), the pop-up button and
// the slider.
#include "platform/ui/PopUpButton.h"
#include "platform/ui/PreferencesWindowController.h"
#include "platform/ui/Slider.h"
#include "tests/support/EventLoop.h"

#include <QAbstractSlider>
#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QSignalSpy>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

// The fixed size keeps a layout from stretching or shrinking the pane, so a change in window size
// can be traced back to the pane that is shown.
QWidget* paneOfSize(int width, int height)
{
    auto* pane = new QWidget;
    pane->setFixedSize(width, height);
    return pane;
}

// Gives the base class two panes whose sizes differ by 200 in each direction, and notes what the
// base has done by the time it asks for the toolbar.
class TwoPaneController : public PreferencesWindowController {
public:
    TwoPaneController()
    {
        // Long enough that a fade is still running when a test looks right after the click, yet
        // far below the 10 seconds that runEventLoopUntil allows.
        setFadeDuration(150);
        // The panes are made once but added again at each showing, so they have to survive the
        // emptying in between.
        small = paneOfSize(200, 100);
        large = paneOfSize(400, 300);
    }

    void setupToolbar() override
    {
        // The labels are read before anything is added; entries left over from an earlier showing
        // would turn up here.
        ++setupCalls;
        labelsAtSetup = labels();
        addView(small, "Midi");
        addView(large, "DAW");
    }

    QWidget* small;
    QWidget* large;
    int setupCalls = 0;
    QStringList labelsAtSetup;
};

TEST(PreferencesWindowController, EachShowingEmptiesThePanesSetsUpTheToolbarAndShowsTheFirstPane)
{
    TwoPaneController controller;
    for (int showing = 1; showing <= 2; ++showing) {
        controller.showWindow();
        EXPECT_EQ(controller.setupCalls, showing);
        EXPECT_TRUE(controller.labelsAtSetup.isEmpty());
        EXPECT_EQ(controller.labels(), (QStringList{"Midi", "DAW"}));
        EXPECT_EQ(controller.toolbar()->actions().size(), 2);
        EXPECT_EQ(controller.currentView(), controller.small);
        EXPECT_TRUE(controller.small->isVisible());
        EXPECT_TRUE(controller.toolbarItem("Midi")->isChecked());
        // Leaves the second pane showing, so the next round proves that showWindow() goes back to
        // the first one. Without a fade, nothing is still running when that round starts.
        controller.displayViewForLabel("DAW", false);
    }
    EXPECT_TRUE(controller.window()->isVisible());
}

TEST(PreferencesWindowController, ToolbarItemCrossFadesToItsPaneAndResizesTheWindowToIt)
{
    TwoPaneController controller;
    controller.showWindow();
    const QSize smallWindow = controller.window()->size();

    controller.toolbarItem("DAW")->trigger();
    EXPECT_EQ(controller.currentLabel(), "DAW");
    EXPECT_TRUE(controller.isFading());
    EXPECT_TRUE(controller.small->isVisible()); // still fading out
    EXPECT_TRUE(controller.large->isVisible());
    // The panes differ by 400 - 200 = 200 in width and 300 - 100 = 200 in height. The event loop
    // has not run since the click, so the window must already have grown while the fade goes on.
    EXPECT_GE(controller.window()->width() - smallWindow.width(), 200);
    EXPECT_GE(controller.window()->height() - smallWindow.height(), 200);

    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return !controller.isFading(); }));
    EXPECT_FALSE(controller.small->isVisible());
    EXPECT_TRUE(controller.large->isVisible());
    // The opacity effect is only there for the fade and must be gone from the pane that stays.
    EXPECT_EQ(controller.large->graphicsEffect(), nullptr);

    // No event loop runs between the two clicks, so the first fade is certain to be unfinished
    // when the second begins.
    controller.toolbarItem("Midi")->trigger();
    controller.toolbarItem("DAW")->trigger(); // a switch during a fade ends it and fades on from there
    EXPECT_EQ(controller.large->graphicsEffect() != nullptr, true);
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return !controller.isFading(); }));
    EXPECT_FALSE(controller.small->isVisible());
    EXPECT_TRUE(controller.large->isVisible());
    controller.displayViewForLabel("Midi", false);
    EXPECT_EQ(controller.window()->size(), smallWindow);
}

TEST(PreferencesWindowController, UnknownLabelChangesNothing)
{
    TwoPaneController controller;
    controller.showWindow();
    controller.displayViewForLabel("Nothing");
    EXPECT_EQ(controller.currentLabel(), "Midi");
    EXPECT_EQ(controller.toolbarItem("Nothing"), nullptr);
}

TEST(PopUpButton, SendsItsActionOnlyWhenTheUserChoosesAndSelectsNothingOutsideItsEntries)
{
    PopUpButton popUp;
    int sent = 0;
    popUp.setAction([&](QObject* sender) {
        EXPECT_EQ(sender, &popUp);
        ++sent;
    });
    popUp.addItemsWithTitles({"a", "b", "c"});
    popUp.selectItemAtIndex(2);
    EXPECT_EQ(popUp.titleOfSelectedItem(), "c");
    // Valid indexes are 0 to 2, so 3 is one past the end: it clears the selection instead of
    // leaving "c" selected.
    popUp.selectItemAtIndex(3);
    EXPECT_EQ(popUp.indexOfSelectedItem(), -1);
    EXPECT_EQ(sent, 0);
    // Emitting the signal directly stands in for the user's choice; the selections made by code
    // above sent nothing.
    emit popUp.activated(1);
    EXPECT_EQ(sent, 1);
    popUp.removeAllItems();
    EXPECT_EQ(popUp.numberOfItems(), 0);
}

TEST(Slider, KeepsValuesSetByCodeExactlyClampedAndSendsOnlyWhenMoved)
{
    Slider slider;
    slider.setNumberOfSteps(1000);
    slider.setRange(0.0, 10.0);
    int sent = 0;
    slider.setAction([&](QObject*) { ++sent; });

    // With 1000 steps over 0 to 10 a step is 0.01, so 1.2345 lies between two steps and must not
    // be rounded to 1.23. 12 and -1 are clamped to the ends of the range.
    const struct {
        double set;
        double kept;
        const char* text;
    } cases[] = {{1.2345, 1.2345, "1.2345"}, {10.0, 10.0, "10"}, {12.0, 10.0, "10"}, {-1.0, 0.0, "0"}};
    for (const auto& c : cases) {
        slider.setDoubleValue(c.set);
        EXPECT_DOUBLE_EQ(slider.doubleValue(), c.kept) << c.set;
        EXPECT_EQ(slider.stringValue(), c.text) << c.set;
    }
    EXPECT_EQ(sent, 0);

    slider.setDoubleValue(5.0);
    // Takes the path of a user's key press: one step down from 5.0 is 5.0 - 10.0 / 1000 = 4.99,
    // and the action is sent once.
    slider.triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(sent, 1);
    EXPECT_DOUBLE_EQ(slider.doubleValue(), 4.99);
    EXPECT_EQ(slider.stringValue(), "4.99");
}

} // namespace
