/*
 * Ranks a data value among its surrogates' values and checks the resulting p-values, mean,
 * deviation and extremes. Each test builds a few hand-made Measures with withRate, passes them to
 * rankTests and reads one entry of the returned array by index. The expected numbers are small
 * enough to count by hand, including ties and undefined values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/significance.h"

namespace {

using engine::Measures;

const float nan = std::numeric_limits<float>::quiet_NaN();

// Measures whose RR is `rr` and whose F_min is `fMin`; DET 0.5 throughout.
Measures withRate(float rr, float fMin = 0.25f) {
    // Value initialisation zeroes every measure not set below.
    Measures q{};
    q.rr = rr;
    q.det = 0.5f;
    q.f_min = fMin;
    return q;
}

constexpr std::size_t RR = 0, DET_RR = 2, F_MIN = 18;

// Data RR 0.3 against surrogates 0.1 0.3 0.3 0.5: three at or above, three at or below.
TEST(RankTests, CountsTiesOnBothSidesAndTheSampleDeviation) {
    const std::vector<Measures> surrogates{withRate(0.1f), withRate(0.3f), withRate(0.3f), withRate(0.5f)};
    const engine::MeasureTest t = engine::rankTests(withRate(0.3f), surrogates)[RR];
    EXPECT_EQ(t.value, static_cast<double>(0.3f));
    // Widened from float, since 0.1f differs from the double 0.1 and min and max are compared
    // exactly.
    const double a = 0.1f, b = 0.3f, c = 0.5f;
    const double mean = (a + b + b + c) / 4;
    EXPECT_DOUBLE_EQ(t.mean, mean);
    EXPECT_DOUBLE_EQ(t.sd, std::sqrt(((a - mean) * (a - mean) + 2 * (b - mean) * (b - mean) + (c - mean) * (c - mean)) / 3));
    EXPECT_EQ(t.min, a);
    EXPECT_EQ(t.max, c);
    // The data counts as one more member on both sides: (1 + 3) / (4 + 1).
    EXPECT_DOUBLE_EQ(t.pUpper, 4.0 / 5);
    EXPECT_DOUBLE_EQ(t.pLower, 4.0 / 5);
    EXPECT_DOUBLE_EQ(t.pTwo, 1.0) << "2 * 4/5 held at 1";
    EXPECT_EQ(t.leftOut, 0);
}

TEST(RankTests, UndefinedValuesAreLeftOut) {
    // RR 0 leaves DET/RR undefined; F_min -1 means no white line; a NaN is no value.
    const std::vector<Measures> surrogates{withRate(0.0f, -1), withRate(0.2f), withRate(0.25f, nan)};
    const std::array<engine::MeasureTest, 19> t = engine::rankTests(withRate(0.5f), surrogates);
    // DET/RR is 0.5/0, 0.5/0.2 and 0.5/0.25, so one is dropped and p has the denominator 2 + 1.
    EXPECT_EQ(t[DET_RR].leftOut, 1);
    EXPECT_DOUBLE_EQ(t[DET_RR].pUpper, 3.0 / 3) << "the data's 1 below both others' 2.5 and 2";
    EXPECT_DOUBLE_EQ(t[DET_RR].pLower, 1.0 / 3);
    EXPECT_EQ(t[F_MIN].leftOut, 2);
    EXPECT_DOUBLE_EQ(t[F_MIN].pUpper, 2.0 / 2) << "one left, equal to the data's";
    EXPECT_TRUE(std::isnan(t[F_MIN].sd)) << "one value has no sample deviation";
    // RR 0 is still a valid RR, so all three surrogates count here: (1 + 0) / (3 + 1).
    EXPECT_DOUBLE_EQ(t[RR].pUpper, 1.0 / 4);
    EXPECT_DOUBLE_EQ(t[RR].pTwo, 2.0 / 4);

    const engine::MeasureTest undefined = engine::rankTests(withRate(0.0f), surrogates)[DET_RR];
    for (const double v : {undefined.value, undefined.mean, undefined.sd, undefined.min, undefined.max,
                           undefined.pUpper, undefined.pLower, undefined.pTwo})
        EXPECT_TRUE(std::isnan(v)) << "the data's own value undefined";
}

}  // namespace
