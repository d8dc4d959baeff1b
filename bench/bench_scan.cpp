// Times the fast scan on one thread against the all-pairs scan, and on every CPU against one
// thread, on generated series; checks that all give the same plot, and reports recurrence
// points per second and peak memory.
//
//   mox_bench [--plain-max N] [--max N]
//
// Each case runs in a child process of its own, so that its peak resident memory is its own.
// The all-pairs scan runs only up to --plain-max vectors (default 20000): it grows as N^2.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tools/series.h"
#include "common/threads.h"
#include "engine/analyse.h"
#include "engine/params.h"

namespace {

struct Case {
    const char* system;
    long n;
    int t;
    float e;
    int store;  // keep the point list (distance plots)
};

// The values as the program reads them back from the generator's text.
std::vector<float> asRead(const std::vector<double>& values, bool lorenz) {
    std::vector<float> out;
    out.reserve(values.size());
    char text[64];
    for (double v : values) {
        std::snprintf(text, sizeof text, lorenz ? "%.5f" : "%.6f", v);
        out.push_back(std::strtof(text, nullptr));
    }
    return out;
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

bool sameResult(const engine::Result& a, const engine::Result& b) {
    return a.histL == b.histL && a.histV == b.histV && a.histW == b.histW && a.histT1 == b.histT1 &&
           a.histT2 == b.histT2 && a.cumhistL == b.cumhistL && a.cumhistV == b.cumhistV &&
           a.nRecurrences == b.nRecurrences && a.points == b.points && a.summary.rr == b.summary.rr &&
           a.summary.l_max == b.summary.l_max && a.summary.v_max == b.summary.v_max &&
           a.summary.w_max == b.summary.w_max && a.summary.w_prob == b.summary.w_prob;
}

void runCase(const Case& c, long plainMax) {
    const bool lorenz = std::strcmp(c.system, "lorenz") == 0;
    const long rows = c.n + 2L * c.t;  // m = 3: nVectors = rows - 2t
    const std::vector<float> data = asRead(lorenz ? series::lorenzX(rows, 1) : series::noise(rows, 1), lorenz);
    const engine::Rows all{data.data(), 0, data.size()};
    engine::Params params;
    params.m = 3;
    params.t = c.t;
    params.e = c.e;
    params.distancePlot = c.e < 0.0f;
    params.keepPoints = c.store != 0;
    engine::Sink silent;

    const auto start = std::chrono::steady_clock::now();
    const engine::Result fast = engine::analyse(all, all, params, silent);
    const double fastSeconds = seconds(start);
    const long fastPeak = peakMegabytes();

    params.threads = availableCpus();
    const auto threadsStart = std::chrono::steady_clock::now();
    const engine::Result threaded = engine::analyse(all, all, params, silent);
    const double threadsSeconds = seconds(threadsStart);
    params.threads = 1;
    char threadsText[96];
    std::snprintf(threadsText, sizeof threadsText, "%9.3f %7.2f%s", threadsSeconds, fastSeconds / threadsSeconds,
                  sameResult(fast, threaded) ? "" : "  THREADS DIFFER");

    std::string plainText = "        -       -";
    if (c.n <= plainMax) {
        params.method = engine::ScanMethod::allPairs;
        const auto plainStart = std::chrono::steady_clock::now();
        const engine::Result plain = engine::analyse(all, all, params, silent);
        const double plainSeconds = seconds(plainStart);
        char text[96];
        std::snprintf(text, sizeof text, "%9.3f %7.1f%s", plainSeconds, plainSeconds / fastSeconds,
                      sameResult(fast, plain) ? "" : "  RESULTS DIFFER");
        plainText = text;
    }
    std::printf("%-7s %8ld %7.3f %8.4f %9.3f %s %s %12.3g %7ld\n", c.system, c.n, static_cast<double>(c.e),
                static_cast<double>(fast.summary.rr), fastSeconds, plainText.c_str(), threadsText,
                static_cast<double>(fast.nRecurrences) / fastSeconds, fastPeak);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    long plainMax = 20000, maxN = 200000;
    for (int a = 1; a + 1 < argc; a += 2) {
        if (std::strcmp(argv[a], "--plain-max") == 0) plainMax = std::atol(argv[a + 1]);
        if (std::strcmp(argv[a], "--max") == 0) maxN = std::atol(argv[a + 1]);
    }
    std::vector<Case> cases;
    const float lorenzE[] = {0.9f, 2.4f, 6.3f};  // RR near 1 %, 5 %, 20 %
    const float noiseE[] = {0.142f, 0.254f, 0.437f};
    for (long n : {5000L, 20000L, 50000L, 100000L, 200000L}) {
        if (n > maxN) continue;
        for (float e : lorenzE)
            if (n <= 100000 || e == lorenzE[0]) cases.push_back({"lorenz", n, 5, e, 0});
        for (float e : noiseE)
            if (n <= 100000 || e == noiseE[0]) cases.push_back({"noise", n, 1, e, 0});
    }
    cases.push_back({"lorenz", 5000, 5, -1.0f, 1});  // distance plot with its point list

    std::printf("# m = 3, Euclidean norm, w = 1; seconds of the scan alone, wall clock; fast_s on one\n"
                "# thread, ratio = plain_s / fast_s, speedup = fast_s / threads_s on %d threads\n", availableCpus());
    std::printf("%-7s %8s %7s %8s %9s %9s %7s %9s %7s %12s %7s\n", "system", "N", "e", "RR", "fast_s", "plain_s",
                "ratio", "threads_s", "speedup", "points/s", "peak_MB");
    std::fflush(stdout);
    for (const Case& c : cases) {
        const pid_t child = fork();
        if (child == 0) {
            runCase(c, plainMax);
            std::_Exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    return 0;
}
