/*
 * Bounds the memory and processor time of one piece of work. Allocator hooks keep a running count
 * of live bytes; the constructor sets a limit above it, an allocation past that aborts the
 * process, and the destructor lifts the limit. Count and limit are shared by all threads, so
 * budgets must not nest: the inner one's end would lift the outer one's limit.
 */
#include "fuzz/DecodingBudget.h"

#include "fuzz/FuzzSupport.h"

#include <ctime>

#if defined(VELMARA_FUZZING)
#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <unistd.h>

namespace {

constexpr int64_t kNoLimit = std::numeric_limits<int64_t>::max();

// Counted from the hooks' installation, so freeing older blocks can take it below zero.
std::atomic<int64_t> liveBytes { 0 };
// The live bytes beyond which the running work is over its budget.
std::atomic<int64_t> limitBytes { kNoLimit };
std::atomic<const char*> limitedWork { nullptr };

void tell(const char* text)
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
}

// Runs inside malloc: reports without allocating.
void noteAllocation(const volatile void*, size_t size)
{
    const int64_t live = liveBytes.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
    if (live <= limitBytes.load(std::memory_order_relaxed))
        return;
    // Lifted first, so that an allocation during the report cannot re-enter it.
    limitBytes.store(kNoLimit);
    tell("\n==== fuzz finding: over the memory budget\n");
    tell(limitedWork.load());
    tell(" took more than 64 MB at once\n");
    std::abort();
}

void noteRelease(const volatile void* pointer)
{
    liveBytes.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(const_cast<const void*>(pointer))));
}

void installAllocationHooks()
{
    // Static, since hooks installed twice would count each allocation twice.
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
    limitedWork.store(work_);
    // Set after the name, which the hook reads. With 10 MB live the limit is 74 MB, and exactly 74
    // still passes.
    limitBytes.store(liveBytes.load() + kMaximumBytes);
    startNanoseconds_ = threadNanoseconds();
#endif
}

DecodingBudget::~DecodingBudget()
{
#if defined(VELMARA_FUZZING)
    limitBytes.store(kNoLimit);
#endif
}

void DecodingBudget::checkTime() const
{
#if defined(VELMARA_FUZZING)
    // Each thread has its own clock, so call this on the constructing thread.
    const int64_t nanoseconds = threadNanoseconds() - startNanoseconds_;
    fuzzing::require(nanoseconds <= kMaximumNanoseconds, "over the time budget",
        [&] { return QStringLiteral("%1 took %2 ms").arg(QLatin1String(work_)).arg(nanoseconds / 1e6); });
#endif
}
