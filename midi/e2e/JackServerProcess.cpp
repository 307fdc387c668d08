/*
 * Runs a jackd child process no longer than the object lives. start() launches it, then polls with
 * a short-lived client, because a running process may not accept clients yet. stop() asks it to
 * end and kills it if it has not finished after 10 seconds; with no process running it does
 * nothing, so the destructor can call it in either state.
 */
#include "JackServerProcess.h"

#include "tests/support/EventLoop.h"

#include <QStandardPaths>

#include <jack/jack.h>

JackServerProcess::JackServerProcess(QString name)
    : name_(std::move(name))
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
}

JackServerProcess::~JackServerProcess()
{
    stop();
}

bool JackServerProcess::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("jackd")).isEmpty();
}

bool JackServerProcess::reachable(const QString& name)
{
    jack_status_t status;
    // Without JackNoStartServer the probe could launch a server itself and so bring about the very
    // answer it is asking for.
    jack_client_t* client = jack_client_open("velmara-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                             &status, name.toUtf8().constData());
    if (!client)
        return false;
    jack_client_close(client);
    return true;
}

bool JackServerProcess::start()
{
    process_.start(QStringLiteral("jackd"), {"--no-realtime", "-n", name_, "-d", "dummy", "-r", "48000", "-p", "256"});
    if (!process_.waitForStarted(10000))
        return false;
    return testsupport::runEventLoopUntil(
        [&] { return process_.state() == QProcess::Running && reachable(name_); }, 10000);
}

void JackServerProcess::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}
