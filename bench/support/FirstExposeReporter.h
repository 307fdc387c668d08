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
    // With `exitWhenShown` false the process goes on after the report.
    explicit FirstExposeReporter(bool exitWhenShown = true)
        : exitWhenShown_(exitWhenShown)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

    void watch(QWidget* window) { watched_ = window; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && !reported_ && watched_ && object == watched_->windowHandle()
            && watched_->windowHandle()->isExposed()) {
            reported_ = true;
            // Runs once the exposure, with its paint, has been handled.
            QTimer::singleShot(0, [exit = exitWhenShown_] { report("shown", exit); });
        }
        return false;
    }

private:
public:
    // Prints "<what> <steady clock in ns>" and, with `exit`, ends the process at once.
    static void report(const char* what, bool exit)
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("%s %lld\n", what, static_cast<long long>(std::chrono::nanoseconds(now).count()));
        std::fflush(stdout);
        if (exit)
            std::_Exit(0);
    }

private:
    bool exitWhenShown_ = true;
    QPointer<QWidget> watched_;
    bool reported_ = false;
};
