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
        application->removeEventFilter(&filter);
        application->installEventFilter(&filter);
    }
}

void PostedKeyFilter::expectSpaceBarPress()
{
    expiresAtMs_.store(nowMs() + arrivalWindowMs_.load());
    ++pendingPresses_;
    ++pendingReleases_;
}

bool PostedKeyFilter::takeExpected(std::atomic<int>& pending)
{
    if (pending.load() <= 0)
        return false;
    if (nowMs() > expiresAtMs_.load()) {
        pendingPresses_.store(0);
        pendingReleases_.store(0);
        return false;
    }
    int count = pending.load();
    while (count > 0 && !pending.compare_exchange_weak(count, count - 1)) { }
    return count > 0;
}

bool PostedKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Events sent by code are never posted ones.
    if (!event->spontaneous())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Asked before the press itself: a posted press must not trigger a shortcut either.
        return isSpaceBar(event) && pendingPresses_.load() > 0 && nowMs() <= expiresAtMs_.load();
    case QEvent::KeyPress:
        return isSpaceBar(event) && takeExpected(pendingPresses_);
    case QEvent::KeyRelease:
        return isSpaceBar(event) && takeExpected(pendingReleases_);
    default:
        return QObject::eventFilter(watched, event);
    }
}
