/*
 * Checks that posting calls the matching observers directly on the posting thread, in the order
 * they were added, and returns when they are done. The other tests change the observer list while
 * deliveries are under way, from inside an observer and from other threads. Most use a center of
 * their own, so no observer is left behind for another test.
 */
#include "platform/foundation/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const QString Ping = QStringLiteral("ping");
const QString Pong = QStringLiteral("pong");

TEST(NotificationCenter, deliversAtOnceToObserversOfThatNameOnly)
{
    NotificationCenter center;
    QStringList calls;
    // Filled with a copy of the notification, so its fields can be checked after the delivery is
    // over.
    Notification received;
    center.addObserver(Ping, [&](const Notification& n) { calls << QStringLiteral("first"); received = n; });
    center.addObserver(Ping, [&](const Notification&) { calls << QStringLiteral("second"); });
    center.addObserver(Pong, [&](const Notification&) { calls << QStringLiteral("pong"); });

    center.postNotification(Ping, 7, { { QStringLiteral("key"), QStringLiteral("value") } });

    EXPECT_EQ(calls, (QStringList { QStringLiteral("first"), QStringLiteral("second") }));
    EXPECT_EQ(received.name, Ping);
    EXPECT_EQ(received.object, QVariant(7));
    EXPECT_EQ(received.userInfo.value(QStringLiteral("key")), QVariant(QStringLiteral("value")));
}

TEST(NotificationCenter, defaultCenterIsOneCenter)
{
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    int calls = 0;
    const ObserverToken token = NotificationCenter::defaultCenter().addObserver(Ping, [&](const Notification&) { ++calls; });
    NotificationCenter::defaultCenter().postNotification(Ping);
    // The shared center outlives this test, while the observer refers to the local calls; left
    // registered, it would write to a dead variable at the next Ping.
    NotificationCenter::defaultCenter().removeObserver(token);
    NotificationCenter::defaultCenter().postNotification(Ping);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, removedObserversAreNotCalledEvenDuringADelivery)
{
    NotificationCenter center;
    int selfRemoving = 0, removedByOther = 0, laterOnes = 0;
    // Declared before the observers because the first one captures both by reference; they are
    // filled in by the time anything is posted.
    ObserverToken self, other;
    self = center.addObserver(Ping, [&](const Notification&) {
        ++selfRemoving;
        // Removal from inside the observer's own call must return, not wait for that call to end.
        // The second observer goes before its turn in the same delivery, so it is never called.
        center.removeObserver(self);
        center.removeObserver(other);
        center.removeObserver(self); // twice does no harm
    });
    other = center.addObserver(Ping, [&](const Notification&) { ++removedByOther; });
    center.addObserver(Ping, [&](const Notification&) { ++laterOnes; });

    center.postNotification(Ping);
    center.postNotification(Ping);

    EXPECT_EQ(selfRemoving, 1);
    EXPECT_EQ(removedByOther, 0);
    EXPECT_EQ(laterOnes, 2);
    center.removeObserver(ObserverToken {});
}

TEST(NotificationCenter, observersMayPostAndRegisterWithoutDeadlock)
{
    NotificationCenter center;
    QStringList order;
    int added = 0;
    center.addObserver(Ping, [&](const Notification&) {
        order << Ping;
        center.postNotification(Pong);
        // Each Ping adds one more observer. The first post adds one without calling it; the second
        // calls that one and adds another, so added ends at 1.
        center.addObserver(Ping, [&](const Notification&) { ++added; });
        order << QStringLiteral("ping done");
    });
    center.addObserver(Pong, [&](const Notification&) { order << Pong; });

    center.postNotification(Ping);
    EXPECT_EQ(order, (QStringList { Ping, Pong, QStringLiteral("ping done") }));
    EXPECT_EQ(added, 0); // joined after this delivery began
    center.postNotification(Ping);
    EXPECT_EQ(added, 1);
}

TEST(NotificationCenter, manyThreadsPostAndRegisterAtOnce)
{
    NotificationCenter center;
    constexpr int threads = 8, posts = 2000;
    // Atomic because the observer runs on several posting threads at the same time.
    std::atomic<int> delivered { 0 }, onOtherThread { 0 };
    center.addObserver(Ping, [&](const Notification& n) {
        ++delivered;
        // The poster sends its own thread's hash as the object, so a difference means the call
        // came on another thread.
        if (n.object.value<qulonglong>() != qulonglong(std::hash<std::thread::id> {}(std::this_thread::get_id())))
            ++onOtherThread;
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            const auto me = qulonglong(std::hash<std::thread::id> {}(std::this_thread::get_id()));
            for (int i = 0; i < posts; ++i) {
                // Registering and removing on every round keeps the observer list changing while
                // other threads deliver; still, all 8 * 2000 = 16000 Pings must arrive.
                const ObserverToken token = center.addObserver(Pong, [](const Notification&) { });
                center.postNotification(Ping, me);
                center.postNotification(Pong);
                center.removeObserver(token);
            }
        });
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(delivered, threads * posts);
    EXPECT_EQ(onOtherThread, 0);
}

TEST(NotificationCenter, removalWaitsForACallUnderWayOnAnotherThread)
{
    NotificationCenter center;
    std::atomic<bool> entered { false }, release { false }, finished { false };
    const ObserverToken token = center.addObserver(Ping, [&](const Notification&) {
        entered = true;
        while (!release)
            std::this_thread::yield();
        finished = true;
    });
    std::thread poster([&] { center.postNotification(Ping); });
    // Removal must start after the observer has been entered; earlier, it could cancel the call
    // altogether and finished would stay false.
    while (!entered)
        std::this_thread::yield();
    // Needs a thread of its own, as this one is about to block in removeObserver. The pause makes
    // it likely that removal begins while the observer still runs.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    center.removeObserver(token);
    EXPECT_TRUE(finished); // what the observer uses may be freed now
    poster.join();
    releaser.join();
}

} // namespace
