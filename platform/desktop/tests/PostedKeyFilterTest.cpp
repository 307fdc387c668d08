// Presses of the space bar that this process posts never act on its own widgets; the user's own do.
#include "platform/desktop/PostedKeyFilter.h"

#include "tests/support/EventLoop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class PostedKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        PostedKeyFilter::install();
        PostedKeyFilter::shared().setArrivalWindow(std::chrono::milliseconds(1500));
        QObject::connect(&button, &QPushButton::clicked, [this] { ++presses; });
        button.setFocusPolicy(Qt::StrongFocus);
        button.show();
        button.setFocus();
    }
    // A press and release of the space bar as the window system delivers it; true when it pressed the button.
    bool pressSpaceBar()
    {
        const int before = presses;
        QTest::keyClick(&button, Qt::Key_Space);
        return presses > before;
    }

    QPushButton button {QStringLiteral("Remove Setlist")};
    int presses = 0;
};

TEST_F(PostedKeys, anAnnouncedPressIsDroppedAndTheUsersNextPressGoesThrough)
{
    PostedKeyFilter::shared().expectSpaceBarPress();
    PostedKeyFilter::shared().expectSpaceBarPress();
    EXPECT_FALSE(pressSpaceBar());
    EXPECT_FALSE(pressSpaceBar());
    EXPECT_TRUE(pressSpaceBar());
    EXPECT_EQ(presses, 1);
}

TEST_F(PostedKeys, aSpaceBarSentByCodeOrAnotherKeyIsNeverTakenForAPostedOne)
{
    PostedKeyFilter::shared().expectSpaceBarPress();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&button, &press);
    QApplication::sendEvent(&button, &release);
    EXPECT_EQ(presses, 1);
    QTest::keyClick(&button, Qt::Key_Return); // not the space bar: the announcement stays
    EXPECT_FALSE(pressSpaceBar());
}

TEST_F(PostedKeys, anAnnouncementThatNeverArrivedIsForgotten)
{
    PostedKeyFilter::shared().setArrivalWindow(std::chrono::milliseconds(30));
    PostedKeyFilter::shared().expectSpaceBarPress();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return clock.elapsed() > 60; }));
    EXPECT_TRUE(pressSpaceBar());
}

// Presses posted while another application is in front never reach this one; a later announcement must
// not keep them waiting, or they would take the user's own presses.
TEST_F(PostedKeys, aLaterAnnouncementDoesNotReviveOneThatWentElsewhere)
{
    PostedKeyFilter::shared().setArrivalWindow(std::chrono::milliseconds(40));
    PostedKeyFilter::shared().expectSpaceBarPress(); // went to the workstation
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(testsupport::runEventLoopUntil([&] { return clock.elapsed() > 80; }));
    PostedKeyFilter::shared().setArrivalWindow(std::chrono::milliseconds(1500));
    PostedKeyFilter::shared().expectSpaceBarPress(); // arrives here
    EXPECT_FALSE(pressSpaceBar());
    EXPECT_TRUE(pressSpaceBar()) << "the user's own press";
}

} // namespace
