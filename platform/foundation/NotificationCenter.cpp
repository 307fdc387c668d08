#include "NotificationCenter.h"

#include <algorithm>
#include <atomic>

struct NotificationCenter::Observer {
    quint64 id;
    QString name;
    Handler handler;
    std::atomic<bool> removed { false };
};

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

ObserverToken NotificationCenter::addObserver(const QString& name, Handler handler)
{
    std::lock_guard lock(mutex_);
    auto observer = std::make_shared<Observer>();
    observer->id = ++lastId_;
    observer->name = name;
    observer->handler = std::move(handler);
    observers_.push_back(observer);
    return ObserverToken { observer->id };
}

void NotificationCenter::removeObserver(ObserverToken token)
{
    std::shared_ptr<Observer> removed;
    {
        std::lock_guard lock(mutex_);
        auto found = std::find_if(observers_.begin(), observers_.end(),
            [&](const auto& observer) { return observer->id == token.id; });
        if (found == observers_.end())
            return;
        removed = *found;
        observers_.erase(found);
    }
    // A delivery in progress holds its own reference; the flag stops it from calling this observer.
    removed->removed = true;
}

std::vector<std::shared_ptr<NotificationCenter::Observer>> NotificationCenter::observersNamed(
    const QString& name) const
{
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Observer>> named;
    for (const auto& observer : observers_)
        if (observer->name == name)
            named.push_back(observer);
    return named;
}

void NotificationCenter::postNotification(const QString& name, const QVariant& object, const QVariantMap& userInfo)
{
    postNotification(Notification { name, object, userInfo });
}

void NotificationCenter::postNotification(const Notification& notification)
{
    // Delivered from a snapshot without the lock, so that observers may post and (un)register freely.
    for (const auto& observer : observersNamed(notification.name))
        if (!observer->removed)
            observer->handler(notification);
}
