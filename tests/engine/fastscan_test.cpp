// The fast scan against the all-pairs scan: every histogram, the point list and the summary
// values must be identical, on random series of every kind and at thresholds placed right on
// the distances of the data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/mox.h"
#include "engine/params.h"
#include "engine/scan/columns.h"
#include "support/reference.h"

namespace {

struct ScanCase {
    mox::Series x, y;
    int columns = 1, m = 1, t = 1, w = 1, mode = MOX, norm = EUCLIDEAN, store = 1;
    float e = 1.0f;

    engine::Params params(engine::ScanMethod method, int threads) const {
        return engine::Params{static_cast<engine::Mode>(mode), static_cast<engine::Norm>(norm), m, t, e, false, w,
                              columns, store != 0, false, method, threads};
    }

    std::string describe() const {
        std::ostringstream text;
        text << "mode " << mode << " norm " << norm << " columns " << columns << " m " << m << " t " << t
             << " w " << w << " e " << e << " rows " << x.size() / static_cast<size_t>(columns);
        return text.str();
    }
};

// Records the warnings of a scan instead of printing them.
class Warnings : public engine::Sink {
public:
    void warning(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// Scans with every method and compares each with the scan that visits every cell; threaded:
// on several threads too.
void expectSameScan(const ScanCase& s, bool threaded = true) {
    SCOPED_TRACE(s.describe());
    // Order patterns of a single component are not made, with one warning per object.
    const std::vector<std::string> warned =
        s.norm == OP && s.m * s.columns < 2 ? std::vector<std::string>{engine::patternsNotCreated} : std::vector<std::string>{};
    Warnings plainWarnings;
    const mox plain(s.x, s.y, s.params(engine::ScanMethod::allPairs, 1), 1, plainWarnings);
    EXPECT_EQ(plainWarnings.texts, warned);
    // Every method on one thread, and on several: with 7 threads a plot of up to 56 columns
    // is cut into blocks of one column, and lines cross many borders.
    const struct {
        const char* name;
        engine::ScanMethod method;
        int threads;
    } methods[] = {{"automatic", engine::ScanMethod::automatic, 1}, {"portable", engine::ScanMethod::portable, 1},
                   {"wide", engine::ScanMethod::wide, 1},           {"portable, 2 threads", engine::ScanMethod::portable, 2},
                   {"wide, 3 threads", engine::ScanMethod::wide, 3}, {"automatic, 7 threads", engine::ScanMethod::automatic, 7}};
    for (const auto& m : methods) {
        if (m.threads > 1 && !threaded) continue;
        SCOPED_TRACE(m.name);
        Warnings warnings;
        const mox fast(s.x, s.y, s.params(m.method, m.threads), 1, warnings);
        EXPECT_EQ(warnings.texts, warned);
        EXPECT_EQ(reference::firstDifference(reference::resultOf(fast), reference::resultOf(plain)), "");
        if (::testing::Test::HasFailure()) return;
    }
}

mox::Series randomSeries(std::mt19937& rng, size_t count, int kind) {
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    mox::Series out(count);
    for (float& v : out) {
        switch (kind) {
        case 0: v = uniform(rng); break;
        case 1: v = static_cast<float>(rng() % 4); break;  // ties everywhere
        default: v = 1000.0f * uniform(rng) - 500.0f; break;
        }
    }
    return out;
}

TEST(FastScan, MatchesThePlainScanOnRandomSeries) {
    std::mt19937 rng(20261217);
    for (int c = 0; c < 3000; ++c) {
        ScanCase s;
        const int kind = static_cast<int>(rng() % 3);
        s.columns = 1 + static_cast<int>(rng() % 3);
        s.m = 1 + static_cast<int>(rng() % 4);
        s.t = static_cast<int>(rng() % 4);
        s.mode = static_cast<int>(rng() % 3);
        s.norm = static_cast<int>(rng() % 4);
        s.w = rng() % 5 == 0 ? static_cast<int>(rng() % 150) : static_cast<int>(rng() % 7) - 1;
        s.store = static_cast<int>(rng() % 2);
        const int rows = 2 + static_cast<int>(rng() % 4 == 0 ? rng() % 300 : rng() % 40);
        if ((rows - 1) - (s.m - 1) * s.t < 0) continue;
        s.x = randomSeries(rng, static_cast<size_t>(rows * s.columns), kind);
        s.y = s.mode == MOX ? s.x : randomSeries(rng, s.x.size(), kind);
        const float scale = kind == 2 ? 400.0f : 1.0f;
        const float thresholds[] = {-1.0f, 0.0f, 0.05f, 0.3f, 1.0f, 3.0f};  // empty to full plots
        s.e = thresholds[rng() % 6] * scale;
        if (kind == 1 && rng() % 2 == 0) s.e = static_cast<float>(rng() % 3);  // exactly a distance
        SCOPED_TRACE("case " + std::to_string(c));
        expectSameScan(s, c % 10 == 0);
        if (HasFailure()) return;
    }
}

// Thresholds set to distances that occur in the data, and to the floats next to them, decide
// cells right on the boundary: no estimate can, the extended computation must.
TEST(FastScan, DecidesCellsAtTheThresholdExactly) {
    std::mt19937 rng(7);
    for (int c = 0; c < 600; ++c) {
        ScanCase s;
        s.columns = 1 + static_cast<int>(rng() % 2);
        s.m = 1 + static_cast<int>(rng() % 3);
        s.t = 1 + static_cast<int>(rng() % 2);
        s.mode = static_cast<int>(rng() % 3);
        s.norm = static_cast<int>(rng() % 3);
        s.w = static_cast<int>(rng() % 3);
        const int rows = 20 + static_cast<int>(rng() % 60);
        s.x = randomSeries(rng, static_cast<size_t>(rows * s.columns), 0);
        s.y = s.mode == MOX ? s.x : randomSeries(rng, s.x.size(), 0);
        // Thresholds far from 1 are decided from double estimates, the others from single ones.
        const float scales[] = {1.0f, 1e-22f, 1e22f};
        const float scale = scales[rng() % 3];
        for (mox::Series* series : {&s.x, &s.y})
            for (float& v : *series) v *= scale;
        const int vectors = rows - (s.m - 1) * s.t;
        const mox probe(s.x, s.y, s.columns, s.m, s.t, 0.0f, s.w, 1, 0, MOX, s.norm);
        const float* a = s.x.data() + (rng() % static_cast<unsigned>(vectors)) * static_cast<unsigned>(s.columns);
        const float* b = s.x.data() + (rng() % static_cast<unsigned>(vectors)) * static_cast<unsigned>(s.columns);
        const float d = static_cast<float>(probe.distance(a, b));
        const float choices[] = {d, std::nextafter(d, 2.0f), std::nextafter(d, 0.0f)};
        s.e = choices[rng() % 3];
        SCOPED_TRACE("case " + std::to_string(c));
        expectSameScan(s, false);  // the threshold tests lie inside one column
        if (HasFailure()) return;
    }
}

// Values on a coarse grid of inexact decimals: many cells share each distance, so a threshold
// set to one of them, or to a float next to it, puts hundreds of cells on the boundary at
// once, across vector lengths where the rounding of the estimates adds up.
TEST(FastScan, DecidesManyCellsOnTheThreshold) {
    std::mt19937 rng(5);
    for (int c = 0; c < 120; ++c) {
        ScanCase s;
        s.m = 2 + static_cast<int>(rng() % 7);
        s.norm = static_cast<int>(rng() % 3);
        s.mode = rng() % 4 == 0 ? CMOX : MOX;
        s.x.resize(200);
        for (float& v : s.x) v = 0.1f * static_cast<float>(rng() % 7) + 0.3f;
        s.y = s.x;
        std::shuffle(s.y.begin(), s.y.end(), rng);
        const mox probe(s.x, s.y, s.columns, s.m, s.t, 0.0f, s.w, 1, 0, MOX, s.norm);
        const float d = static_cast<float>(probe.distance(s.x.data() + rng() % 150, s.x.data() + rng() % 150));
        const float choices[] = {d, std::nextafter(d, 10.0f), std::nextafter(d, 0.0f)};
        s.e = choices[rng() % 3];
        s.store = 0;
        SCOPED_TRACE("case " + std::to_string(c));
        expectSameScan(s, false);
        if (HasFailure()) return;
    }
}

// Distances that fall exactly halfway between two floats: 1 - 2^-25 rounds to 1 (ties to even),
// and the stored value of a distance plot must be the one the extended computation rounds to.
TEST(FastScan, StoresDistancesThatTieBetweenTwoFloats) {
    ScanCase s;
    s.x = {1.0f, 0x1p-25f, 0.0f, 0.5f, 1.0f + 0x1p-23f, 0x1p-24f, 3.0f, 0.75f};
    s.y = s.x;
    for (int norm : {EUCLIDEAN, MAX, MIN}) {
        s.norm = norm;
        s.e = -1.0f;
        expectSameScan(s);
        s.e = 1.0f;  // and the threshold test on the same distances
        expectSameScan(s);
    }
}

// Pairs (a, b) whose distance sqrt(a^2 + b^2) computed in double rounds to one float and
// computed in extended precision to the next: a stored distance decided from the double
// estimate alone would be wrong in its last digit.
TEST(FastScan, StoresDistancesThatOnlyExtendedPrecisionRoundsRight) {
    const float pairs[][2] = {{0x1.000514p+0f, 0x1.6a0d7ep-12f}, {0x1.000536p+0f, 0x1.6a0d96p-12f},
                              {0x1.00021ep+0f, 0x1.6a0b66p-12f}, {0x1.0006c2p+0f, 0x1.6a0eaep-12f},
                              {0x1.00027p+0f, 0x1.6a0bap-12f}};
    for (const auto& pair : pairs) {
        ScanCase s;
        s.x = {0.0f, 0.0f, pair[0], pair[1]};  // the vectors (0, 0) and (a, b), m = 2
        s.y = s.x;
        s.m = 2;
        s.e = -1.0f;
        expectSameScan(s);
    }
}

// Vectors (b, b), (b + pa, b + qa) with a Pythagorean (p, q): their Euclidean distance ra is
// exact, and the thresholds on it and next to it put the cell on the circle, where neither the
// leading difference pa nor the trailing one qa alone is near the threshold; far from zero
// (b = 1000) the differences are formed from large values.
TEST(FastScan, DecidesCellsOnTheEuclideanCircle) {
    const struct {
        float p, q, r;
    } triples[] = {{3, 4, 5}, {4, 3, 5}, {5, 12, 13}, {12, 5, 13}, {8, 15, 17}, {20, 21, 29}};
    for (const auto& pq : triples)
        for (const float a : {0.125f, 0.1f, 3.0f})
            for (const float b : {0.0f, -2.5f, 1000.0f}) {
                ScanCase s;
                s.x = {b, b, b + pq.p * a, b + pq.q * a, b, b + pq.q * a, b + pq.p * a};
                s.y = s.x;
                s.m = 2;
                s.w = 0;
                for (const float e : {pq.r * a, std::nextafter(pq.r * a, 0.0f), std::nextafter(pq.r * a, 1e9f)}) {
                    s.e = e;
                    expectSameScan(s, false);
                    if (::testing::Test::HasFailure()) return;
                }
            }
}

TEST(FastScan, FallsBackWhereTheDataAreNotFinite) {
    ScanCase s;
    s.x = {0.0f, 1.0f, std::nanf(""), 1.0f, 0.0f, HUGE_VALF, 1.0f, 0.5f};
    s.y = s.x;
    for (int norm : {EUCLIDEAN, MAX, MIN}) {
        s.norm = norm;
        expectSameScan(s);
    }
}

// Random series x and y of `rows` values, m = 2 and delay t, in every mode with each window.
void expectSameScanInEveryMode(unsigned seed, int rows, int t, float e, std::initializer_list<int> windows) {
    std::mt19937 rng(seed);
    ScanCase s;
    s.x = randomSeries(rng, static_cast<size_t>(rows), 0);
    s.y = randomSeries(rng, static_cast<size_t>(rows), 0);
    s.m = 2;
    s.t = t;
    s.e = e;
    for (int mode : {MOX, CMOX, JMOX}) {
        for (int w : windows) {
            s.mode = mode;
            s.w = w;
            expectSameScan(s);
        }
    }
}

// Every cell recurrent: the whole main diagonal (w = 0) is one line through every block,
// counted once; every other diagonal a line counted with its mirror.
TEST(FastScan, WhollyRecurrentPlot) { expectSameScanInEveryMode(13, 40, 1, 1e6f, {0, 1, 3}); }

TEST(FastScan, LongSeriesAcrossManyWordsOfRows) { expectSameScanInEveryMode(3, 1500, 3, 0.2f, {0, 1, 70}); }

// A few thousand vectors: many words of rows per column, long runs and gaps.
TEST(FastScan, ThousandsOfVectorsGiveTheSamePlot) {
    std::mt19937 rng(11);
    ScanCase s;
    s.x = randomSeries(rng, 3000, 0);
    s.y = randomSeries(rng, 3000, 0);
    s.m = 3;
    s.t = 2;
    for (int mode : {MOX, CMOX, JMOX}) {
        s.mode = mode;
        s.e = mode == JMOX ? 0.3f : 0.15f;
        expectSameScan(s);
    }
}

// Strips of very uneven density: a dense cluster, many equal values and far outliers, so that
// the search within a strip starts from positions between widely spaced and repeated values.
TEST(FastScan, StripsOfUnevenDensityGiveTheSamePlot) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    ScanCase s;
    s.x.resize(2500);
    for (float& v : s.x) {
        const float u = uniform(rng);
        v = u < 0.6f ? 0.01f * uniform(rng) : u < 0.8f ? 0.005f : 2000.0f * uniform(rng) - 1000.0f;
    }
    s.y = s.x;
    const struct {
        int m, norm;
        float e;
    } cases[] = {{2, EUCLIDEAN, 0.002f}, {3, EUCLIDEAN, 0.0005f}, {3, MAX, 50.0f}, {2, MIN, 0.004f}, {3, EUCLIDEAN, 300.0f}};
    for (const auto& c : cases) {
        s.m = c.m;
        s.norm = c.norm;
        s.e = c.e;
        expectSameScan(s, false);
    }
}

// The blocks of a threaded scan: each takes half a thread's share of the cost left, so they
// shrink towards the end, to no less than 1 / (32 threads) of the whole; their borders fall
// where the sampled cost reaches those fractions.
TEST(FastScan, BlocksShrinkTowardsTheEnd) {
    for (const int threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        const std::vector<double> ends = engine::scan::columns::shrinkingBlockEnds(threads);
        ASSERT_FALSE(ends.empty());
        EXPECT_DOUBLE_EQ(ends.front(), 1.0 / (2 * threads));
        double before = 0;
        for (const double end : ends) {
            EXPECT_GT(end - before, 1.0 / (64 * threads) - 1e-12);
            EXPECT_LE(end - before, 1.0 / (2 * threads) + 1e-12);
            before = end;
        }
        EXPECT_GE(1 - ends.back(), 1.0 / (64 * threads));
        EXPECT_LT(1 - ends.back(), 1.0 / (16 * threads));
    }
    // 100 columns: even cost; then the last half three times as costly as the first.
    EXPECT_EQ(engine::scan::weightBorders({1, 1, 1, 1}, 0, 100, {0.25, 0.5}), (std::vector<int>{0, 25, 50, 100}));
    EXPECT_EQ(engine::scan::weightBorders({1, 3}, 0, 100, {0.5}), (std::vector<int>{0, 67, 100}));
    EXPECT_EQ(engine::scan::equalWeightBorders({1, 3}, 10, 110, 2), (std::vector<int>{10, 77, 110}));
}

}  // namespace
