#pragma once
// A private jackd (dummy driver, no real-time) under a name of its own, stopped by its process id.
#include <QProcess>
#include <QString>

class JackServerProcess {
public:
    explicit JackServerProcess(QString name);
    ~JackServerProcess();

    static bool available();
    // Starts the server and waits until a client can open on it (10 s at most).
    bool start();
    // Ends the server (SIGTERM to its pid, then SIGKILL) and waits for it.
    void stop();
    const QString& name() const { return name_; }

    // Whether a client can open on the server `name` now, without starting one.
    static bool reachable(const QString& name);

private:
    QString name_;
    QProcess process_;
};
