// Buttons, check boxes and segments take no keyboard focus when clicked, so a space bar pressed later
// goes to what had the focus before and never presses the control again; labels take no focus at all.
#include "platform/ui/Button.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Each entry builds one kind of control in the window and makes its action raise a counter. The
// function returns the button that takes the click, which for a segment is an inner button and not
// the control itself.
struct ClickedControl {
    const char* name;
    std::function<QAbstractButton*(QWidget* window, int& actions)> make;
};

TEST(FocusOnClick, aClickedControlLeavesTheFocusAndTheSpaceBarDoesNotPressItAgain)
{
    const ClickedControl controls[] = {
        {"push button", [](QWidget* window, int& actions) {
             auto* button = new Button(QStringLiteral("Remove Setlist"), window);
             button->setAction([&actions](QObject*) { ++actions; });
             return button;
         }},
        {"toggle button", [](QWidget* window, int& actions) {
             auto* button = new Button(QStringLiteral("Active"), window);
             button->setToggles(true);
             button->setAction([&actions](QObject*) { ++actions; });
             return button;
         }},
        {"check box", [](QWidget* window, int& actions) {
             auto* box = new CheckBox(QStringLiteral("Space-bar trigger"), window);
             box->setAction([&actions](QObject*) { ++actions; });
             return box;
         }},
        {"segment", [](QWidget* window, int& actions) -> QAbstractButton* {
             auto* control = new SegmentedControl(window);
             control->setSegmentCount(2);
             control->setAction([&actions](QObject*) { ++actions; });
             // The action was set on the whole control, so a click on its second segment has to
             // travel from this inner button to the control to be counted.
             return control->buttonForSegment(1);
         }},
    };
    for (const ClickedControl& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* field = new TextField(&window);
        layout->addWidget(field);
        int actions = 0;
        QAbstractButton* control = c.make(&window, actions);
        // A segment's parent is the segmented control and not the window. In that case the parent
        // goes into the layout, since adding the inner button would pull it out of its control.
        layout->addWidget(control->parentWidget() == &window ? control : control->parentWidget());
        window.show();
        // focusWidget() reports a widget only while its window is active, so the test waits for
        // that before it sets the focus.
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();

        QTest::mouseClick(control, Qt::LeftButton);
        EXPECT_EQ(actions, 1);
        EXPECT_EQ(QApplication::focusWidget(), field);
        // The space goes to whatever has the focus, as from a real keyboard. A control that had
        // taken the focus would be pressed a second time and bring the count to 2.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        EXPECT_EQ(actions, 1);
        EXPECT_EQ(field->stringValue(), QStringLiteral(" ")); // the press went to the field
    }
}

TEST(FocusOnClick, tabReachesControlsButPassesLabelsBy)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new TextField(&window);
    auto* label = new TextField(&window);
    // Turning off editing is what makes this text field a label. It stands between the field and
    // the button, so Tab would stop at it if it accepted the focus.
    label->setEditable(false);
    label->setStringValue(QStringLiteral("Setlist"));
    auto* button = new Button(QStringLiteral("New Setlist"), &window);
    for (QWidget* widget : {static_cast<QWidget*>(field), static_cast<QWidget*>(label), static_cast<QWidget*>(button)})
        layout->addWidget(widget);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), button);
    // A click must not focus the label either, so the button keeps the focus that Tab gave it.
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), button);
}

TEST(CheckBox, aClickTurnsOffOnAndMixedOnAndSendsTheActionAfterTheChange)
{
    CheckBox box(QStringLiteral("Listen on the virtual port only"));
    QList<ControlState> seen;
    // The state is read from the sender while the action runs, so an action sent before the change
    // would record the old state.
    box.setAction([&](QObject* sender) { seen.append(static_cast<CheckBox*>(sender)->state()); });
    box.show();
    box.setState(ControlState::Mixed);
    EXPECT_EQ(box.state(), ControlState::Mixed);
    QTest::mouseClick(&box, Qt::LeftButton);
    QTest::mouseClick(&box, Qt::LeftButton);
    QTest::mouseClick(&box, Qt::LeftButton);
    // From Mixed, three clicks give On, Off, On and do not come back to Mixed. There are just
    // three entries, so setting Mixed by code above sent no action.
    EXPECT_EQ(seen, (QList<ControlState> {ControlState::On, ControlState::Off, ControlState::On}));
    box.setState(ControlState::Off);
    EXPECT_EQ(seen.size(), 3); // set by code: no action
}

} // namespace
