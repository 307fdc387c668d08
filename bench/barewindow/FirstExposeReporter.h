#pragma once
// Start-up probe for the start-up benchmarks: when the watched window has been exposed for the first
// time (and painted), prints "shown <steady clock in ns>" on standard output and ends the process at
// once, so that nothing after the first shown window is counted. The parent reads the line.
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>

class FirstExposeReporter : public QObject {
public:
    FirstExposeReporter() { QCoreApplication::instance()->installEventFilter(this); }

    void watch(QWidget* window) { watched_ = window; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && !reported_ && watched_ && object == watched_->windowHandle()
            && watched_->windowHandle()->isExposed()) {
            reported_ = true;
            // Runs once the exposure, with its paint, has been handled.
            QTimer::singleShot(0, [] { reportAndExit(); });
        }
        return false;
    }

private:
    static void reportAndExit()
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("shown %lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
        std::fflush(stdout);
        std::_Exit(0);
    }

    QPointer<QWidget> watched_;
    bool reported_ = false;
};
