// The estimate of the embedding on the Lorenz x series: one neighbour search in dimension 10,
// then the whole estimate on 1 and 2 threads, checking that both give the same curves.
//   mox_bench_estimate            R = 10^5
//   mox_bench_estimate 1000000    R = 10^5, then R = 10^6
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tools/series.h"
#include "measure.h"
#include "engine/estimate.h"
#include "engine/kdtree.h"

namespace {

using bench::cpuSeconds;
using bench::peakMegabytes;
using bench::secondsSince;

// Narrows the generator's doubles to float by a plain cast, so no decimal text comes between the
// generator and the estimate.
std::vector<float> lorenz(long n) {
    std::vector<float> x;
    for (double v : series::lorenzX(n, 1)) x.push_back(static_cast<float>(v));
    return x;
}

// Nearest neighbours of every vector of dimension m at delay t, both norms, on one thread.
void timeOneSearch(const std::vector<float>& x, int m, int t) {
    // Vector i reads up to x[i + (m - 1)t], and the count leaves one further delay free: 100000
    // values with m = 10 and t = 17 give 99830 vectors, the last of which ends at x[99829 + 153] =
    // x[99982].
    const std::size_t vectors = x.size() - static_cast<std::size_t>(m) * static_cast<std::size_t>(t);
    const auto start = std::chrono::steady_clock::now();
    // Vector i lies in one block that starts at points[i * m], so the searches below take a
    // pointer to its first component as their query. Filling this array counts as part of the
    // build time.
    std::vector<float> points(vectors * static_cast<std::size_t>(m));
    for (std::size_t i = 0; i < vectors; ++i)
        for (int k = 0; k < m; ++k) points[i * static_cast<std::size_t>(m) + static_cast<std::size_t>(k)] = x[i + static_cast<std::size_t>(k * t)];
    const kdtree::Tree tree(points, m, 16, 2);
    const double built = secondsSince(start);
    // Counts the hits of both norms together, so it reaches 2 * vectors when each search finds a
    // neighbour. Printing it also keeps the searches from being dropped as unused work.
    long found = 0;
    for (std::size_t i = 0; i < vectors; ++i)
        found += tree.nearestEuclidean(&points[i * static_cast<std::size_t>(m)], static_cast<long>(i), t).j >= 0;
    const double euclidean = secondsSince(start) - built;
    for (std::size_t i = 0; i < vectors; ++i)
        found += tree.nearestMaximum(&points[i * static_cast<std::size_t>(m)], static_cast<long>(i), t).j >= 0;
    // The clock runs on from the first start, so both earlier spans are taken off.
    const double maximum = secondsSince(start) - built - euclidean;
    std::printf("  one search, m = %d, t = %d, %zu vectors: build %.3f s, Euclidean %.3f s, maximum %.3f s (%ld found)\n",
                m, t, vectors, built, euclidean, maximum, found);
}

// The first figure of /proc/loadavg: on a shared machine, what the wall times compete with.
std::string loadAverage() {
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    char text[32] = "?";
    if (f) {
        // A failed read puts the "?" back, so the caller still has a mark to print.
        if (std::fscanf(f, "%31s", text) != 1) text[0] = '?', text[1] = 0;
        std::fclose(f);
    }
    return text;
}

bool sameCurves(const engine::Embedding& a, const engine::Embedding& b) {
    // Compares bits, not numbers: a NaN matches the same NaN, while 0.0 and -0.0 differ, so a
    // curve has to agree to its last bit.
    auto same = [](const std::vector<double>& u, const std::vector<double>& v) {
        return u.size() == v.size() && std::memcmp(u.data(), v.data(), u.size() * sizeof(double)) == 0;
    };
    return a.t == b.t && a.m == b.m && same(a.ami, b.ami) && same(a.fnn, b.fnn) && same(a.e1, b.e1) && same(a.e2, b.e2);
}

void run(long n) {
    std::printf("Lorenz x, R = %ld, K = 100, M = 10 (load average %s)\n", n, loadAverage().c_str());
    const std::vector<float> x = lorenz(n);
    const engine::Rows rows{x.data(), 0, x.size()};
    timeOneSearch(x, 10, 17);
    engine::EmbeddingSearch search;
    search.maxDelay = 100;
    search.maxDim = 10;
    engine::Embedding first;
    // One thread comes first because its result is the reference for the run on two.
    for (int threads : {1, 2}) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        const engine::Embedding e = engine::estimateEmbedding(rows, 1, search, threads);
        const double seconds = secondsSince(start);
        const double cpu = cpuSeconds() - cpuStart;
        std::printf("  %d thread%s: %.3f s (CPU %.3f s), t = %d, m = %d, references %zu (step %zu)%s%s\n", threads,
                    threads == 1 ? " " : "s", seconds, cpu, e.t, e.m, e.references, e.referenceStep,
                    e.error.empty() ? "" : ", error: ", e.error.c_str());
        if (threads == 1) {
            first = e;
            std::printf("  FNN:");
            for (double f : e.fnn) std::printf(" %.4f", f);
            std::printf("\n  E1: ");
            for (double f : e.e1) std::printf(" %.4f", f);
            std::printf("\n");
        } else if (!sameCurves(first, e)) {
            // A difference is only printed and the exit status stays 0, so a script has to look
            // for this text.
            std::printf("  DIFFERENT RESULTS ON 1 AND 2 THREADS\n");
        }
    }
    std::printf("  peak memory of the process so far: %ld MB\n", peakMegabytes());
}

}  // namespace

int main(int argc, char** argv) {
    // The peak memory of a process never falls, so the fixed run goes first and its figure is free
    // of the second run's.
    run(100000);
    if (argc > 1) run(std::atol(argv[1]));
    return 0;
}
