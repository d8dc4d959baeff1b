#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/measures.h"
#include "engine/mox.h"
#include "engine/result.h"

namespace {

using Count = mox::Count;
using Slots = std::map<int, Count>;  // the non-zero slots of a histogram

// Histogram of n + 2 slots holding the given counts and the end mark, as the object holds it.
std::vector<Count> hist(int n, const Slots& slots) {
    std::vector<Count> h(static_cast<std::size_t>(n) + 2, 0);
    for (const auto& [k, count] : slots) h[static_cast<std::size_t>(k)] = count;
    h.back() = -1;
    return h;
}

// Entropy of the given line counts, taken in ascending order of length as the measures take
// them: each probability a double, the running sum a float rounded after every term.
float entropyOf(const std::vector<Count>& counts) {
    Count total = 0;
    for (Count c : counts) total += c;
    float sum = 0.0f;
    for (Count c : counts) {
        const double p = static_cast<double>(c) / static_cast<double>(total);
        sum = static_cast<float>(static_cast<double>(sum) + p * std::log(p));
    }
    return -sum;
}

// The value each measure gives when there is nothing to count.
const float detOfNothing = variant::x86_64i ? 0.0f : std::numeric_limits<float>::quiet_NaN();

void expectSame(float got, float expected) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got)) << got;
    } else {
        EXPECT_EQ(got, expected);
        EXPECT_EQ(std::signbit(got), std::signbit(expected)) << got;
    }
}

// Hand-made histograms of six vectors (slots 0 .. 6, no end mark), no scan: the measures read
// only them, nVectors and distancePlot.
class Measures : public testing::Test {
public:
    std::vector<Count> histL, histV, histW;
    int nVectors = 6;
    bool distancePlot = false;

    void use(const Slots& l, const Slots& v, const Slots& w) {
        histL = slots(l);
        histV = slots(v);
        histW = slots(w);
    }
    static std::vector<Count> slots(const Slots& counts) {
        std::vector<Count> h(7, 0);
        for (const auto& [k, count] : counts) h[static_cast<std::size_t>(k)] = count;
        return h;
    }
    engine::Lengths lengths(const std::vector<Count>& h) const { return engine::lengthsOf(h, nVectors, 0); }

    float det(int l_min) const { return engine::det(lengths(histL), l_min, distancePlot); }
    float lam(int v_min) const { return engine::lam(lengths(histV), v_min, distancePlot); }
    float l_mean(int l_min) const { return engine::meanLength(lengths(histL), l_min, distancePlot); }
    float tt(int v_min) const { return engine::meanLength(lengths(histV), v_min, distancePlot); }
    float w_mean(int w_min) const { return engine::meanLength(lengths(histW), w_min, distancePlot); }
    float l_entr(int l_min) const { return engine::entropy(lengths(histL), l_min, distancePlot); }
    float v_entr(int v_min) const { return engine::entropy(lengths(histV), v_min, distancePlot); }
    float w_entr(int w_min) const { return engine::entropy(lengths(histW), w_min, distancePlot); }
};

