// Surrogates of the Lorenz x series: the rank step (radix argsort against std::sort by value then
// row, the same order checked), one IAAFT surrogate of 10^6 values (100 iterations at most), and
// 99 IAAFT surrogates of 10^4 values on one thread and on two (the same surrogates checked).
//   mox_bench_surrogates            all three
//   mox_bench_surrogates quick      without the surrogate of 10^6 values
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

#include "../tools/series.h"
#include "measure.h"
#include "engine/argsort.h"
#include "engine/surrogates.h"

namespace {

using bench::cpuSeconds;
using bench::peakMegabytes;
using bench::secondsSince;

// Sorts its own copy, so the caller's times keep their order. It needs at least one time; for the
// odd counts used here it returns the true middle, index 3 of 7 or 1 of 3.
double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::vector<float> lorenz(long n) {
    std::vector<float> x;
    for (double v : series::lorenzX(n, 1)) x.push_back(static_cast<float>(v));
    return x;
}

// Medians of 7 argsorts of 10^6 values each way; false when the orders differ.
bool timeArgsort(const std::vector<float>& x) {
    const std::size_t n = x.size();
    std::vector<std::uint32_t> radix(n), reference(n);
    engine::ArgsortBuffers buffers;
    std::vector<double> radixTimes, sortTimes;
    for (int run = 0; run < 7; ++run) {
        auto start = std::chrono::steady_clock::now();
        engine::argsort(x.data(), n, radix.data(), buffers);
        radixTimes.push_back(secondsSince(start));
        start = std::chrono::steady_clock::now();
        // The reset to 0, 1, 2, ... belongs to the timed part because std::sort needs it in each
        // run: without it, the runs after the first would sort an array already in order.
        std::iota(reference.begin(), reference.end(), 0u);
        // Breaking ties by row leaves a single valid order, so the result can be compared element
        // by element with the radix one although std::sort is not stable.
        std::sort(reference.begin(), reference.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return x[a] < x[b] || (x[a] == x[b] && a < b); });
        sortTimes.push_back(secondsSince(start));
    }
    // A ratio above 1 means that the radix sort is faster: 80 ms against 10 ms prints 8.00. The
    // order check compares the arrays left by the last run.
    const double r = median(radixTimes), s = median(sortTimes);
    std::printf("argsort of %zu values: radix %.1f ms, std::sort %.1f ms (median of 7), ratio %.2f, %s\n", n, r * 1e3,
                s * 1e3, s / r, radix == reference ? "same order" : "ORDERS DIFFER");
    return radix == reference;
}

void timeLarge(const std::vector<float>& x) {
    const engine::Rows rows{x.data(), 0, x.size()};
    const double cpu = cpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const std::vector<float> s = engine::surrogate(rows, 1, engine::NullModel::iaaft, 1, 1, 100);
    // Taken before the report, so the cost of the spectral error stays out of the wall time.
    const double seconds = secondsSince(start);
    std::printf("iaaft of %zu values, at most 100 iterations, one thread: %.2f s, %.2f s of CPU (spectral error %.2e)\n",
                x.size(), seconds, cpuSeconds() - cpu, engine::spectralError(rows, 1, s));
}

// Surrogates 1 .. count, surrogate k on thread k mod threads.
std::vector<std::vector<float>> many(const std::vector<float>& x, int count, int threads) {
    const engine::Rows rows{x.data(), 0, x.size()};
    // Sized before the threads start, so the outer vector never reallocates and each thread
    // assigns to elements of its own without a lock.
    std::vector<std::vector<float>> made(static_cast<std::size_t>(count));
    std::vector<std::thread> pool;
    // Each thread copies t, because the loop changes it while the threads run; the rest is
    // captured by reference.
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // With two threads, t = 0 makes surrogates 1, 3, ..., 99 and t = 1 makes 2, 4, ...,
            // 98. The number k goes into the call, so a surrogate is asked for in the same way
            // whichever thread makes it.
            for (int k = 1 + t; k <= count; k += threads)
                made[static_cast<std::size_t>(k - 1)] = engine::surrogate(rows, 1, engine::NullModel::iaaft, 1, static_cast<std::uint64_t>(k), 100);
        });
    // The threads refer to rows and made, which are locals, so they must end before the return.
    for (std::thread& thread : pool) thread.join();
    return made;
}

bool timeMany(const std::vector<float>& x) {
    std::vector<double> one, two, twoCpu;
    std::vector<std::vector<float>> byOne, byTwo;
    for (int run = 0; run < 3; ++run) {
        auto start = std::chrono::steady_clock::now();
        byOne = many(x, 99, 1);
        one.push_back(secondsSince(start));
        // Read after the one-thread pass, so the CPU figure covers the two-thread pass alone.
        const double cpu = cpuSeconds();
        start = std::chrono::steady_clock::now();
        byTwo = many(x, 99, 2);
        two.push_back(secondsSince(start));
        twoCpu.push_back(cpuSeconds() - cpu);
    }
    std::printf("99 iaaft surrogates of %zu values: 1 thread %.3f s, 2 threads %.3f s (%.3f s of CPU) (medians of 3), "
                "ratio %.2f, %s\n",
                x.size(), median(one), median(two), median(twoCpu), median(one) / median(two),
                byOne == byTwo ? "same surrogates" : "SURROGATES DIFFER");
    return byOne == byTwo;
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "quick") == 0;
    const std::vector<float> large = lorenz(1000000);
    bool same = timeArgsort(large);
    if (!quick) timeLarge(large);
    // The call stands to the left of && so that it runs even when the argsort check has already
    // failed.
    same = timeMany(lorenz(10000)) && same;
    return same ? 0 : 1;
}
