/*
 * Checks standardising, the search for a threshold that gives a wanted recurrence rate, sliding
 * windows and the counts per diagonal. Series of noise or hand-picked values are wrapped as Rows,
 * run through the engine with a Sink, and compared with figures worked out by hand or by a second
 * route: a fresh analysis at the threshold found, a window cut out and run as its own series, or a
 * plot drawn cell by cell. Most comparisons are exact, down to the bits of a float, so a change in
 * rounding or in the order of summation can fail a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/analyse.h"
#include "engine/job.h"
#include "engine/standardise.h"
#include "engine/threshold.h"
#include "engine/variant.h"
#include "engine/windows.h"
#include "support/reference.h"

namespace {

using engine::Mode;
using engine::Norm;
using engine::Params;
using engine::Rows;
using reference::noise;

// Views the whole vector as rows of interleaved columns; 480 values in 2 columns give rows 0 to
// 240, the end excluded. The view points into v, so v must outlive it and must not be resized
// meanwhile.
Rows all(const std::vector<float>& v, int columns) { return Rows{v.data(), 0, v.size() / static_cast<std::size_t>(columns)}; }

// Stricter than == in that 0 and -0 differ, looser in that any NaN matches any other NaN, whatever
// its payload.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b); }

// Takes the parameters by value, so setting e here leaves the caller's copy alone.
float rateAt(const Rows& x, const Rows& y, Params p, float e) {
    engine::Sink quiet;
    p.e = e;
    return engine::analyse(x, y, p, quiet).summary.rr;
}

TEST(Standardised, ColumnsByTheirOwnMeanAndPopulationDeviation) {
    // Column 0: 1 2 3 4, mean 2.5, deviation sqrt(1.25); column 1 constant; rows 1 .. 4 of 5.
    const std::vector<float> v{9, 9, 1, 7, 2, 7, 3, 7, 4, 7};
    // Begin and end are row numbers with the end excluded, so row 0 with its two nines must not
    // enter the mean.
    const std::vector<float> z = engine::standardised(v.data(), 1, 5, 2);
    const double sd = std::sqrt(1.25);
    // The result starts at the first row asked for and keeps the columns interleaved. The constant
    // column has deviation 0 and must give plain 0, not the NaN of 0 / 0.
    const std::vector<float> expected{static_cast<float>(-1.5 / sd), 0, static_cast<float>(-0.5 / sd), 0,
                                      static_cast<float>(0.5 / sd), 0, static_cast<float>(1.5 / sd), 0};
    ASSERT_EQ(z.size(), expected.size());
    for (std::size_t k = 0; k < z.size(); ++k) EXPECT_TRUE(sameBits(z[k], expected[k])) << k;
}

TEST(Standardised, MeanFormedInDoubleNotFloat) {
    // 1e8 and 1e8 + 8 ... : a float running sum would lose the small parts.
    const std::vector<float> v{1e8f, 1e8f + 8, 1e8f + 16, 1e8f + 24};
    // Floats near 1e8 lie 8 apart, so the mean 1e8 + 12 is not a float itself. The deviations from
    // it are -12, -4, 4 and 12, their mean square (144 + 16 + 16 + 144) / 4 = 80.
    const std::vector<float> z = engine::standardised(v.data(), 0, 4, 1);
    const double sd = std::sqrt(80.0);
    EXPECT_EQ(z[0], static_cast<float>(-12 / sd));
    EXPECT_EQ(z[3], static_cast<float>(12 / sd));
}

// One search: the plot to build and the share of its N x N cells that must recur, where 1 means
// the full plot.
struct RateCase {
    const char* name;
    Mode mode;
    Norm norm;
    int m, t, w, columns;
    double rate;
};

TEST(ThresholdForRate, SmallestFloatWhoseRateReachesTheTarget) {
    // In "one cell" N is 300, so a single recurrent cell is already 1 / 90000, far above 1e-9, and
    // the search must stop just past the smallest distance. Its Theiler window of 1 matters: it
    // leaves out the main diagonal, whose zero distances would recur at any positive threshold.
    // "every cell" needs window 0, since a cell left out could never be counted towards the rate
    // 1.
    const RateCase cases[] = {
        {"euclidean 5 %", Mode::MOX, Norm::EUCLIDEAN, 3, 2, 1, 1, 0.05},
        {"maximum 30 %, Theiler 3", Mode::MOX, Norm::MAX, 2, 1, 3, 1, 0.3},
        {"minimum, two columns", Mode::MOX, Norm::MIN, 2, 3, 1, 2, 0.1},
        {"cross", Mode::CMOX, Norm::EUCLIDEAN, 2, 1, 0, 1, 0.02},
        {"joint", Mode::JMOX, Norm::MAX, 1, 1, 1, 1, 0.08},
        {"one cell", Mode::MOX, Norm::EUCLIDEAN, 1, 1, 1, 1, 1e-9},
        {"every cell", Mode::CMOX, Norm::EUCLIDEAN, 1, 1, 0, 1, 1.0},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> xs = noise(300 * static_cast<std::size_t>(c.columns), 1);
        const std::vector<float> ys = noise(300 * static_cast<std::size_t>(c.columns), 2);
        Params p;
        p.mode = c.mode;
        p.norm = c.norm;
        p.m = c.m;
        p.t = c.t;
        p.w = c.w;
        p.columns = c.columns;
        const Rows x = all(xs, c.columns), y = all(ys, c.columns);
        engine::Sink quiet;
        const engine::RateThreshold found = engine::thresholdForRate(x, y, p, c.rate, quiet);
        ASSERT_TRUE(found.reached);
        // The rate never falls as e grows, so reaching the target here and missing it one float
        // lower proves that no smaller float would do.
        EXPECT_GE(rateAt(x, y, p, found.e), c.rate);
        // The rate reported by the search must be the one a full analysis at that threshold gives,
        // not an estimate.
        EXPECT_TRUE(sameBits(rateAt(x, y, p, found.e), found.rate));
        EXPECT_LT(rateAt(x, y, p, std::nextafter(found.e, 0.0f)), c.rate);
    }
}

TEST(ThresholdForRate, UnreachableRateGivesTheLargest) {
    // 10 vectors, Theiler window 3: 100 - 10 - 2 * (9 + 8) = 56 cells outside it.
    const std::vector<float> xs = noise(10, 3);
    Params p;
    p.w = 3;
    engine::Sink quiet;
    const engine::RateThreshold capped = engine::thresholdForRate(all(xs, 1), all(xs, 1), p, 0.6, quiet);
    // The rate is taken over all 100 cells, including those inside the Theiler window, so 0.56 is
    // the most it can be and 0.6 is out of reach.
    EXPECT_FALSE(capped.reached);
    EXPECT_EQ(capped.rate, static_cast<float>(56.0 / 100.0));

    // A NaN value leaves every cell of its vector without a distance.
    std::vector<float> withNaN = noise(10, 4);
    withNaN[4] = std::numeric_limits<float>::quiet_NaN();
    // With no Theiler window the NaN alone limits the rate: row 4 and column 4 drop out, leaving 9
    // * 9 = 81 cells.
    p.w = 0;
    const engine::RateThreshold nan = engine::thresholdForRate(all(withNaN, 1), all(withNaN, 1), p, 0.9, quiet);
    EXPECT_FALSE(nan.reached);
    EXPECT_EQ(nan.rate, static_cast<float>(81.0 / 100.0));
}

TEST(Windows, StartsWhileTheWindowFits) {
    // The end is excluded and a window may touch it: in the first case 6 + 4 = 10 fits, while 9 +
    // 4 = 13 does not. A window longer than the range gives no starts, and a step longer than the
    // window leaves gaps.
    struct Case { std::size_t begin, end, window, step; std::vector<std::size_t> starts; };
    const Case cases[] = {
        {0, 10, 4, 3, {0, 3, 6}},
        {0, 10, 5, 5, {0, 5}},
        {0, 10, 10, 1, {0}},
        {0, 10, 11, 1, {}},
        {2, 9, 3, 2, {2, 4, 6}},
        {0, 5, 1, 7, {0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::windowStarts(c.begin, c.end, c.window, c.step), c.starts) << c.window << " " << c.step;
}

// Counts the progress calls a windowed run makes.
class Recorder : public engine::Sink {
public:
    // Keeps the calls as text, so a test checks their order as well as their number. Returning
    // false asks the run to stop, here once done reaches stopAt; a negative stopAt never stops it.
    bool progress(long done, long total) override {
        calls += std::to_string(done) + "/" + std::to_string(total) + " ";
        return stopAt < 0 || done < stopAt;
    }
    void finished() override { calls += "end"; }
    std::string calls;
    long stopAt = -1;
};

TEST(Windows, EachWindowAsItsOwnAnalysisOnAnyNumberOfThreads) {
    const std::vector<float> xs = noise(400, 5), ys = noise(400, 6);
    for (const Mode mode : {Mode::MOX, Mode::CMOX, Mode::JMOX}) {
        for (const bool zscore : {false, true}) {
            for (const double rate : {0.0, 0.05}) {
                SCOPED_TRACE(std::to_string(static_cast<int>(mode)) + (zscore ? " zscore" : "") + " rate " +
                             std::to_string(rate));
                engine::Job job;
                // A reference into the job, so the thread count set in the loop below reaches the
                // run.
                Params& p = job.params;
                p.mode = mode;
                p.m = 2;
                p.t = 3;
                p.e = 0.2f;
                job.window = 120;
                job.step = 70;
                job.rate = rate;
                job.zscore = zscore;
                std::vector<engine::Window> one;
                // The run on one thread must come first, as its windows are the standard for the
                // run on three.
                for (const int threads : {1, 3}) {
                    p.threads = threads;
                    Recorder progress;
                    std::vector<std::vector<engine::Count>> handed(5);  // each window's diagonal lines, as handed on
                    // The callback files each result under its window number, so the order in
                    // which threads finish does not matter; at() throws on a number beyond the
                    // five.
                    const std::vector<engine::Window> got = engine::analyseWindowsWith(
                        all(xs, 1), all(ys, 1), job, progress,
                        [&](std::size_t k, const engine::Result& r) { handed.at(k) = r.histL; });
                    // The calls count up in order even on three threads.
                    EXPECT_EQ(progress.calls, "0/5 1/5 2/5 3/5 4/5 5/5 end");
                    ASSERT_EQ(got.size(), 5u);  // starts 0 70 140 210 280
                    if (threads == 1) one = got;
                    for (std::size_t k = 0; k < got.size(); ++k) {
                        const std::size_t s = 70 * k;
                        EXPECT_EQ(got[k].begin, s);
                        EXPECT_EQ(got[k].end, s + 120);
                        // The same window cut out into series of its own.
                        std::vector<float> cx(xs.begin() + static_cast<long>(s), xs.begin() + static_cast<long>(s + 120));
                        std::vector<float> cy(ys.begin() + static_cast<long>(s), ys.begin() + static_cast<long>(s + 120));
                        engine::Sink quiet;
                        // A copy without windows, run on the cut series. With zscore or a rate
                        // set, a match shows that the mean, the deviation and the threshold come
                        // from the window's own rows and not from the full series.
                        engine::Job whole = job;
                        whole.window = 0;
                        whole.step = 0;
                        whole.params.threads = 1;
                        const engine::Outcome cut = engine::runJob(whole, all(cx, 1), all(cy, 1), {quiet, quiet, quiet});
                        const engine::Measures measures = engine::measuresOf(cut.result, 2, 2);
                        EXPECT_TRUE(sameBits(got[k].e, cut.whole.e));
                        // Comparing bytes lets a measure that is NaN match itself, which == would
                        // not.
                        EXPECT_EQ(std::memcmp(&got[k].measures, &measures, sizeof measures), 0) << k;
                        EXPECT_EQ(std::memcmp(&got[k].measures, &one[k].measures, sizeof measures), 0) << k;
                        EXPECT_EQ(handed[k], cut.result.histL) << k;
                    }
                }
            }
        }
    }
}

TEST(Windows, SinkStopsTheRunOnAnyNumberOfThreads) {
    const std::vector<float> xs = noise(400, 7);
    for (const int threads : {1, 2}) {
        engine::Job job;
        job.params.threads = threads;
        job.window = 50;
        job.step = 50;
        Recorder progress;
        // 400 values make eight windows of 50; the call that reports three done returns false.
        progress.stopAt = 3;
        const std::vector<engine::Window> got = engine::analyseWindows(all(xs, 1), Rows{}, job, progress);
        // One thread stops right after window 2; more may finish the windows they hold.
        if (threads == 1) {
            EXPECT_EQ(got.size(), 3u);
        } else {
            EXPECT_GE(got.size(), 3u) << "the windows done in order before the stop";
        }
        // Whatever the thread count, the windows returned are an unbroken run from the first, with
        // no gaps.
        for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k].begin, 50 * k);
        // After the stop no further progress is reported, but finished() is still called.
        EXPECT_EQ(progress.calls, "0/8 1/8 2/8 3/8 end");
    }
}

// x = 1 2 3 against y = 2 3 9, m = 1, e = 0.5: cells (column i, row j) recur where x_i = y_j,
// at (1, 0) and (2, 1), both on lag j - i = -1, which has 2 cells: RR_-1 = 1, every other lag 0.
TEST(Profile, CrossPlotLagsByHand) {
    const std::vector<float> xs{1, 2, 3}, ys{2, 3, 9};
    Params p;
    p.mode = Mode::CMOX;
    p.e = 0.5f;
    p.w = 0;
    p.profile = true;
    for (const engine::ScanMethod method : {engine::ScanMethod::allPairs, engine::ScanMethod::automatic}) {
        p.method = method;
        engine::Sink quiet;
        const engine::Result r = engine::analyse(all(xs, 1), all(ys, 1), p, quiet);
        // Lag j - i sits at index j - i + N - 1, so with N = 3 lag -1 is index 1. The entries are
        // counts of cells, not rates: 2 here, where the rate is 1.
        EXPECT_EQ(r.lagCounts, (std::vector<engine::Count>{0, 2, 0, 0, 0}));  // lags -2 .. 2
    }
}

// Every method counts each diagonal as the full plot, drawn cell by cell from the reference
// distances, shows it.
TEST(Profile, EveryMethodAgreesWithTheDrawnPlot) {
    using CellDistance = variant::CellDistance;
    const std::vector<float> xs = noise(240, 8), ys = noise(240, 9);
    for (const Mode mode : {Mode::MOX, Mode::CMOX, Mode::JMOX})
        for (const Norm norm : {Norm::EUCLIDEAN, Norm::MAX, Norm::MIN})
            for (const int w : {0, 1, 3}) {
                SCOPED_TRACE("mode " + std::to_string(static_cast<int>(mode)) + " norm " +
                             std::to_string(static_cast<int>(norm)) + " w " + std::to_string(w));
                Params p;
                p.mode = mode;
                p.norm = norm;
                p.m = 2;
                p.t = 2;
                p.columns = 2;
                p.e = 0.35f;
                p.w = w;
                p.profile = true;
                // 240 values in 2 columns are 120 rows, and a vector with m = 2, t = 2 reaches 2
                // rows ahead, so 118 vectors remain.
                const int n = 120 - 2;
                // A MOX plot sets x against itself. The engine is still handed ys below, so the
                // counts match only if it ignores them in this mode.
                const float* y = mode == Mode::MOX ? xs.data() : ys.data();
                std::vector<engine::Count> expected(2 * n - 1, 0);
                for (int i = 0; i < n; ++i)
                    for (int j = 0; j < n; ++j) {
                        // Drops the cells within the Theiler window: none for w = 0, the main
                        // diagonal for w = 1, five diagonals for w = 3.
                        if (std::abs(i - j) < w) continue;
                        auto cell = [&](const float* a, const float* b) {
                            // The cast brings the reference distance to CellDistance before it
                            // meets e, so that a distance close to the threshold falls on the side
                            // that type gives.
                            return static_cast<CellDistance>(
                                reference::distance(a + 2 * i, b + 2 * j, static_cast<int>(norm), 2, 2, 2));
                        };
                        // The comparison is strict, so a distance equal to e does not recur. A
                        // joint cell needs x to recur with x and y with y at the same i and j; the
                        // two series are never compared with each other.
                        bool recurrent;
                        if (mode == Mode::JMOX)
                            recurrent = p.e > cell(xs.data(), xs.data()) && p.e > cell(ys.data(), ys.data());
                        else
                            recurrent = p.e > cell(xs.data(), y);
                        expected[static_cast<std::size_t>(j - i + n - 1)] += recurrent;
                    }
                // The drawn plot is made once per setting, and each method must match it on one
                // thread and on three.
                for (const engine::ScanMethod method : {engine::ScanMethod::allPairs, engine::ScanMethod::portable,
                                                        engine::ScanMethod::wide})
                    for (const int threads : {1, 3}) {
                        p.method = method;
                        p.threads = threads;
                        engine::Sink quiet;
                        const engine::Result r = engine::analyse(all(xs, 2), all(ys, 2), p, quiet);
                        EXPECT_EQ(r.lagCounts, expected) << static_cast<int>(method) << " threads " << threads;
                    }
            }
}

}  // namespace
