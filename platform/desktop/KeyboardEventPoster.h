#pragma once
// Posts key presses into the X window system's event stream through XTest, as a keyboard would.
//
// Safe to call from any thread (the MIDI receive thread among them): the poster keeps an X display
// connection of its own, opened on first use and guarded by a lock. With no display every post does nothing.
#include <QByteArray>
#include <mutex>

struct _XDisplay;

class KeyboardEventPoster {
public:
    // The space bar's virtual key code on the system the key codes come from; posted as X's space key.
    static constexpr int spaceBarVirtualKeyCode = 49;

    // The process-wide poster on the default display ($DISPLAY).
    static KeyboardEventPoster& shared();

    // A poster on the named display (empty: $DISPLAY).
    explicit KeyboardEventPoster(QByteArray displayName = {});
    ~KeyboardEventPoster();
    KeyboardEventPoster(const KeyboardEventPoster&) = delete;
    KeyboardEventPoster& operator=(const KeyboardEventPoster&) = delete;

    // Posts a key-down and then a key-up of the space bar, nothing waiting between them. Returns whether
    // both were posted.
    bool postSpaceBarPress();

private:
    _XDisplay* displayLocked();

    QByteArray displayName_;
    std::mutex mutex_;
    _XDisplay* display_ = nullptr;
    bool opened_ = false;
};
