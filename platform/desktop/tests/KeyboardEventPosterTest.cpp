/*
 * Posts a space bar press to an X server and watches, through a window with a connection of its
 * own, which key events arrive. The first test needs a display named in the environment and skips
 * itself without one; the second aims at a display number nobody serves. The window must hold the
 * focus before anything is posted, because the server sends key events to whichever window has it
 * at that moment.
 */
#include "platform/desktop/KeyboardEventPoster.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <thread>

namespace {

struct KeyCounts {
    int spacePresses = 0;
    int spaceReleases = 0;
    int otherKeys = 0;
};

// A mapped window of its own connection that holds the input focus.
class FocusedWindow {
public:
    explicit FocusedWindow(const QByteArray& displayName)
        : display_(XOpenDisplay(displayName.constData()))
    {
        if (!display_)
            return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 100, 0, 0, 0);
        XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapRaised(display_, window_);
        // XSetInputFocus on a window that is not yet viewable raises a BadMatch error, so the
        // focus request waits for the map event.
        mapped_ = waitFor([](const XEvent& event) { return event.type == MapNotify; });
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        // Waits until the server has handled the focus request; a press posted later over another
        // connection then cannot overtake it.
        XSync(display_, False);
    }
    ~FocusedWindow()
    {
        if (display_)
            XCloseDisplay(display_);
    }

    bool isReady() const { return display_ && mapped_; }

    // Counts key events until a space press and release have come (or 10 s), then for a short while more
    // so that a surplus event would be seen too.
    KeyCounts collectKeys()
    {
        KeyCounts counts;
        const auto count = [this, &counts](const XEvent& event) {
            if (event.type == KeyPress || event.type == KeyRelease) {
                XKeyEvent key = event.xkey;
                // Index 0 is the unshifted symbol of the key, so held modifiers do not change the
                // count.
                const bool space = XLookupKeysym(&key, 0) == XK_space;
                int& counter = !space ? counts.otherKeys
                                      : (event.type == KeyPress ? counts.spacePresses : counts.spaceReleases);
                ++counter;
            }
            return counts.spacePresses > 0 && counts.spaceReleases > 0;
        };
        waitFor(count);
        // Runs the full 300 ms with the same counters, so a doubled press would show as 2.
        waitFor(count, 300, false);
        return counts;
    }

private:
    // Hands every event to `done` until it returns true (when `stopWhenDone`) or `timeoutMs` passes;
    // returns whether it ever returned true.
    template <typename Done>
    bool waitFor(Done done, int timeoutMs = 10000, bool stopWhenDone = true)
    {
        QElapsedTimer clock;
        clock.start();
        bool seen = false;
        while (clock.elapsed() < timeoutMs) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                // `done` stands first so that it still runs once `seen` is true; the other way
                // round, later events would go uncounted.
                seen = done(event) || seen;
            }
            if (seen && stopWhenDone)
                return true;
            QThread::msleep(5);
        }
        return seen;
    }

    Display* display_ = nullptr;
    Window window_ = 0;
    bool mapped_ = false;
};

TEST(KeyboardEventPoster, focusedWindowReceivesOneSpacePressAndReleaseFromAnotherThread)
{
    const QByteArray displayName = qgetenv("VELMARA_TEST_DISPLAY");
    if (displayName.isEmpty())
        GTEST_SKIP() << "VELMARA_TEST_DISPLAY names no X display";
    // Has to come before the first Xlib call, as the test uses Xlib from two threads.
    XInitThreads();
    FocusedWindow window(displayName);
    ASSERT_TRUE(window.isReady());

    KeyboardEventPoster poster(displayName);
    bool posted = false;
    std::thread receiveThread([&] { posted = poster.postSpaceBarPress(); });
    // The join also makes `posted` readable here without a lock.
    receiveThread.join();
    EXPECT_TRUE(posted);

    const KeyCounts counts = window.collectKeys();
    EXPECT_EQ(counts.spacePresses, 1);
    EXPECT_EQ(counts.spaceReleases, 1);
    EXPECT_EQ(counts.otherKeys, 0);
}

TEST(KeyboardEventPoster, withoutADisplayPostingDoesNothing)
{
    int unused = 7000;
    // A local X server :N listens on the socket XN, so the first number without one has no local
    // server: if X7000 exists, the test uses ":7001".
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused)))
        ++unused;
    KeyboardEventPoster poster(":" + QByteArray::number(unused));
    EXPECT_FALSE(poster.postSpaceBarPress());
    EXPECT_FALSE(poster.postSpaceBarPress());
}

} // namespace
