/*
 * Runs jackd as a child process and counts it as started only once a probe client has opened on
 * it. While start() waits, it keeps the Qt event loop turning, so other work of the calling thread
 * may run in the meantime. The output of jackd goes to a log file, from which start() both
 * recognises a lack of free server slots and builds its error text. A failed start and the
 * destructor both end the process through stop().
 */
#include "JackServer.h"

#include "EventLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>

#include "platform/midisystem/JackMessages.h"

#include <jack/jack.h>

#include <signal.h>
#include <sys/prctl.h>

#include <algorithm>
#include <atomic>

namespace testsupport {

namespace {

// Keeps names apart within one process: the first server labelled "loss" in process 4242 is
// velmara-loss-4242-1.
std::atomic<int> serversMade{0};
constexpr int slotDeadlineMs = 60000;

} // namespace

JackServer::JackServer(const QString& label, int periodFrames)
    : name_(QStringLiteral("velmara-%1-%2-%3").arg(label).arg(QCoreApplication::applicationPid()).arg(++serversMade))
    , periodFrames_(periodFrames)
{
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // The file is truncated at each start, so logTail() shows the latest attempt only and a retry
    // is not misled by an older message.
    process_.setStandardOutputFile(logFolder_.filePath(QStringLiteral("jackd.log")));
    // A test process that is killed (a time-out) takes its server with it, with SIGTERM.
    process_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

JackServer::~JackServer()
{
    stop();
}

bool JackServer::installed()
{
    return !QStandardPaths::findExecutable(QStringLiteral("jackd")).isEmpty();
}

QString JackServer::sharedServerName()
{
    return qEnvironmentVariable("VELMARA_TEST_JACK_SERVER");
}

bool JackServer::reachable(const QString& name)
{
    const JackMessages::Quiet quiet;
    jack_status_t status;
    // JackNoStartServer keeps the library from launching a server itself, which would make the
    // probe succeed by its own doing. JackServerName makes it read the name passed last.
    jack_client_t* client = jack_client_open("velmara-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                             &status, name.toUtf8().constData());
    if (!client)
        return false;
    jack_client_close(client);
    return true;
}

// jackd serves at most 8 servers on a machine, shared by everyone's tests: one that finds them all
// taken waits for a free one, as for a lock, until the time is up.
bool JackServer::start(int timeoutMs)
{
    lastError_.clear();
    if (isRunning())
        return true;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        process_.start(QStringLiteral("jackd"),
            {"--no-realtime", "-n", name_, "-d", "dummy", "-r", "48000", "-p", QString::number(periodFrames_)});
        if (!process_.waitForStarted(timeoutMs)) {
            lastError_ = QStringLiteral("jackd did not start: ") + process_.errorString();
            return false;
        }
        // Each attempt gets timeoutMs, cut to what remains of the total. With the default 10000
        // the total is 70000, so an attempt begun at 65000 waits 5000 at most.
        const int left = std::max<int>(0, slotDeadlineMs + timeoutMs - int(clock.elapsed()));
        // The wait also ends when jackd exits, so a true result alone does not mean that the
        // server is up.
        const bool up = runEventLoopUntil([&] { return !isRunning() || reachable(name_); }, std::min(left, timeoutMs));
        if (up && isRunning())
            return true;
        const QString log = logTail();
        if (!isRunning() && log.contains(QStringLiteral("Too many servers already active")) && clock.elapsed() < slotDeadlineMs) {
            runEventLoopFor(500);
            continue;
        }
        // The text depends on whether jackd still runs, so it is built before stop() ends the
        // process.
        lastError_ = (isRunning() ? QStringLiteral("no client could open on %1 in time") : QStringLiteral("jackd %1 exited"))
                         .arg(name_)
            + QStringLiteral("; its log ends:\n") + log;
        stop();
        return false;
    }
}

bool JackServer::stop(int timeoutMs)
{
    if (!isRunning())
        return true;
    process_.terminate();
    if (process_.waitForFinished(timeoutMs))
        return true;
    lastError_ = QStringLiteral("jackd %1 did not end on SIGTERM; left running").arg(name_);
    return false;
}

QString JackServer::logTail() const
{
    QFile log(logFolder_.filePath(QStringLiteral("jackd.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // Keeps the last 2000 bytes, where jackd's reason for exiting is to be expected.
    return QString::fromLocal8Bit(log.readAll().right(2000));
}

} // namespace testsupport
