#include "common/threads.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A whole number of at least 1 in `text`, nothing else; 0 when there is none.
int positiveNumber(const char* text) {
    if (text == nullptr || *text == '\0') return 0;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || errno != 0 || value < 1 || value > INT_MAX) return 0;
    return static_cast<int>(value);
}

// The CPUs a quota of `quota` microseconds in every `period` allows, rounded up; 0 for none.
int quotaCpus(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return 0;
    return static_cast<int>(std::min<long long>((quota + period - 1) / period, INT_MAX));
}

// The smallest quota of the control group of this process and those above it, in CPUs; 0 for
// none.  Version 2 writes "quota period" (or "max period") into cpu.max; version 1 has
// cpu.cfs_quota_us and cpu.cfs_period_us.
int cgroupCpus() {
    std::ifstream groups("/proc/self/cgroup");
    int limit = 0;
    auto tighten = [&](int cpus) {
        if (cpus > 0 && (limit == 0 || cpus < limit)) limit = cpus;
    };
    for (std::string line; std::getline(groups, line);) {
        const auto first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        for (;;) {
            if (controllers.empty()) {
                std::ifstream max("/sys/fs/cgroup" + path + "/cpu.max");
                std::string quota;
                long long period = 0;
                if (max >> quota >> period && quota != "max") tighten(quotaCpus(std::atoll(quota.c_str()), period));
            } else if ((',' + controllers + ',').find(",cpu,") != std::string::npos) {
                std::ifstream quota("/sys/fs/cgroup/cpu" + path + "/cpu.cfs_quota_us");
                std::ifstream period("/sys/fs/cgroup/cpu" + path + "/cpu.cfs_period_us");
                long long q = 0, p = 0;
                if (quota >> q && period >> p) tighten(quotaCpus(q, p));
            } else {
                break;
            }
            if (path.empty() || path == "/") break;
            const auto slash = path.rfind('/');
            path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
        }
    }
    return limit;
}

}  // namespace

int availableCpus() {
    int cpus = 0;
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
    if (cpus < 1) cpus = 1;
    const int quota = cgroupCpus();
    if (quota > 0) cpus = std::min(cpus, quota);
    return cpus;
}

int threadCount() {
    const int asked = positiveNumber(std::getenv("MOX_THREADS"));
    return asked > 0 ? asked : availableCpus();
}

int scanThreads(std::string& warning) {
    warning.clear();
    const int count = threadCount();
    const char* text = std::getenv("MOX_THREADS");
    if (text != nullptr && *text != '\0' && positiveNumber(text) == 0)
        warning = "MOX_THREADS=" + std::string(text) + " is not a whole number of at least 1: " +
                  std::to_string(count) + " thread" + (count > 1 ? "s" : "") + " used";
    return count;
}
