#pragma once
// Watches what a destination device of the in-process MIDI system receives, noting when each packet
// was first seen while the event loop runs.
#include "platform/midisystem/InProcessBackend.h"
#include "tests/support/EventLoop.h"

#include <QElapsedTimer>

#include <vector>

class ArrivalLog {
public:
    struct Arrival {
        std::vector<uint8_t> bytes;
        qint64 atMs = 0;
    };

    ArrivalLog(InProcessBackend* devices, InProcessBackend::DeviceId destination)
        : devices_(devices)
        , destination_(destination)
    {
        clock_.start();
    }

    void restartClock() { clock_.restart(); }

    // Runs the event loop until `count` packets have arrived (10 s at most).
    bool waitFor(std::size_t count)
    {
        return testsupport::runEventLoopUntil([&] {
            poll();
            return arrivals_.size() >= count;
        });
    }
    void runFor(int ms)
    {
        testsupport::runEventLoopUntil(
            [&] {
                poll();
                return false;
            },
            ms);
    }

    const std::vector<Arrival>& arrivals() const { return arrivals_; }
    std::vector<std::vector<uint8_t>> bytes() const
    {
        std::vector<std::vector<uint8_t>> all;
        for (const Arrival& arrival : arrivals_)
            all.push_back(arrival.bytes);
        return all;
    }

private:
    void poll()
    {
        const auto received = devices_->received(destination_);
        for (std::size_t i = arrivals_.size(); i < received.size(); ++i)
            arrivals_.push_back({received[i], clock_.elapsed()});
    }

    InProcessBackend* devices_;
    InProcessBackend::DeviceId destination_;
    QElapsedTimer clock_;
    std::vector<Arrival> arrivals_;
};
