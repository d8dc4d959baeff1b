/*
 * Checks the estimate of an embedding, delay and dimension, from its single steps up to the whole.
 * The curves and the rules that choose from them are held against numbers worked by hand, and the
 * neighbour curves against a slow search over all pairs written out below. Whole estimates are
 * then run for equality across thread counts, for series of known behaviour, for one part alone
 * and for data that must be refused or cut. Helpers build the series, pass them on as views of
 * rows, and compare curves in which NaN marks a slot without a value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/estimate.h"
#include "tools/series.h"

namespace {

using engine::Embedding;
using engine::EmbeddingSearch;
using engine::Rows;
using engine::Rule;

// Stands in expected curves for a slot where nothing could be counted; it has to be tested with
// isnan, as it equals nothing, itself included.
const double nan = std::numeric_limits<double>::quiet_NaN();

// The result points into x and owns nothing. A temporary vector may be passed inside the call that
// uses the rows, but a Rows kept in a variable needs a vector that outlives it. Both begin and the
// end are row numbers, not value numbers, and the division drops an incomplete last row.
Rows rowsOf(const std::vector<float>& x, int columns, std::size_t begin = 0) {
    return Rows{x.data(), begin, x.size() / static_cast<std::size_t>(columns)};
}

std::vector<float> floats(const std::vector<double>& v) {
    std::vector<float> out;
    for (double d : v) out.push_back(static_cast<float>(d));
    return out;
}

// Two series as the two columns of one.
std::vector<float> interleaved(const std::vector<float>& a, const std::vector<float>& b) {
    // The length is taken from a, so b must have at least as many values.
    std::vector<float> out;
    for (std::size_t r = 0; r < a.size(); ++r) out.insert(out.end(), {a[r], b[r]});
    return out;
}

// The first 1000 steps are thrown away so that the series starts near the attractor and not at the
// arbitrary point (0.1, 0.1).
std::vector<float> henonX(int n) {
    std::vector<float> out;
    double x = 0.1, y = 0.1;
    for (int k = 0; k < 1000 + n; ++k) {
        // The new x is held back because y must still be made from the old one.
        const double next = 1.0 - 1.4 * x * x + y;
        y = 0.3 * x;
        x = next;
        if (k >= 1000) out.push_back(static_cast<float>(x));
    }
    return out;
}

// Equal values, or both NaN.
void expectSame(const std::vector<double>& actual, const std::vector<double>& expected, const char* what) {
    // Ends only this helper, not the calling test, but keeps the loop from reading past the
    // shorter curve.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t k = 0; k < actual.size(); ++k) {
        if (std::isnan(expected[k])) {
            EXPECT_TRUE(std::isnan(actual[k])) << what << " slot " << k;
        } else {
            // Exact on purpose, with no tolerance: the curves compared here must agree to the last
            // bit.
            EXPECT_EQ(actual[k], expected[k]) << what << " slot " << k;
        }
    }
}

// For values worked by hand, whose logarithms and fractions may be rounded in another order than
// in the code under test.
void expectNear(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k) EXPECT_NEAR(actual[k], expected[k], 1e-12) << "k = " << k;
}

// Worked by hand on a few values with two or four bins.
TEST(EmbeddingMutualInformation, HandCountedPairs) {
    const double ln2 = std::log(2.0), ln3 = std::log(3.0);
    // pairs of bins (0,1) (1,0) (0,1): p_01 = 2/3 with p_0 = 2/3, q_1 = 2/3; p_10 = 1/3 with p_1 = q_0 = 1/3
    const double alternatingAt1 = 2.0 / 3 * std::log(1.5) + 1.0 / 3 * ln3;
    // pairs of bins (0,0) (0,1) (1,1): each 1/3, p_0 = 2/3, q_0 = 1/3, p_1 = 1/3, q_1 = 2/3
    const double stepAt1 = 2.0 / 3 * std::log(1.5) + 1.0 / 3 * std::log(0.75);
    // The expected curve has maxDelay + 1 slots. Slot 0 pairs each value with itself and so gives
    // the entropy of the bins: ln 2 for two bins filled equally.
    struct Case { const char* name; std::vector<float> x; int columns; std::size_t begin; int maxDelay, bins; std::vector<double> ami; };
    const Case cases[] = {
        {"alternating", {0, 1, 0, 1}, 1, 0, 2, 2, {ln2, alternatingAt1, ln2}},
        // 4 / 10 * 2 = 0.8 lies in bin 0 (a rounded bin would be 1), 6 / 10 * 2 = 1.2 in bin 1
        {"bins by floor", {0, 4, 10, 6}, 1, 0, 1, 2, {ln2, stepAt1}},
        // bins 0 1 2 3 3: the largest value is put into the last bin
        {"largest value in the last bin", {0, 1, 2, 3, 4}, 1, 0, 0, 4, {-3 * 0.2 * std::log(0.2) - 0.4 * std::log(0.4)}},
        // row 0 lies before the rows analysed; its values would widen both ranges
        {"two columns from row 1", {100, -100, 0, 0, 1, 0, 0, 1, 1, 1}, 2, 1, 1, 2, {ln2, (alternatingAt1 + stepAt1) / 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Columns are binned separately and their curves averaged: in the last case rows 1 to 4
        // hold 0 1 0 1 and 0 0 1 1, the series of alternatingAt1 and stepAt1.
        expectNear(engine::mutualInformation(rowsOf(c.x, c.columns, c.begin), c.columns, c.maxDelay, c.bins), c.ami);
    }
}

// The sum of products at each lag is divided by the full sum of squares, not by its own number of
// pairs. For 1 2 3 4 at lag 1 the products are 0.75, -0.25 and 0.75, together 1.25, over 5.
TEST(EmbeddingAutocorrelation, HandComputed) {
    // x = 1 2 3 4: centred -1.5 -0.5 0.5 1.5, sum of squares 5
    expectNear(engine::autocorrelation(rowsOf({1, 2, 3, 4}, 1), 1, 2), {1, 1.25 / 5, -1.5 / 5});
    // second column 1 3 2 4: centred -1.5 0.5 -0.5 1.5, r(1) = -1.75 / 5, r(2) = 1.5 / 5
    expectNear(engine::autocorrelation(rowsOf({1, 1, 2, 3, 3, 2, 4, 4}, 2), 2, 2), {1, (0.25 - 0.35) / 2, 0});
}

// The cases fit one rule: the smallest k whose value is below the one before and not above the one
// after. The last slot has no successor and cannot qualify; 0 means that no delay was found.
TEST(EmbeddingChoice, DelayAtTheFirstMinimum) {
    struct Case { const char* name; std::vector<double> ami; int t; };
    const Case cases[] = {
        {"a minimum", {1.0, 0.5, 0.7}, 1},
        {"a plateau counts", {1.0, 0.5, 0.5, 0.7}, 1},
        {"a plateau counts even when the fall goes on", {1.0, 0.5, 0.5, 0.4, 0.6}, 1},
        {"a rise first", {1.0, 1.2, 0.9, 1.0}, 2},
        {"no fall at k = 1", {1.0, 1.0, 0.9, 1.0}, 2},
        {"falling to K: K itself is no minimum", {1.0, 0.8, 0.6, 0.5}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(engine::firstMinimum(c.ami), c.t);
    }
    // A value equal to 1/e already counts. Slot 0 is passed over even when it is low, as the
    // second call shows, and 0 again means none.
    EXPECT_EQ(engine::firstDecorrelated({1.0, 0.5, std::exp(-1.0), 0.1}), 2);
    EXPECT_EQ(engine::firstDecorrelated({0.2, 0.9, 0.3}), 2);
    EXPECT_EQ(engine::firstDecorrelated({1.0, 0.9, 0.5}), 0);
}

// Slot k of the curve belongs to dimension k + 1, so {0.5, 0.05, 0.01} gives m = 2.
TEST(EmbeddingChoice, DimensionByFalseNeighbours) {
    struct Case { const char* name; std::vector<double> fnn; int m; Rule rule; };
    const Case cases[] = {
        {"5 % exactly is few", {0.5, 0.05, 0.01}, 2, Rule::fewFalseNeighbours},
        {"none few: the fewest, the first of a tie", {0.5, 0.2, 0.3, 0.2}, 2, Rule::fewestFalseNeighbours},
        {"NaN passed over", {nan, 0.3, 0.01}, 3, Rule::fewFalseNeighbours},
        {"NaN passed over by the fewest", {nan, 0.3, nan}, 2, Rule::fewestFalseNeighbours},
        {"nothing counted", {nan, nan}, 0, Rule::fewestFalseNeighbours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const engine::DimensionChoice choice = engine::chooseDimension(c.fnn);
        EXPECT_EQ(choice.m, c.m);
        // With no dimension chosen the rule has no meaning, so the one in the table is just a
        // filler.
        if (c.m > 0) {
            EXPECT_EQ(choice.rule, c.rule);
        }
    }
}

// The step is the number of vectors over the limit, rounded up, which keeps the references within
// the limit: 10 vectors with a limit of 3 give step 4 and the references 0, 4 and 8.
TEST(EmbeddingChoice, ReferenceStep) {
    EXPECT_EQ(engine::referenceStep(100000), 1u);
    EXPECT_EQ(engine::referenceStep(100001), 2u);
    EXPECT_EQ(engine::referenceStep(200000), 2u);
    EXPECT_EQ(engine::referenceStep(200001), 3u);
    EXPECT_EQ(engine::referenceStep(10, 3), 4u);
}

// FNN, E1 and E2 from an all-pairs search written out from the definitions.
struct Curves {
    std::vector<double> fnn, e1, e2;
};

// Quadratic in the number of vectors for each dimension, so it suits series of a few hundred rows.
// It shares only the reference step with the code it checks.
Curves allPairs(const std::vector<float>& x, int columns, int t, int maxDim, int w, std::size_t step) {
    // These must match the 10 and 2 handed to falseNeighbours in the test below.
    const double rtol = 10, atol = 2;
    const long rows = static_cast<long>(x.size()) / columns;
    // A negative w stands for a window as wide as the delay.
    const long window = w >= 0 ? w : t;
    auto value = [&](long r, int col) { return static_cast<double>(x[static_cast<std::size_t>(r * columns + col)]); };
    double variances = 0;
    for (int col = 0; col < columns; ++col) {
        double sum = 0, squares = 0;
        for (long r = 0; r < rows; ++r) sum += value(r, col);
        for (long r = 0; r < rows; ++r) squares += (value(r, col) - sum / static_cast<double>(rows)) * (value(r, col) - sum / static_cast<double>(rows));
        variances += squares / static_cast<double>(rows);
    }
    // The size of the series is the root of the mean variance over the columns; the second
    // tolerance is measured against it.
    const double size = std::sqrt(variances / columns);
    Curves c;
    std::vector<double> e, eStar;
    // One dimension more than asked for, because the ratio for maxDim divides the mean of maxDim +
    // 1 by that of maxDim.
    for (int m = 1; m <= maxDim + 1; ++m) {
        // Row i + m * t must exist for each vector, since it holds the coordinate that dimension m
        // + 1 adds. With 300 rows, t = 1 and m = 4, 296 vectors remain.
        const long vectors = rows - static_cast<long>(m) * t;
        // the squared Euclidean or the maximum distance of v_i and v_j in dimension `dim`
        auto distance = [&](long i, long j, int dim, bool maximum) {
            double d = 0;
            for (int k = 0; k < dim; ++k)
                for (int col = 0; col < columns; ++col) {
                    const double diff = value(i + k * t, col) - value(j + k * t, col);
                    d = maximum ? std::max(d, std::fabs(diff)) : d + diff * diff;
                }
            return d;
        };
        // Returns -1 when no vector qualifies. The strict comparison leaves a tie with the
        // smallest j, a choice that decides the later sums and so has to be the same on both
        // sides.
        auto nearest = [&](long i, bool maximum) {
            long best = -1;
            double bestD = 0;
            for (long j = 0; j < vectors; ++j) {
                // The separate test for j == i is needed for a window of 0, where the second
                // condition excludes nothing.
                if (j == i || std::labs(i - j) < window) continue;
                const double d = distance(i, j, m, maximum);
                // Duplicates at distance 0 are no neighbours: both criteria below divide by this
                // distance.
                if (d > 0 && (best < 0 || d < bestD)) best = j, bestD = d;
            }
            return best;
        };
        long counted = 0, falseCount = 0, found = 0;
        double sumA = 0, sumStar = 0;
        // Only the references are thinned out by the step; nearest still looks at every vector.
        for (long i = 0; i < vectors; i += static_cast<long>(step)) {
            if (m <= maxDim) {
                const long j = nearest(i, false);
                if (j >= 0) {
                    const double d2 = distance(i, j, m, false);
                    double delta2 = 0;
                    for (int col = 0; col < columns; ++col)
                        delta2 += (value(i + m * t, col) - value(j + m * t, col)) * (value(i + m * t, col) - value(j + m * t, col));
                    ++counted;
                    // A neighbour is false if the added coordinate stretches the distance more
                    // than tenfold, or if the distance in m + 1 dimensions exceeds twice the size
                    // of the series. With distance 0.1 and a gap of 1.5 the first holds, as the
                    // ratio is 15.
                    falseCount += std::sqrt(delta2) / std::sqrt(d2) > rtol || std::sqrt(d2 + delta2) / size > atol;
                }
            }
            // A second search, because the maximum norm may pick another neighbour than the
            // Euclidean one.
            const long j = nearest(i, true);
            if (j >= 0) {
                double gap = 0;
                for (int col = 0; col < columns; ++col) gap = std::max(gap, std::fabs(value(i + m * t, col) - value(j + m * t, col)));
                // The stretch from dimension m to m + 1 goes into E1, the gap in the added
                // coordinate alone into E2.
                sumA += distance(i, j, m + 1, true) / distance(i, j, m, true);
                sumStar += gap;
                ++found;
            }
        }
        if (m <= maxDim) c.fnn.push_back(counted ? static_cast<double>(falseCount) / static_cast<double>(counted) : nan);
        e.push_back(found ? sumA / static_cast<double>(found) : nan);
        eStar.push_back(found ? sumStar / static_cast<double>(found) : nan);
    }
    for (int m = 0; m < maxDim; ++m) {
        // A mean of 0 would make the ratio infinite or undefined, so it gives NaN; a mean that is
        // NaN passes the test and carries through the division.
        c.e1.push_back(e[static_cast<std::size_t>(m)] == 0 ? nan : e[static_cast<std::size_t>(m) + 1] / e[static_cast<std::size_t>(m)]);
        c.e2.push_back(eStar[static_cast<std::size_t>(m)] == 0 ? nan : eStar[static_cast<std::size_t>(m) + 1] / eStar[static_cast<std::size_t>(m)]);
    }
    return c;
}

// Seeded series: coarse levels (ties and duplicate vectors), two columns, Theiler windows, and
// a lowered reference limit, where references are every k-th vector but neighbours are not.
TEST(EmbeddingNeighbours, AgreeWithTheAllPairsSearch) {
    // Rounding down to a few whole levels makes many equal distances and repeated vectors: with 4
    // levels, 0.7 becomes 2.
    auto levels = [](long n, unsigned long seed, float count) {
        std::vector<float> out;
        for (double u : series::noise(n, seed)) out.push_back(std::floor(static_cast<float>(u) * count));
        return out;
    };
    const std::vector<float> lorenz = floats(series::lorenzX(400, 3));
    struct Case { const char* name; std::vector<float> x; int columns, t, maxDim, w; std::size_t limit; };
    const Case cases[] = {
        {"noise, W = t", floats(series::noise(300, 1)), 1, 1, 4, -1, engine::maxReferences},
        {"4 levels, W = 0", levels(300, 2, 4), 1, 2, 4, 0, engine::maxReferences},
        {"3 levels, W = 5", levels(250, 3, 3), 1, 1, 3, 5, engine::maxReferences},
        {"Lorenz, W = 10", lorenz, 1, 8, 4, 10, engine::maxReferences},
        {"two columns, W = 3", interleaved(levels(200, 4, 6), floats(series::noise(200, 5))), 2, 3, 3, 3, engine::maxReferences},
        {"every third vector a reference", floats(series::noise(300, 6)), 1, 2, 3, -1, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Embedding e = engine::falseNeighbours(rowsOf(c.x, c.columns), c.columns, c.t, c.maxDim, 10, 2, c.w, 2, c.limit);
        // Counted for dimension maxDim + 1, the fewest vectors of all, and the one step then
        // serves every dimension. In the last case 300 - 4 * 2 = 292 vectors with a limit of 100
        // give step 3 and 98 references.
        const long vectors = static_cast<long>(c.x.size()) / c.columns - (c.maxDim + 1) * c.t;
        const std::size_t step = engine::referenceStep(static_cast<std::size_t>(vectors), c.limit);
        const Curves expected = allPairs(c.x, c.columns, c.t, c.maxDim, c.w, step);
        expectSame(e.fnn, expected.fnn, "FNN");
        expectSame(e.e1, expected.e1, "E1");
        expectSame(e.e2, expected.e2, "E2");
        EXPECT_EQ(e.referenceStep, step);
        EXPECT_EQ(e.references, (static_cast<std::size_t>(vectors) + step - 1) / step);
    }
}

TEST(EmbeddingNeighbours, SameOnOneTwoAndThreeThreads) {
    const std::vector<float> x = floats(series::lorenzX(4000, 2));
    EmbeddingSearch search;
    search.maxDelay = 30;
    search.maxDim = 5;
    const Embedding one = engine::estimateEmbedding(rowsOf(x, 1), 1, search, 1);
    // Without this, runs that all failed would agree on empty curves.
    ASSERT_EQ(one.error, "");
    for (int threads : {2, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const Embedding many = engine::estimateEmbedding(rowsOf(x, 1), 1, search, threads);
        EXPECT_EQ(many.t, one.t);
        EXPECT_EQ(many.m, one.m);
        expectSame(many.ami, one.ami, "I");
        expectSame(many.fnn, one.fnn, "FNN");
        expectSame(many.e1, one.e1, "E1");
        expectSame(many.e2, one.e2, "E2");
    }
}

// Series whose embedding is known: Henon's map needs two dimensions at delay 1, white noise
// has no dimension with few false neighbours.
TEST(EmbeddingEstimate, KnownSeries) {
    EmbeddingSearch henon;
    // Only the delay is fixed; the dimension is left to the search, which must find 2 from the x
    // coordinate alone.
    henon.t = 1;
    const Embedding h = engine::estimateEmbedding(rowsOf(henonX(5000), 1), 1, henon, 2);
    EXPECT_EQ(h.error, "");
    EXPECT_EQ(h.t, 1);
    EXPECT_EQ(h.delayRule, Rule::given);
    EXPECT_EQ(h.m, 2);
    EXPECT_EQ(h.dimensionRule, Rule::fewFalseNeighbours);
    EXPECT_EQ(h.ami.size(), 101u) << "the curve is made with a delay given too";
    EXPECT_TRUE(h.warnings.empty());

    EmbeddingSearch noise;
    noise.t = 1;
    noise.maxDim = 6;
    const Embedding n = engine::estimateEmbedding(rowsOf(floats(series::noise(3000, 9)), 1), 1, noise, 2);
    EXPECT_EQ(n.error, "");
    EXPECT_EQ(n.dimensionRule, Rule::fewestFalseNeighbours);
    // Fatal, since the next line reads the first warning.
    ASSERT_EQ(n.warnings.size(), 1u);
    EXPECT_EQ(n.warnings[0],
              "no dimension up to 6 has 5 % or fewer false nearest neighbours (noise, or a series too short for its dimension)");
}

// A part of the estimate only: its curve, and nothing chosen, so no warning of a choice.
TEST(EmbeddingEstimate, OnePartOnly) {
    const std::vector<float> x = floats(series::noise(3000, 9));
    EmbeddingSearch curve;
    curve.part = engine::EmbeddingPart::mutualInformation;
    curve.maxDelay = 40;
    const Embedding ami = engine::estimateEmbedding(rowsOf(x, 1), 1, curve, 2);
    EXPECT_EQ(ami.error, "");
    // Exact equality with the direct call also fixes 16 as the number of bins when the search sets
    // none.
    EXPECT_EQ(ami.ami, engine::mutualInformation(rowsOf(x, 1), 1, 40, 16));
    EXPECT_TRUE(ami.fnn.empty());
    EXPECT_EQ(ami.t, 0);
    EXPECT_TRUE(ami.warnings.empty());

    EmbeddingSearch neighbours;
    neighbours.part = engine::EmbeddingPart::falseNeighbours;
    neighbours.t = 1;
    neighbours.maxDim = 6;
    const Embedding fnn = engine::estimateEmbedding(rowsOf(x, 1), 1, neighbours, 2);
    EXPECT_EQ(fnn.error, "");
    EXPECT_EQ(fnn.fnn.size(), 6u);
    EXPECT_TRUE(fnn.ami.empty());
    EXPECT_EQ(fnn.m, 0);
    EXPECT_TRUE(fnn.warnings.empty()) << "noise, but no dimension was asked for";

    // The refusal for short data must hold for a single part too.
    curve.maxDelay = 0;
    const Embedding tooShort = engine::estimateEmbedding(rowsOf(std::vector<float>{1, 2, 3}, 1), 1, curve, 1);
    EXPECT_EQ(tooShort.error, "data too short to estimate the embedding (3 rows)");
}

// x_{k+1} = 0.8 x_k + u_k, u uniform on [-1/2, 1/2): the mutual information falls all the way
// to delay 8, and the autocorrelation, about 0.8^k, first falls below 1/e at k = 5
// (0.8^4 = 0.41, 0.8^5 = 0.33).  A ramp of 100 values in 4 bins keeps both high: up to a shift
// of 25, each bin keeps 25 - k of its pairs and passes k on to the next.
TEST(EmbeddingEstimate, DelayWithoutAMinimum) {
    std::vector<float> autoregressive, ramp;
    double v = 0;
    for (double u : series::noise(20000, 4)) {
        // The noise lies in [0, 1); taking off 0.5 centres it, so the series has no drift.
        v = 0.8 * v + u - 0.5;
        autoregressive.push_back(static_cast<float>(v));
    }
    for (int k = 0; k < 100; ++k) ramp.push_back(static_cast<float>(k));
    EmbeddingSearch search;
    search.maxDelay = 8;
    // With the dimension given, no warning about it can join the one on the delay.
    search.m = 2;
    const Embedding s = engine::estimateEmbedding(rowsOf(autoregressive, 1), 1, search, 1);
    EXPECT_EQ(s.error, "");
    EXPECT_EQ(s.t, 5);
    EXPECT_EQ(s.delayRule, Rule::autocorrelation);
    ASSERT_EQ(s.warnings.size(), 1u);
    EXPECT_EQ(s.warnings[0],
              "no minimum of the mutual information up to delay 8: the delay is the first where the autocorrelation falls to 1/e");

    // The dimension stays 2 from above. At delay 10 the ramp's autocorrelation is still about
    // 0.70, far above 1/e = 0.37, so neither rule finds a delay and the estimate has to fail.
    search.maxDelay = 10;
    search.bins = 4;
    const Embedding r = engine::estimateEmbedding(rowsOf(ramp, 1), 1, search, 1);
    EXPECT_EQ(r.error, "no minimum of the mutual information and no autocorrelation down to 1/e up to delay 10");
}

TEST(EmbeddingEstimate, BadOrShortData) {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> noise = floats(series::noise(60, 7));
    std::vector<float> withNan = noise, withInf = noise;
    withNan[30] = std::numeric_limits<float>::quiet_NaN();
    // The last value of the series, so a check that stops short of the end would miss it.
    withInf[59] = -inf;
    // A warning is the first of the estimate's; the series may earn more after it.
    struct Case { const char* name; std::vector<float> x; int columns, t, maxDelay; std::string error; std::string warning; int maxDim; };
    // A maxDim of 0 means that it is not checked. For the cut dimensions, 60 rows at delay 5 leave
    // 60 - 10 * 5 = 10 vectors with M = 9 but only 5 with M = 10; at delay 25, M = 1 again leaves
    // 10, and at delay 26 just 8, which is refused.
    const Case cases[] = {
        {"NaN", withNan, 1, 1, 0, "a value of the series is not finite", "", 0},
        {"infinite", withInf, 1, 1, 0, "a value of the series is not finite", "", 0},
        {"constant second column", interleaved(noise, std::vector<float>(60, 3.0f)), 2, 1, 0, "column 2 of the series is constant", "", 0},
        {"19 rows: K = 1", std::vector<float>(noise.begin(), noise.begin() + 19), 1, 0, 0,
         "data too short to estimate the embedding (19 rows)", "", 0},
        {"K cut to half of 30 rows", std::vector<float>(noise.begin(), noise.begin() + 30), 1, 0, 40, "",
         "the largest delay is cut to 15 (half the rows)", 0},
        {"60 rows at delay 5: M = 9", noise, 1, 5, 0, "", "the largest dimension is cut to 9 (the most the rows allow at delay 5)", 9},
        {"60 rows at delay 25: M = 1", noise, 1, 25, 0, "", "the largest dimension is cut to 1 (the most the rows allow at delay 25)", 1},
        {"60 rows at delay 26", noise, 1, 26, 0, "data too short to estimate the embedding (60 rows)", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmbeddingSearch search;
        search.t = c.t;
        search.maxDelay = c.maxDelay;
        // The case that cuts the delay gets its dimension given; in the others -1 leaves the
        // dimension to the search, which makes the cuts of M show.
        search.m = c.maxDelay > 0 ? 2 : -1;
        const Embedding e = engine::estimateEmbedding(rowsOf(c.x, c.columns), c.columns, search, 1);
        EXPECT_EQ(e.error, c.error);
        if (c.warning.empty()) {
            // Holds for refused data as well: an error comes without warnings.
            EXPECT_TRUE(e.warnings.empty());
        } else {
            ASSERT_FALSE(e.warnings.empty());
            EXPECT_EQ(e.warnings[0], c.warning);
        }
        if (c.maxDim > 0) {
            EXPECT_EQ(e.maxDim, c.maxDim);
        }
        if (c.maxDelay > 0) {
            // The 15 belongs to the one case that sets a largest delay, half of its 30 rows;
            // another such case would need a value of its own in the table.
            EXPECT_EQ(e.maxDelay, 15);
        }
    }
}

}  // namespace
