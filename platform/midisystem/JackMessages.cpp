/*
 * Decides line by line whether libjack's text reaches standard error, from a depth kept per thread
 * and one flag for the process.
 */
#include "platform/midisystem/JackMessages.h"

#include <jack/jack.h>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

// A depth, not a flag: nested Quiet objects keep their thread quiet until the outermost ends.
thread_local int quietDepth = 0;
std::atomic<bool> serverGone{false};

void route(const char* line)
{
    if (quietDepth == 0 && !serverGone.load(std::memory_order_relaxed))
        std::fprintf(stderr, "%s\n", line);
}

} // namespace

void JackMessages::install()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        jack_set_error_function(route);
        jack_set_info_function(route);
    });
}

void JackMessages::setServerGone(bool gone)
{
    serverGone = gone;
}

JackMessages::Quiet::Quiet()
{
    install();
    ++quietDepth;
}

JackMessages::Quiet::~Quiet()
{
    --quietDepth;
}
