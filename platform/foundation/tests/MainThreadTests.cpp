/*
 * Checks that work handed to the main thread is queued rather than run at once, and that one-shot
 * timers fire once, on time and let go of what they hold. The tests themselves run on the main
 * thread, so queued work and timers get their turn only while a test runs the event loop. The
 * callbacks capture the test's locals by reference, so a test must wait for them before it
 * returns.
 */
#include "platform/foundation/MainThread.h"
#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using testsupport::runEventLoopUntil;

namespace {

// Deferred deletions are flushed first, as a timer released with deleteLater stays a child of the
// application until then and would still be counted.
int waitingTimers()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return int(QCoreApplication::instance()->findChildren<QTimer*>(QStringLiteral("OneShotTimer")).size());
}

TEST(MainThread, tellsTheMainThreadApart)
{
    EXPECT_TRUE(isMainThread());
    bool onWorker = true;
    std::thread([&] { onWorker = isMainThread(); }).join();
    EXPECT_FALSE(onWorker);
}

TEST(MainThread, performsAreQueuedEvenFromTheMainThread)
{
    bool ran = false;
    performOnMainThread([&] { ran = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(runEventLoopUntil([&] { return ran; }));
}

TEST(MainThread, performsFromManyThreadsRunOnTheMainThreadInTheOrderQueued)
{
    constexpr int threads = 6, each = 500;
    // Held over both taking a number and queueing; otherwise a thread could take 5, be overtaken
    // by the one queueing 6, and the order check would fail.
    std::mutex queueing;
    int nextNumber = 0;
    // Needs no lock while every task runs on the main thread, which offMain checks.
    std::vector<int> ran;
    std::atomic<int> offMain { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < each; ++i) {
                std::lock_guard lock(queueing); // numbers in the order of queueing
                const int number = nextNumber++;
                performOnMainThread([&, number] {
                    offMain += isMainThread() ? 0 : 1;
                    ran.push_back(number);
                });
            }
        });
    for (auto& worker : workers)
        worker.join();
    ASSERT_TRUE(runEventLoopUntil([&] { return ran.size() == size_t(threads * each); }));
    for (size_t i = 0; i < ran.size(); ++i)
        ASSERT_EQ(ran[i], int(i));
    EXPECT_EQ(offMain, 0);
}

TEST(MainThread, delayedPerformRunsOnceOnTheMainThreadNoEarlierThanAsked)
{
    for (const bool fromWorker : { false, true }) {
        QElapsedTimer clock;
        std::atomic<qint64> firedAfter { -1 };
        std::atomic<int> runs { 0 };
        std::atomic<bool> onMain { false };
        auto work = [&] {
            firedAfter = clock.elapsed();
            onMain = isMainThread();
            ++runs;
        };
        // Started before scheduling, so the measured time covers at least the whole delay.
        clock.start();
        if (fromWorker)
            std::thread([&] { performAfterDelay(0.2, work); }).join();
        else
            performAfterDelay(0.2, work);
        ASSERT_TRUE(runEventLoopUntil([&] { return runs > 0; }));
        // Gives a wrongly repeated run time to show up before the count is checked.
        testsupport::runEventLoopFor(50);
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(onMain);
        // The delay is 200 ms; elapsed() gives whole milliseconds, so one is allowed for rounding.
        EXPECT_GE(firedAfter, 199) << "from worker: " << fromWorker;
    }
}

TEST(OneShotTimer, firesOnceAtItsTimeInOrderAndIsReleased)
{
    const int before = waitingTimers();
    QElapsedTimer clock;
    std::vector<std::pair<int, qint64>> fired;
    auto held = std::make_shared<int>(0);
    // Once held is reset, the callback owns the only reference, so this expires exactly when the
    // callback is destroyed.
    std::weak_ptr<int> watch = held;
    clock.start();
    // A coarse timer could fire up to 5 % early; a precise one never does.
    const OneShotTimer later = OneShotTimer::schedule(0.6, [&, held] { fired.push_back({ 2, clock.elapsed() }); });
    // Scheduled second but due first, so the order must come from the due times.
    const OneShotTimer sooner = OneShotTimer::schedule(0.3, [&] { fired.push_back({ 1, clock.elapsed() }); });
    held.reset();
    EXPECT_TRUE(later.isValid());
    EXPECT_EQ(waitingTimers(), before + 2);

    ASSERT_TRUE(runEventLoopUntil([&] { return fired.size() == 2; }));
    EXPECT_EQ(fired[0].first, 1);
    EXPECT_EQ(fired[1].first, 2);
    EXPECT_GE(fired[0].second, 299);
    EXPECT_GE(fired[1].second, 599);
    EXPECT_FALSE(later.isValid());
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(waitingTimers(), before);
}

TEST(OneShotTimer, invalidatedTimersNeverFire)
{
    for (const bool fromWorker : { false, true }) {
        std::atomic<bool> cancelledRan { false }, sentinelRan { false };
        auto held = std::make_shared<int>(0);
        std::weak_ptr<int> watch = held;
        OneShotTimer cancelled = OneShotTimer::schedule(0.05, [&, held] { cancelledRan = true; });
        held.reset();
        // The returned handle is dropped at once, which must not cancel the timer. It is due 100
        // ms after the cancelled one, so when it has run, the other has had its chance.
        OneShotTimer::schedule(0.15, [&] { sentinelRan = true; });
        if (fromWorker)
            std::thread([&] { cancelled.invalidate(); }).join();
        else
            cancelled.invalidate();
        EXPECT_FALSE(cancelled.isValid());
        EXPECT_TRUE(watch.expired());
        ASSERT_TRUE(runEventLoopUntil([&] { return bool(sentinelRan); }));
        EXPECT_FALSE(cancelledRan) << "from worker: " << fromWorker;
    }
    OneShotTimer none;
    none.invalidate();
    EXPECT_FALSE(none.isValid());
}

TEST(OneShotTimer, aNewTimerLeavesAnEarlierOneRunning)
{
    int fires = 0;
    OneShotTimer stored = OneShotTimer::schedule(0.05, [&] { ++fires; });
    // Overwriting the handle gives up control of the first timer but does not stop it, so both
    // fire.
    stored = OneShotTimer::schedule(0.1, [&] { ++fires; });
    EXPECT_TRUE(runEventLoopUntil([&] { return fires == 2; }));
}

} // namespace
