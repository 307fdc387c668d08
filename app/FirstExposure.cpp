#include "FirstExposure.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

void FirstExposure::whenShown(QWidget* window, std::function<void()> work, int latestMs)
{
    new FirstExposure(window, std::move(work), latestMs); // deletes itself once the work has run
}

FirstExposure::FirstExposure(QWidget* window, std::function<void()> work, int latestMs)
    : QObject(window)
    , work_(std::move(work))
{
    window->winId(); // its platform window exists from now on, so that its exposure can be watched
    window->windowHandle()->installEventFilter(this);
    latest_.setSingleShot(true);
    connect(&latest_, &QTimer::timeout, this, &FirstExposure::runOnce);
    latest_.start(latestMs);
}

bool FirstExposure::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed())
        QTimer::singleShot(0, this, &FirstExposure::runOnce); // after the exposure's paint
    return false;
}

void FirstExposure::runOnce()
{
    if (!work_)
        return;
    const std::function<void()> work = std::move(work_);
    work_ = nullptr;
    latest_.stop();
    work();
    deleteLater();
}
