#pragma once
// The requests to end the process that arrive as signals (SIGTERM from `kill`, a logout or a shutdown,
// SIGINT from Ctrl-C, SIGHUP when the terminal goes) turned into a call on the main thread's event loop,
// so that the process can end in order instead of at once. While an instance lives these signals no
// longer end the process by themselves (one that the process was started to ignore stays ignored);
// when it goes, what they did before comes back.
//
// The handler only writes the signal's number into a pipe, which the event loop reads; so the call
// comes between two events, never inside code that the signal interrupted. One instance at a time.
#include <QObject>

#include <signal.h>
#include <functional>
#include <iterator>

class QSocketNotifier;

class TerminationSignals : public QObject {
public:
    using Handler = std::function<void(int signalNumber)>;

    // Main thread. Each of the signals that arrives is handed to `handler`, one call per signal.
    explicit TerminationSignals(Handler handler, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    static constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

private:
    void readSignals();

    Handler handler_;
    int pipe_[2] = {-1, -1};
    struct sigaction previous_[std::size(handledSignals)] = {};
    QSocketNotifier* notifier_ = nullptr;
};
