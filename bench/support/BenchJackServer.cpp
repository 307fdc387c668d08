/*
 * Takes over the server the environment names if it is reachable, otherwise starts one and
 * publishes its name. A null private_ means the server belongs to someone else and is left
 * running.
 */
#include "BenchJackServer.h"

#include <cstdio>

BenchJackServer::BenchJackServer(int periodFrames)
    : previous_(qgetenv("JACK_DEFAULT_SERVER"))
    , hadPrevious_(qEnvironmentVariableIsSet("JACK_DEFAULT_SERVER"))
{
    if (!previous_.isEmpty() && testsupport::JackServer::reachable(QString::fromLocal8Bit(previous_))) {
        name_ = QString::fromLocal8Bit(previous_);
        return;
    }
    private_ = std::make_unique<testsupport::JackServer>(QStringLiteral("bench"), periodFrames);
    // A failed start is only printed; the object stays usable and isRunning() tells the caller.
    if (!private_->start())
        std::fprintf(stderr, "%s\n", qPrintable(private_->lastError()));
    name_ = private_->name();
    qputenv("JACK_DEFAULT_SERVER", name_.toLocal8Bit());
}

BenchJackServer::~BenchJackServer()
{
    if (private_)
        private_->stop();
    if (hadPrevious_)
        qputenv("JACK_DEFAULT_SERVER", previous_);
    else
        qunsetenv("JACK_DEFAULT_SERVER");
}

bool BenchJackServer::isRunning() const
{
    return private_ ? private_->isRunning() && testsupport::JackServer::reachable(name_)
                    : testsupport::JackServer::reachable(name_);
}
