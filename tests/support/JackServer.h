#pragma once
// A jackd of a test's own (dummy driver, no real-time) under a name no other server has, for tests that
// stop and start the server under the code they test. start() fails at once when jackd exits; stop()
// ends it with SIGTERM and waits, never with SIGKILL (a killed jackd keeps its server slot).
//
//   testsupport::JackServer server("loss");
//   ASSERT_TRUE(server.start()) << server.lastError();
//   qputenv("JACK_DEFAULT_SERVER", server.name().toUtf8());
//   ...
//   ASSERT_TRUE(server.stop());
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class JackServer {
public:
    // The name is "velmara-<label>-<pid>-<n>", n counting the servers this process made; 48 kHz, with
    // `periodFrames` frames a cycle.
    explicit JackServer(const QString& label, int periodFrames = 256);
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    static bool installed();
    // Whether a client can open on the server `name` now (never starting one).
    static bool reachable(const QString& name);
    // The server of the test run (VELMARA_TEST_JACK_SERVER), empty when there is none.
    static QString sharedServerName();

    // Starts jackd and waits until a client can open on it. False at once when jackd exits first,
    // unless all of the machine's server slots are taken: then it waits for one (a minute at most).
    bool start(int timeoutMs = 10000);
    // SIGTERM, then waits for jackd to exit. False if it did not within the time.
    bool stop(int timeoutMs = 20000);
    bool isRunning() const { return process_.state() != QProcess::NotRunning; }

    const QString& name() const { return name_; }
    // Why start() or stop() failed, with the end of jackd's log.
    QString lastError() const { return lastError_; }

private:
    QString logTail() const;

    QString name_;
    int periodFrames_;
    QTemporaryDir logFolder_;
    QProcess process_;
    QString lastError_;
};

} // namespace testsupport
