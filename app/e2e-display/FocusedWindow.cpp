/*
 * Opens a plain X window on its own connection, waits until it is mapped, gives it the input focus
 * and then tallies the key events it receives. Both the constructor and collectKeys wait through
 * collectFor, which polls the connection against a time limit.
 */
#include "FocusedWindow.h"

#include <QElapsedTimer>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <functional>

namespace {

// Hands every event to `done` until it answers true or `timeoutMs` passes; answers whether it did.
bool collectFor(Display* display, int timeoutMs, const std::function<bool(const XEvent&)>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        // XPending counts the events already queued, so XNextEvent never blocks here and the time
        // limit holds.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (done(event))
                return true;
        }
        QThread::msleep(5);
    }
    return false;
}

} // namespace

void FocusedWindow::initThreads()
{
    XInitThreads();
}

FocusedWindow::FocusedWindow(const QByteArray& displayName)
    : display_(XOpenDisplay(displayName.constData()))
{
    if (!display_)
        return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 100, 0, 0, 0);
    XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapRaised(display_, window_);
    // X refuses the focus to a window that is not viewable, so the mapping is awaited first.
    mapped_ = collectFor(display_, 10000, [](const XEvent& event) { return event.type == MapNotify; });
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSync(display_, False);
}

FocusedWindow::~FocusedWindow()
{
    if (display_)
        XCloseDisplay(display_);
}

KeyCounts FocusedWindow::collectKeys(const KeyCounts& expected)
{
    KeyCounts counts;
    const auto count = [&](const XEvent& event) {
        if (event.type == KeyPress || event.type == KeyRelease) {
            XKeyEvent key = event.xkey;
            const bool space = XLookupKeysym(&key, 0) == XK_space;
            ++(!space ? counts.otherKeys : event.type == KeyPress ? counts.spacePresses : counts.spaceReleases);
        }
        return counts.spacePresses >= expected.spacePresses && counts.spaceReleases >= expected.spaceReleases;
    };
    // With no press expected, this wait would last the full ten seconds unless an event came.
    if (expected.spacePresses > 0)
        collectFor(display_, 10000, count);
    // The callback answers false even when the counts suffice, so the full half second runs.
    collectFor(display_, 500, [&](const XEvent& event) {
        count(event);
        return false;
    });
    return counts;
}
