#pragma once
// Runs a piece of work once, right after a window is on screen for the first time (exposed, and its
// first paint done), or after `latestMs` should it never be.
#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

class FirstExposure : public QObject {
public:
    static void whenShown(QWidget* window, std::function<void()> work, int latestMs = 1000);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FirstExposure(QWidget* window, std::function<void()> work, int latestMs);
    void runOnce();

    std::function<void()> work_;
    QTimer latest_;
};
