#include "KeyboardEventPoster.h"

#include "PostedKeyFilter.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

void initialiseXlibThreadsOnce()
{
    // Xlib must be told before any connection is opened that it will be used from several threads.
    static const bool initialised = XInitThreads() != 0;
    (void)initialised;
}

bool hasXTest(Display* display)
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    return XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
}

} // namespace

KeyboardEventPoster& KeyboardEventPoster::shared()
{
    static KeyboardEventPoster poster;
    return poster;
}

KeyboardEventPoster::KeyboardEventPoster(QByteArray displayName)
    : displayName_(std::move(displayName))
{
}

KeyboardEventPoster::~KeyboardEventPoster()
{
    if (display_)
        XCloseDisplay(display_);
}

// Opens the connection on first use only; a display that is not there is not asked for again.
Display* KeyboardEventPoster::displayLocked()
{
    if (!opened_) {
        opened_ = true;
        initialiseXlibThreadsOnce();
        display_ = XOpenDisplay(displayName_.isEmpty() ? nullptr : displayName_.constData());
        if (display_ && !hasXTest(display_)) {
            XCloseDisplay(display_);
            display_ = nullptr;
        }
    }
    return display_;
}

bool KeyboardEventPoster::postSpaceBarPress()
{
    std::lock_guard lock(mutex_);
    Display* display = displayLocked();
    if (!display)
        return false;
    const KeyCode space = XKeysymToKeycode(display, XK_space);
    if (space == 0)
        return false;
    // The press is for the application in front; this one must not act on it when it is that application.
    PostedKeyFilter::shared().expectSpaceBarPress();
    const bool down = XTestFakeKeyEvent(display, space, True, CurrentTime);
    const bool up = XTestFakeKeyEvent(display, space, False, CurrentTime);
    XFlush(display);
    return down && up;
}
