/*
 * Tests fonts, views, controls and the window one at a time; each test builds its own widgets and
 * drives them by simulated input or direct calls. The control tests collect what an action sends,
 * so they check how often it runs as well as the value it sees. The rule behind them is that a
 * user's input sends the action, while a state set from code does not.
 */
#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <QFontInfo>
#include <QTest>
#include <gtest/gtest.h>

TEST(Font, NamesMapToFamilyAndStyle)
{
    struct Case {
        const char* name;
        const char* style;
        double size;
    };
    // The style in the name need not be the one the font reports: "Dosis-Regular" has to resolve
    // to the style "Book", so splitting the name at the dash is not enough.
    for (const Case& c : { Case { "Dosis-SemiBold", "SemiBold", 20 }, Case { "Dosis-Medium", "Medium", 10 },
             Case { "Dosis-Regular", "Book", 12 } }) {
        const std::optional<QFont> font = Font::fontWithName(c.name, c.size);
        ASSERT_TRUE(font.has_value()) << c.name;
        // QFontInfo describes the font that was really matched, while QFont repeats what was asked
        // for. A silent fallback to another family would show up here.
        const QFontInfo info(*font);
        EXPECT_EQ(info.family(), "Dosis") << c.name;
        EXPECT_EQ(info.styleName(), c.style) << c.name;
        EXPECT_DOUBLE_EQ(font->pointSizeF(), c.size) << c.name;
    }
}

TEST(Font, UnknownFamilyOrStyleGivesNone)
{
    // Qt by itself substitutes another font for an unknown family, so fontWithName has to find out
    // that there is no match and return no value.
    EXPECT_FALSE(Font::fontWithName("NoSuchFamilyAnywhere-Bold", 12).has_value());
    EXPECT_FALSE(Font::fontWithName("Dosis-Wobbly", 12).has_value());
}

TEST(View, SubviewsKeepStackingOrderAndTags)
{
    // Adding a view makes master its parent, and Qt deletes children with their parent. A view
    // that has been removed belongs to the test again, hence the delete at the end.
    View master;
    auto* back = new View;
    auto* pane = new View;
    auto* button = new Button("Active");
    back->setTag(0);
    pane->setTag(1);
    master.addSubview(back);
    master.addSubview(pane);
    master.addSubview(button);
    EXPECT_EQ(master.subviews(), (QList<QWidget*> { back, pane, button }));

    // Adding a view that is already there moves it to the end of the list, which is the front, and
    // does not list it twice.
    master.addSubview(back); // brought to the front
    EXPECT_EQ(master.subviews(), (QList<QWidget*> { pane, button, back }));
    EXPECT_EQ(master.viewWithTag(1), pane);
    EXPECT_EQ(master.viewWithTag(7), nullptr);

    View::removeFromSuperview(pane);
    EXPECT_EQ(master.subviews(), (QList<QWidget*> { button, back }));
    EXPECT_EQ(pane->parentWidget(), nullptr);
    View::removeFromSuperview(pane); // no superview: nothing happens
    delete pane;
}

TEST(View, ViewWithTagSearchesDescendantsInOrder)
{
    View root;
    auto* first = new View;
    auto* nested = new View;
    auto* second = new View;
    nested->setTag(5);
    second->setTag(5);
    root.addSubview(first);
    first->addSubview(nested);
    root.addSubview(second);
    // nested and second share tag 5. The search goes down into first before it reaches second, so
    // nested is found although second is nearer to the root.
    EXPECT_EQ(root.viewWithTag(5), nested);
    EXPECT_EQ(viewTag(first), NoViewTag);
}

