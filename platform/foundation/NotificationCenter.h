#pragma once
// A process-wide notification centre. Posting delivers at once, on the posting thread, to every
// observer of that name that is registered when the delivery reaches it; no lock is held while an
// observer runs, so observers may post, add and remove observers (themselves included).
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct Notification {
    QString name;
    QVariant object;
    QVariantMap userInfo;
};

// Identifies one registration; a default-made token names none.
struct ObserverToken {
    quint64 id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const ObserverToken&) const = default;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    // Observes every notification called `name`, whatever its object.
    ObserverToken addObserver(const QString& name, Handler handler);
    // After this returns the observer is called no more: it first waits for calls of this observer that
    // other threads have under way (so an observer must not wait for the thread that removes it). A
    // call under way on this thread, as when an observer removes itself, is not waited for. Unknown or
    // already removed tokens are ignored.
    void removeObserver(ObserverToken token);
    void postNotification(const QString& name, const QVariant& object = {}, const QVariantMap& userInfo = {});
    void postNotification(const Notification& notification);

private:
    struct Observer;
    std::vector<std::shared_ptr<Observer>> observersNamed(const QString& name) const;

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Observer>> observers_;
    quint64 lastId_ = 0;
};
