#include "driver/threads.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

namespace {

// The CPU quota of the control group as a whole number of CPUs (rounded up), or 0 when none
// is set.  Reads cgroup v2 (cpu.max: "quota period" or "max period") and then v1.
int quotaCpus() {
    long long quota = -1, period = 0;
    if (std::ifstream v2("/sys/fs/cgroup/cpu.max"); v2) {
        std::string text;
        v2 >> text >> period;
        if (text != "max") quota = std::atoll(text.c_str());
    } else if (std::ifstream v1("/sys/fs/cgroup/cpu/cpu.cfs_quota_us"); v1) {
        v1 >> quota;
        std::ifstream("/sys/fs/cgroup/cpu/cpu.cfs_period_us") >> period;
    }
    if (quota <= 0 || period <= 0) return 0;
    return static_cast<int>(std::max(1LL, (quota + period - 1) / period));
}

}  // namespace

int availableCpus() {
    int cpus = 1;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = std::max(1, CPU_COUNT(&set));
    if (const int quota = quotaCpus(); quota > 0) cpus = std::min(cpus, quota);
    return cpus;
}

int scanThreads(std::string& warning) {
    warning.clear();
    const char* text = std::getenv("MOX_THREADS");
    if (text == nullptr) return availableCpus();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end != text && *end == '\0' && errno == 0 && value >= 1 && value <= 1024) return static_cast<int>(value);
    const int cpus = availableCpus();
    warning = "MOX_THREADS=" + std::string(text) + " is not a whole number from 1 to 1024: " +
              std::to_string(cpus) + " thread" + (cpus > 1 ? "s" : "") + " used";
    return cpus;
}