TEST_F(Measures, DiagonalLines) {
    use({{1, 4}, {2, 2}, {3, 2}}, {}, {});
    const struct {
        int l_min;
        float det, l_mean, l_entr;
    } cases[] = {
        {2, static_cast<float>(10.0 / 14.0), 2.5f, entropyOf({2, 2})},
        // A minimal length of 1 or less takes every line; no slot below 0 is read.
        {1, 1.0f, static_cast<float>(14.0 / 8.0), entropyOf({4, 2, 2})},
        {0, 1.0f, static_cast<float>(14.0 / 8.0), entropyOf({4, 2, 2})},
        {-3, 1.0f, static_cast<float>(14.0 / 8.0), entropyOf({4, 2, 2})},
        // One length left: p = 1, and the entropy is negative zero.
        {3, static_cast<float>(6.0 / 14.0), 3.0f, -0.0f},
        {6, 0.0f, 0.0f, -0.0f},
        {7, 0.0f, 0.0f, -0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("l_min " + std::to_string(c.l_min));
        expectSame(det(c.l_min), c.det);
        expectSame(l_mean(c.l_min), c.l_mean);
        expectSame(l_entr(c.l_min), c.l_entr);
    }
    EXPECT_EQ(l_entr(2), static_cast<float>(std::log(2.0)));
}

TEST_F(Measures, VerticalLinesUpToTheLongestPossible) {
    // Slot 6 = nVectors holds lines too: a sum that stops below it loses them.
    use({}, {{1, 3}, {2, 1}, {6, 2}}, {});
    const struct {
        int v_min;
        float lam, tt, v_entr;
    } cases[] = {
        {2, static_cast<float>(14.0 / 17.0), static_cast<float>(14.0 / 3.0), entropyOf({1, 2})},
        {6, static_cast<float>(12.0 / 17.0), 6.0f, -0.0f},
        {1, 1.0f, static_cast<float>(17.0 / 6.0), entropyOf({3, 1, 2})},
        {-1, 1.0f, static_cast<float>(17.0 / 6.0), entropyOf({3, 1, 2})},
        {7, 0.0f, 0.0f, -0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("v_min " + std::to_string(c.v_min));
        expectSame(lam(c.v_min), c.lam);
        expectSame(tt(c.v_min), c.tt);
        expectSame(v_entr(c.v_min), c.v_entr);
    }
}

TEST_F(Measures, WhiteLinesAndTheEntropyRoundedPerTerm) {
    use({}, {}, {{2, 1}, {3, 1}, {4, 4}});
    expectSame(w_mean(0), static_cast<float>(21.0 / 6.0));
    expectSame(w_mean(3), static_cast<float>(19.0 / 5.0));
    // These counts tell a float sum rounded per term from a double sum rounded once.
    double wide = 0.0;
    for (double p : {1.0 / 6.0, 1.0 / 6.0, 4.0 / 6.0}) wide += p * std::log(p);
    ASSERT_NE(entropyOf({1, 1, 4}), -static_cast<float>(wide));
    expectSame(w_entr(0), entropyOf({1, 1, 4}));
    expectSame(w_entr(2), entropyOf({1, 1, 4}));
    expectSame(w_entr(4), -0.0f);
}

// Every measure's value for nothing to count, in the cases that lead to it.
template <class Analysis>
void expectNothingToCount(const Analysis& object, int minimal) {
    SCOPED_TRACE("minimal length " + std::to_string(minimal));
    expectSame(object.det(minimal), detOfNothing);
    expectSame(object.lam(minimal), 0.0f);
    expectSame(object.l_mean(minimal), 0.0f);
    expectSame(object.tt(minimal), 0.0f);
    expectSame(object.w_mean(minimal), 0.0f);
    expectSame(object.l_entr(minimal), -0.0f);
    expectSame(object.v_entr(minimal), -0.0f);
    expectSame(object.w_entr(minimal), -0.0f);
}

TEST_F(Measures, NothingToCount) {
    {
        SCOPED_TRACE("empty histograms");
        use({}, {}, {});
        for (int minimal : {2, 0, -1}) expectNothingToCount(*this, minimal);
    }
    {
        SCOPED_TRACE("distance plot");
        use({{1, 4}, {2, 2}}, {{2, 3}, {3, 1}}, {{1, 1}, {2, 1}});
        distancePlot = true;
        for (int minimal : {2, 0, -1}) expectNothingToCount(*this, minimal);
    }
    {
        SCOPED_TRACE("nVectors below 0");
        use({{1, 4}, {2, 2}}, {{2, 3}, {3, 1}}, {{1, 1}, {2, 1}});
        distancePlot = false;
        nVectors = -1;
        for (int minimal : {2, 0, -1}) expectNothingToCount(*this, minimal);
    }
}

// W_mean and W_entr of the reports: every white line in mox, in mox_x86_64i only those of
// length 2 or more.  White lines of lengths 1, 1 and 3.
TEST(ReportedMeasures, WhiteLinesOfEachProgram) {
    engine::Result r;
    r.nVectors = 4;
    r.histL = r.histV = r.histT1 = r.histT2 = std::vector<Count>(5, 0);
    r.histW = {0, 2, 0, 1, 0};
    const engine::Measures q = engine::measuresOf(r, 2, 2);
    if (variant::x86_64i) {
        EXPECT_EQ(q.w_mean, 3.0f);
        EXPECT_EQ(q.w_entr, -0.0f);
    } else {
        EXPECT_EQ(q.w_mean, static_cast<float>(5.0 / 3.0));
        EXPECT_EQ(q.w_entr, entropyOf({2, 1}));
    }
}

mox::Series series(std::initializer_list<float> values) { return mox::Series(values); }

// Equal values form the lines, w = 1: pairs at offset 4 (rows 0-2, a line of 3), offset 3
// (rows 9-10, a line of 2), offset 1 (row 7) and offset 2 (row 15, at the diagonal's end).
TEST(Summary, HandDrawnPlotWithTheMeasuresExample) {
    const mox::Series x = series({1, 2, 3, 0, 1, 2, 3, 8, 8, 5, 6, -1, 5, 6, -2, 9, -3, 9});
    const mox object(x, x, 1, 1, 1, 0.5f, 1, 1, 0, MOX, EUCLIDEAN);
    EXPECT_EQ(object.histL, hist(18, {{1, 4}, {2, 2}, {3, 2}}));
    EXPECT_EQ(object.nRecurrences, 14);
    EXPECT_EQ(object.rr, static_cast<float>(14.0 / 324.0));
    EXPECT_EQ(object.l_max, 3);
    EXPECT_EQ(object.div, static_cast<float>(1.0 / 3.0));
    EXPECT_EQ(object.cumhistL, hist(18, {{0, 22}, {1, 14}, {2, 6}, {3, 2}}));
    EXPECT_EQ(object.det(2), static_cast<float>(10.0 / 14.0));
    EXPECT_EQ(object.l_mean(2), 2.5f);
    EXPECT_EQ(object.l_entr(2), static_cast<float>(std::log(2.0)));
}

TEST(Summary, MostFrequentWhiteLineLengthPrefersTheShorterOnATie) {
    // A cross plot whose only recurrences are in column 0: y holds x[0] in the listed rows.
    const struct {
        const char* name;
        int n;
        std::vector<int> rows;
        int w_prob, w_max;
        float f_min;
    } cases[] = {
        {"lengths 2 and 3 once each", 9, {0, 3, 7}, 2, 3, static_cast<float>(1.0 / 3.0)},
        {"length 3 twice beats length 1 once", 12, {0, 4, 8, 10}, 3, 3, static_cast<float>(1.0 / 3.0)},
        {"length 1 twice beats length 4 once", 12, {0, 2, 4, 9}, 1, 4, 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mox::Series x(static_cast<std::size_t>(c.n)), y(static_cast<std::size_t>(c.n));
        for (int r = 0; r < c.n; ++r) {
            x[static_cast<std::size_t>(r)] = r == 0 ? 7.0f : static_cast<float>(100 + r);
            y[static_cast<std::size_t>(r)] = static_cast<float>(200 + r);
        }
        for (int row : c.rows) y[static_cast<std::size_t>(row)] = 7.0f;
        const mox object(x, y, 1, 1, 1, 0.5f, 0, 1, 0, CMOX, EUCLIDEAN);
        EXPECT_EQ(object.w_prob, c.w_prob);
        EXPECT_EQ(object.w_max, c.w_max);
        EXPECT_EQ(object.f_min, c.f_min);
    }
}

TEST(Summary, DistancePlotMeasures) {
    // w = 2 leaves columns of 2, 1, 1 and 2 kept cells: vertical lines of two lengths, which
    // the measures must not read in a distance plot.
    const mox::Series x = series({0, 1, 3, 7});
    const mox object(x, x, 1, 1, 1, -1.0f, 2, 1, 0, MOX, EUCLIDEAN);
    ASSERT_EQ(object.histV, hist(4, {{1, 2}, {2, 2}}));
    EXPECT_EQ(object.rr, 0.0f);
    EXPECT_EQ(object.v_max, 0);
    expectNothingToCount(object, 1);
}

}  // namespace