TEST(SegmentedControl, SelectingASegmentSendsTheActionWithItsTag)
{
    SegmentedControl control;
    control.setSegmentCount(3);
    // Tags are ten times the index, so a 20 in the results can only be a tag and never a segment
    // index.
    for (int segment = 0; segment < 3; ++segment)
        control.setTag(segment * 10, segment);
    QList<int> tags;
    control.setAction([&tags](QObject* sender) {
        // The action gets its sender as a plain QObject; the cast is valid because this action is
        // set on a SegmentedControl only.
        auto* self = static_cast<SegmentedControl*>(sender);
        tags.append(self->tagForSegment(self->selectedSegment()));
    });
    control.show();

    QTest::mouseClick(control.buttonForSegment(2), Qt::LeftButton);
    QTest::mouseClick(control.buttonForSegment(2), Qt::LeftButton); // again: still sends
    QTest::mouseClick(control.buttonForSegment(1), Qt::LeftButton);
    EXPECT_EQ(tags, (QList<int> { 20, 20, 10 }));
    EXPECT_EQ(control.selectedSegment(), 1);

    control.setSelectedSegment(0);
    EXPECT_EQ(control.selectedSegment(), 0);
    EXPECT_EQ(tags.size(), 3); // set by code: no action
}

TEST(Button, ToggleStatesAndAction)
{
    Button button("Active");
    button.setToggles(true);
    int actions = 0;
    button.setAction([&](QObject* sender) {
        EXPECT_EQ(sender, &button);
        ++actions;
    });
    button.show();

    // From Mixed a click leads to Off, and the next one to On. Setting Mixed by code sends no
    // action, so two clicks make a count of 2.
    button.setState(ControlState::Mixed);
    EXPECT_EQ(button.state(), ControlState::Mixed);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(button.state(), ControlState::Off);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(button.state(), ControlState::On);
    EXPECT_EQ(actions, 2);
}

TEST(TextField, ContinuousFieldSendsEveryEditPlainFieldOnReturn)
{
    TextField search;
    search.setContinuous(true);
    QStringList sent;
    search.setAction([&](QObject* sender) { sent.append(static_cast<TextField*>(sender)->stringValue()); });
    search.show();
    QTest::keyClicks(&search, "ab");
    // Each key sends the whole text so far, not just the new character.
    EXPECT_EQ(sent, (QStringList { "a", "ab" }));

    TextField field;
    QStringList returned;
    field.setAction([&](QObject*) { returned.append(field.stringValue()); });
    field.show();
    QTest::keyClicks(&field, "xy");
    EXPECT_TRUE(returned.isEmpty());
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(returned, QStringList { "xy" });
}

TEST(TextField, PlainFieldSendsWhatWasTypedWhenTheFocusLeavesOnce)
{
    QWidget window;
    auto* field = new TextField(&window);
    auto* other = new TextField(&window);
    other->move(0, 40);
    QStringList sent;
    field->setAction([&](QObject*) { sent.append(field->stringValue()); });
    window.show();
    // Where the window does not become active, being exposed is enough. The second wait starts
    // only after the first has timed out.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window) || QTest::qWaitForWindowExposed(&window));

    field->setFocus();
    QTest::keyClicks(field, "12");
    other->setFocus();
    EXPECT_EQ(sent, QStringList { "12" }) << "typed text left by a click must not be dropped";

    field->setFocus();
    other->setFocus();
    EXPECT_EQ(sent, QStringList { "12" }) << "passing through without typing sends nothing";

    field->setFocus();
    // The key is added to the "12" already there, giving "123". Return sends that, and as nothing
    // is typed afterwards, the loss of focus has nothing new to send.
    QTest::keyClicks(field, "3");
    QTest::keyClick(field, Qt::Key_Return);
    other->setFocus();
    EXPECT_EQ(sent, (QStringList { "12", "123" })) << "Return sends once, the focus leaving after it not again";
}

TEST(Window, FrameAndFirstResponder)
{
    Window window;
    window.setTitle("Velmara");
    auto* content = new View;
    auto* field = new TextField(content);
    window.setContentView(content);
    window.show();
    window.setFrame(QRect(40, 60, 486, 660));
    // Only the size is compared, since a window system may place the window somewhere other than
    // asked.
    EXPECT_EQ(window.frame().size(), QSize(486, 660));
    EXPECT_EQ(window.title(), "Velmara");
    EXPECT_TRUE(window.makeFirstResponder(field));
    EXPECT_EQ(window.firstResponder(), field);
    EXPECT_FALSE(window.makeFirstResponder(nullptr));
}
