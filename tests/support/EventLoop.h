#pragma once
// Helpers for tests that wait on the Qt event loop in real time.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>

namespace testsupport {

// Runs the event loop until `done` holds or `timeoutMs` passes; returns whether it held.
inline bool runEventLoopUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop for `ms` milliseconds.
inline void runEventLoopFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// Whether a one-shot timer of the main thread (OneShotTimer: the project opening, the backup sync) waits.
inline bool oneShotTimerWaits()
{
    const auto timers = QCoreApplication::instance()->findChildren<QTimer*>(
        QStringLiteral("OneShotTimer"), Qt::FindDirectChildrenOnly);
    for (const QTimer* timer : timers)
        if (timer->isActive())
            return true;
    return false;
}

// Runs the event loop until the work queued for the main thread before this call has run and no one-shot
// timer waits any longer, also those that this work started; returns whether that happened within
// `timeoutMs`. Negative checks wait on this instead of a fixed time.
inline bool runEventLoopUntilIdle(int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        auto queuedWorkRan = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [queuedWorkRan] { *queuedWorkRan = true; }, Qt::QueuedConnection);
        const int left = int(timeoutMs - clock.elapsed());
        if (!runEventLoopUntil([&] { return *queuedWorkRan; }, left))
            return false;
        if (!oneShotTimerWaits())
            return true;
        if (!runEventLoopUntil([] { return !oneShotTimerWaits(); }, int(timeoutMs - clock.elapsed())))
            return false;
    }
}

} // namespace testsupport
