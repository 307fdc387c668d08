#pragma once
// Hand-offs to the main (GUI) thread on Qt's event loop, and one-shot timers there.
#include <functional>
#include <memory>

// Queues `work` for the main thread and returns at once; work queued from any thread runs in the
// order in which it was queued.
void performOnMainThread(std::function<void()> work);
bool isMainThread();
// Runs `work` once on the main thread after `seconds` (counted from when the main thread schedules it).
void performAfterDelay(double seconds, std::function<void()> work);

// A precise one-shot timer on the main thread. The event loop keeps a scheduled timer alive until it
// fires or is invalidated, whether or not anybody holds its handle; its work is released right after.
// Its QTimer is a child of the application named "OneShotTimer" while it waits.
// Handles are cheap to copy and all name the same timer; a default-made handle names none.
class OneShotTimer {
public:
    OneShotTimer() = default;

    // May be called from any thread; the delay counts from when the main thread takes the timer on.
    static OneShotTimer schedule(double seconds, std::function<void()> work);

    // Stops the timer if it has not fired yet; its work is not run. Any thread.
    void invalidate();
    // True while the timer waits to fire.
    bool isValid() const;

    bool operator==(const OneShotTimer& other) const { return state_ == other.state_; }

    struct State;

private:
    explicit OneShotTimer(std::shared_ptr<State> state)
        : state_(std::move(state))
    {
    }
    std::shared_ptr<State> state_;
};
