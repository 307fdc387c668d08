/*
 * Queues work on the application object's event loop and builds one-shot timers on top of that.
 * Handles, the timeout connection and queued calls share one State, which lives until the last of
 * them is gone. `valid` may be cleared and the work taken on any thread, while the QTimer is
 * created, stopped and dropped on the main thread.
 */
#include "MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <mutex>

void performOnMainThread(std::function<void()> work)
{
    // Events posted to one receiver are delivered in the order they were posted, from any thread.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

bool isMainThread()
{
    const auto* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void performAfterDelay(double seconds, std::function<void()> work)
{
    OneShotTimer::schedule(seconds, std::move(work));
}

struct OneShotTimer::State {
    std::mutex mutex;
    std::function<void()> work;
    QTimer* timer = nullptr; // main thread only
    std::atomic<bool> valid { true };
};

namespace {

int millisecondsFor(double seconds)
{
    if (!(seconds > 0)) // also NaN
        return 0;
    constexpr double longest = 24.0 * 24 * 3600 * 1000; // QTimer takes an int
    // The cap of 24 days is 2,073,600,000 ms, just under the largest 32-bit int, 2,147,483,647. It
    // is applied before the cast, which would be undefined for larger numbers.
    return int(std::min(std::round(seconds * 1000.0), longest));
}

std::function<void()> takeWork(OneShotTimer::State& state)
{
    std::lock_guard lock(state.mutex);
    // The work leaves the state under the lock, but the caller runs or destroys it after the lock
    // is released, so the work may itself use the timer's handle.
    return std::exchange(state.work, nullptr);
}

void releaseTimer(OneShotTimer::State& state)
{
    if (state.timer) {
        state.timer->stop();
        state.timer->deleteLater();
        state.timer = nullptr;
    }
}

void start(const std::shared_ptr<OneShotTimer::State>& state, int milliseconds)
{
    // The timer may have been invalidated while this call was still queued.
    if (!state->valid)
        return;
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setObjectName(QStringLiteral("OneShotTimer"));
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    state->timer = timer;
    QObject::connect(timer, &QTimer::timeout, timer, [state] {
        releaseTimer(*state);
        // Firing and invalidating both exchange `valid`, so just one of them sees true and goes on
        // to take the work.
        if (!state->valid.exchange(false))
            return;
        if (auto work = takeWork(*state))
            work();
    });
    timer->start(milliseconds);
}

} // namespace

OneShotTimer OneShotTimer::schedule(double seconds, std::function<void()> work)
{
    auto state = std::make_shared<State>();
    state->work = std::move(work);
    const int milliseconds = millisecondsFor(seconds);
    if (isMainThread())
        start(state, milliseconds);
    else
        performOnMainThread([state, milliseconds] { start(state, milliseconds); });
    return OneShotTimer(state);
}

void OneShotTimer::invalidate()
{
    if (!state_ || !state_->valid.exchange(false))
        return;
    takeWork(*state_); // releases what the work holds right away
    auto state = state_;
    if (isMainThread())
        releaseTimer(*state);
    else
        performOnMainThread([state] { releaseTimer(*state); });
}

bool OneShotTimer::isValid() const
{
    return state_ && state_->valid;
}
