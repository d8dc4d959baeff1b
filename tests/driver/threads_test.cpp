/*
 * Checks that availableCpus() stays within the CPUs this process may run on, and that
 * threadCount() follows MOX_THREADS when its value is valid and falls back to availableCpus()
 * otherwise.
 */
#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>
#include <string>

#include "common/threads.h"

namespace {

// Sets MOX_THREADS for one scope and restores what was there.
class ThreadsVariable {
public:
    explicit ThreadsVariable(const char* value) {
        const char* old = std::getenv("MOX_THREADS");
        had_ = old != nullptr;
        // Copied at once, since a later setenv or unsetenv may invalidate the pointer from getenv.
        if (had_) old_ = old;
        if (value)
            setenv("MOX_THREADS", value, 1);
        else
            unsetenv("MOX_THREADS");
    }
    ~ThreadsVariable() {
        if (had_)
            setenv("MOX_THREADS", old_.c_str(), 1);
        else
            unsetenv("MOX_THREADS");
    }

private:
    // Tells a variable that was unset from one set to an empty string, which old_ alone could not.
    bool had_ = false;
    std::string old_;
};

TEST(Threads, AvailableCpusLieInTheAffinityMask) {
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_GE(availableCpus(), 1);
    EXPECT_LE(availableCpus(), CPU_COUNT(&set));
}

TEST(Threads, VariableSetsTheCountWhenItIsAWholeNumberOfAtLeastOne) {
    struct Case { const char* value; int expected; };
    const int cpus = availableCpus();
    // Trailing letters make a value invalid as a whole, so "2x" does not count as 2; 99999999999
    // does not fit an int and falls back too.
    const Case cases[] = {{"1", 1}, {"3", 3}, {"64", 64}, {nullptr, cpus}, {"", cpus}, {"0", cpus},
                          {"-2", cpus}, {"2x", cpus}, {"two", cpus}, {"99999999999", cpus}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        const ThreadsVariable variable(c.value);
        EXPECT_EQ(threadCount(), c.expected);
    }
}

}  // namespace
