/*
 * Keeps observers in registration order and calls those of a given name directly on the posting
 * thread. The centre's mutex guards the list; each observer's own mutex guards its removal flag
 * and the list of threads now inside its handler. Neither is held while a handler runs, and a
 * removal takes them one after the other.
 */
#include "NotificationCenter.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

struct NotificationCenter::Observer {
    quint64 id;
    QString name;
    Handler handler;

    // Guards the two below: a removal waits for the calls that other threads have under way.
    std::mutex mutex;
    std::condition_variable callEnded;
    bool removed = false;
    std::vector<std::thread::id> callers;

    void deliver(const Notification& notification)
    {
        const auto me = std::this_thread::get_id();
        {
            // The flag is tested and the caller entered under one lock, so a removal either stops
            // this call or finds it in `callers`.
            std::lock_guard lock(mutex);
            if (removed)
                return;
            callers.push_back(me);
        }
        // A destructor signs the call off even when the handler throws. It erases a single entry,
        // because a handler that posts its own name again puts the same thread in the list twice.
        struct CallEnd {
            Observer& observer;
            std::thread::id me;
            ~CallEnd()
            {
                std::lock_guard lock(observer.mutex);
                observer.callers.erase(std::find(observer.callers.begin(), observer.callers.end(), me));
                observer.callEnded.notify_all();
            }
        } callEnd { *this, me };
        handler(notification);
    }

    // An observer that removes itself (or is removed by a nested call) on its own thread does not wait.
    void retire()
    {
        const auto me = std::this_thread::get_id();
        std::unique_lock lock(mutex);
        removed = true;
        // With callers A, A and B, a removal on thread A waits only until B has left.
        callEnded.wait(lock, [&] {
            return std::all_of(callers.begin(), callers.end(), [&](std::thread::id caller) { return caller == me; });
        });
    }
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
    // Counting starts at 1, which keeps 0 for tokens that name nothing.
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
    // Called after the centre's mutex is released: a handler that is being waited for may need
    // that mutex to post or register.
    removed->retire();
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

// An observer added during the delivery is not in the snapshot and is first called for a later
// post; one removed meanwhile is skipped by deliver.
void NotificationCenter::postNotification(const Notification& notification)
{
    // Delivered from a snapshot without the lock, so that observers may post and (un)register freely.
    for (const auto& observer : observersNamed(notification.name))
        observer->deliver(notification);
}
