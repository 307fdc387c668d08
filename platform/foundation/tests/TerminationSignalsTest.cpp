/*
 * Raises real signals in the test process and checks that a TerminationSignals object hands them
 * to its handler later, from the event loop. The object has to be alive at each raise of SIGTERM,
 * SIGINT or an unignored SIGHUP, whose default action would end the test process. The second test
 * also compares the dispositions during the object's life and after it.
 */
#include "platform/foundation/TerminationSignals.h"

#include "platform/foundation/MainThread.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <QList>

#include <signal.h>

namespace {

using testsupport::runEventLoopUntil;

// The disposition of a signal, as a handler address (SIG_DFL, SIG_IGN or a function).
void (*dispositionOf(int signalNumber))(int)
{
    struct sigaction current = {};
    // With no new action given, sigaction only reads the present one.
    sigaction(signalNumber, nullptr, &current);
    return current.sa_handler;
}

TEST(TerminationSignals, eachSignalReachesTheHandlerOnTheMainThreadAndTheProcessGoesOn)
{
    QList<int> received;
    bool allOnTheMainThread = true;
    TerminationSignals termination([&](int signalNumber) {
        received.append(signalNumber);
        allOnTheMainThread = allOnTheMainThread && isMainThread();
    });
    // SIGTERM comes twice: repeats must not be merged, and the first delivery must not use up the
    // handler.
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGTERM})
        ASSERT_EQ(::raise(signalNumber), 0);
    EXPECT_TRUE(received.isEmpty()); // not inside the interrupted code: from the event loop
    ASSERT_TRUE(runEventLoopUntil([&] { return received.size() == 4; }));
    EXPECT_EQ(received, (QList<int> {SIGTERM, SIGINT, SIGHUP, SIGTERM}));
    EXPECT_TRUE(allOnTheMainThread);
}

TEST(TerminationSignals, anIgnoredSignalStaysIgnoredAndEveryDispositionComesBack)
{
    ::signal(SIGHUP, SIG_IGN);
    QList<int> received;
    {
        TerminationSignals termination([&](int signalNumber) { received.append(signalNumber); });
        EXPECT_EQ(dispositionOf(SIGHUP), SIG_IGN);
        EXPECT_NE(dispositionOf(SIGTERM), SIG_DFL);
        ASSERT_EQ(::raise(SIGHUP), 0);
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_TRUE(runEventLoopUntil([&] { return !received.isEmpty(); }));
        // Gives a wrongly forwarded SIGHUP time to arrive; without this the check of `received`
        // below could pass too early.
        testsupport::runEventLoopUntilIdle();
    }
    EXPECT_EQ(received, QList<int> {SIGTERM});
    EXPECT_EQ(dispositionOf(SIGHUP), SIG_IGN);
    EXPECT_EQ(dispositionOf(SIGTERM), SIG_DFL);
    EXPECT_EQ(dispositionOf(SIGINT), SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);
}

} // namespace
