#pragma once
// Counts the notifications of one name posted while it lives, on any thread.
#include "platform/foundation/NotificationCenter.h"

#include <atomic>

class NotificationCounter {
public:
    explicit NotificationCounter(const QString& name)
        : token_(NotificationCenter::defaultCenter().addObserver(name, [this](const Notification&) { ++count_; }))
    {
    }
    ~NotificationCounter() { NotificationCenter::defaultCenter().removeObserver(token_); }
    NotificationCounter(const NotificationCounter&) = delete;
    NotificationCounter& operator=(const NotificationCounter&) = delete;

    int count() const { return count_.load(); }

private:
    std::atomic<int> count_{0};
    ObserverToken token_;
};
