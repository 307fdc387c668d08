#pragma once
// The time and memory one input may take: more than 100 ms of this thread's processor time, or more than
// 64 MB allocated at once beyond what was live when the work began, is a finding. Both are measured only
// in the fuzzing build: the memory through the sanitizer allocator's hooks, which stop the run at the
// allocation that goes over (so that a decoding that would take gigabytes is caught at once), the time when
// the work is done. The replay of kept inputs in the ordinary build asserts no speed.
#include <cstdint>

class DecodingBudget {
public:
    static constexpr int64_t kMaximumNanoseconds = 100'000'000;
    static constexpr int64_t kMaximumBytes = 64ll * 1024 * 1024;

    explicit DecodingBudget(const char* work);
    ~DecodingBudget();
    DecodingBudget(const DecodingBudget&) = delete;
    DecodingBudget& operator=(const DecodingBudget&) = delete;

    // A finding when the work since construction took longer than the bound.
    void checkTime() const;

private:
    const char* work_;
    int64_t startNanoseconds_ = 0;
};

// Runs `work` within a budget of its own.
template <typename Work>
void withinBudget(const char* name, Work&& work)
{
    DecodingBudget budget(name);
    work();
    budget.checkTime();
}

// Runs `work` within the memory bound only, for work whose time grows with what it is asked to do (a
// save after every dropped package), not with how its input is formed.
template <typename Work>
void withinMemoryBudget(const char* name, Work&& work)
{
    DecodingBudget budget(name);
    work();
}
