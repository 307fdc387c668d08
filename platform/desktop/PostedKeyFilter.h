#pragma once
// Keeps the key presses this process posts into the window system from acting on its own widgets: the
// presses are meant for the application in front (the workstation), and when this application is in
// front they would press its focused button, open its focused pop-up or move its table selection.
//
// The key poster announces each press and release before it posts them (from any thread); while one is
// on its way, the filter drops the next matching event that reaches this application. An announcement
// that has not arrived within a short while is forgotten (the press went to another application), so a
// later press of the user's own is never taken for it.
#include <QObject>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>

class QEvent;

class PostedKeyFilter : public QObject {
    Q_OBJECT
public:
    // The process-wide filter; made and installed on the application by install() on the main thread.
    static PostedKeyFilter& shared();
    // Installs the filter on the application object (main thread). Announcements before it are kept.
    static void install();

    // A press and a release of the space bar are about to be posted. Any thread.
    void expectSpaceBarPress();

    // How long an announced press waits for its event (1.5 s unless set).
    void setArrivalWindow(std::chrono::milliseconds window) { arrivalWindowMs_.store(window.count()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PostedKeyFilter() = default;
    // Takes the oldest announcement that has not expired from `pending`; forgets the expired ones.
    bool takeExpected(std::deque<long long>& pending);
    bool expects(std::deque<long long>& pending);

    std::mutex mutex_;
    // Steady-clock times (ms) after which each announced press or release is forgotten, oldest first.
    std::deque<long long> pendingPresses_;
    std::deque<long long> pendingReleases_;
    std::atomic<long long> arrivalWindowMs_ {1500};
};
