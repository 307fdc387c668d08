#pragma once
// Runs the Qt event loop of the main thread (so that hand-offs and timers run on time) until a
// condition holds or the time is up; the condition is checked every millisecond.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

inline bool pumpEventsUntil(const auto& condition, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(1);
    bool met = condition();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        met = condition();
        if (met || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    if (!met) {
        poll.start();
        loop.exec();
    }
    return met;
}

inline void pumpEventsFor(int ms)
{
    QElapsedTimer clock;
    clock.start();
    pumpEventsUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}
