#include "fuzz/DecodingBudget.h"

#include "fuzz/FuzzSupport.h"

#include <ctime>

#if defined(VELMARA_FUZZING)
#include <sanitizer/allocator_interface.h>

#include <atomic>

namespace {

std::atomic<int64_t> liveBytes { 0 };
std::atomic<int64_t> peakBytes { 0 };

void noteAllocation(const volatile void*, size_t size)
{
    const int64_t live = liveBytes.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
    int64_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) { }
}

void noteRelease(const volatile void* pointer)
{
    liveBytes.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer))));
}

void installAllocationHooks()
{
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(noteAllocation, noteRelease) != 0;
    if (!installed)
        fuzzing::finding("the allocator took no hooks, memory cannot be bounded");
}

int64_t threadNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace
#endif

DecodingBudget::DecodingBudget(const char* work)
    : work_(work)
{
#if defined(VELMARA_FUZZING)
    installAllocationHooks();
    peakBytes.store(liveBytes.load());
    startLiveBytes_ = liveBytes.load();
    startNanoseconds_ = threadNanoseconds();
#endif
}

void DecodingBudget::check() const
{
#if defined(VELMARA_FUZZING)
    const int64_t nanoseconds = threadNanoseconds() - startNanoseconds_;
    const int64_t bytes = peakBytes.load() - startLiveBytes_;
    fuzzing::require(nanoseconds <= kMaximumNanoseconds, "over the time budget",
        [&] { return QStringLiteral("%1 took %2 ms").arg(QLatin1String(work_)).arg(nanoseconds / 1e6); });
    fuzzing::require(bytes <= kMaximumBytes, "over the memory budget",
        [&] { return QStringLiteral("%1 took %2 MB").arg(QLatin1String(work_)).arg(bytes / 1048576.0); });
#endif
}
