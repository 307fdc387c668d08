/*
 * Matches announced space bar events against those reaching the application. Each announcement
 * puts one expiry time in a press queue and one in a release queue; the event filter consumes an
 * entry for each event it swallows. Announcing and filtering may happen on different threads, so a
 * mutex guards both queues.
 */
#include "PostedKeyFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {

long long nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool isSpaceBar(const QEvent* event)
{
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_Space && !key->isAutoRepeat();
}

} // namespace

// Never deleted, so it stays reachable until the process ends.
PostedKeyFilter& PostedKeyFilter::shared()
{
    static PostedKeyFilter* filter = new PostedKeyFilter;
    return *filter;
}

void PostedKeyFilter::install()
{
    if (QCoreApplication* application = QCoreApplication::instance()) {
        PostedKeyFilter& filter = shared();
        if (filter.thread() != application->thread())
            filter.moveToThread(application->thread());
        // Leaves a single registration, at the front of the filters, however often this is called.
        application->removeEventFilter(&filter);
        application->installEventFilter(&filter);
    }
}

void PostedKeyFilter::expectSpaceBarPress()
{
    const long long expiry = nowMs() + arrivalWindowMs_.load();
    std::lock_guard lock(mutex_);
    pendingPresses_.push_back(expiry);
    pendingReleases_.push_back(expiry);
}

// Only looks, apart from dropping expired entries. The caller must hold the mutex. With a window
// of 1500 ms, an announcement at 10000 still counts at 11500 and is gone at 11501.
bool PostedKeyFilter::expects(std::deque<long long>& pending)
{
    const long long now = nowMs();
    while (!pending.empty() && pending.front() < now)
        pending.pop_front();
    return !pending.empty();
}

bool PostedKeyFilter::takeExpected(std::deque<long long>& pending)
{
    if (!expects(pending))
        return false;
    pending.pop_front();
    return true;
}

bool PostedKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Events sent by code are never posted ones.
    if (!event->spontaneous())
        return QObject::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    // The type test must come first: isSpaceBar casts to QKeyEvent unchecked.
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress && type != QEvent::KeyRelease) || !isSpaceBar(event))
        return QObject::eventFilter(watched, event);
    std::lock_guard lock(mutex_);
    switch (type) {
    case QEvent::ShortcutOverride:
        // Asked before the press itself: a posted press must not trigger a shortcut either.
        return expects(pendingPresses_);
    // Consumes the entry that the shortcut query left in place.
    case QEvent::KeyPress:
        return takeExpected(pendingPresses_);
    default:
        return takeExpected(pendingReleases_);
    }
}
