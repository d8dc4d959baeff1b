#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/mox.h"

namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();

// An object of the given embedding and norm; its own series only has to be long enough for
// one embedded vector, since the distances below are taken between vectors of other arrays.
std::unique_ptr<mox> objectFor(int norm, int m, int t, int columns) {
    const mox::Series x(static_cast<std::size_t>((m - 1) * t + 4) * static_cast<std::size_t>(columns), 0.0f);
    testing::internal::CaptureStderr();  // whatever the order-pattern transform has to say
    auto object = std::make_unique<mox>(x, x, columns, m, t, 0.5f, 1, 1, 0, MOX, norm);
    testing::internal::GetCapturedStderr();
    return object;
}

long double distanceOf(int norm, int m, int t, int columns, const std::vector<float>& a,
                       const std::vector<float>& b) {
    return objectFor(norm, m, t, columns)->distance(a.data(), b.data());
}

TEST(Distance, EachNormOnOnePair) {
    // Component differences -3, 4 and 0.
    const std::vector<float> a = {1, 5, -2};
    const std::vector<float> b = {4, 1, -2};
    const struct {
        const char* name;
        int norm;
        long double expected;
    } cases[] = {
        {"EUCLIDEAN", EUCLIDEAN, 5.0L},
        {"MAX", MAX, 4.0L},
        {"MIN", MIN, 7.0L},
        {"OP", OP, 3.0L},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(distanceOf(c.norm, 1, 1, 3, a, b), c.expected);
    }
}

TEST(Distance, OrderPatternCodesCompareOnlyTheFirstValue) {
    const std::vector<float> a = {2, 100, -50, 8, 1, 1};
    const std::vector<float> b = {5, 0, 0, 0, 9, 9};
    EXPECT_EQ(distanceOf(OP, 2, 1, 2, a, b), 3.0L);
    EXPECT_EQ(distanceOf(OP, 3, 1, 1, a, b), 3.0L);
}

TEST(Distance, EuclideanSumsAndRootsInExtendedPrecision) {
    // 2^62 + 1 needs 63 bits; the root 2^31 + 2^-32 is one extended-precision step above 2^31.
    const std::vector<float> a = {2147483648.0f, 0.0f};
    const std::vector<float> b = {0.0f, 1.0f};
    EXPECT_EQ(distanceOf(EUCLIDEAN, 1, 1, 2, a, b), 2147483648.0L + 0x1p-32L);
}

TEST(Distance, MaxTakesTheLargestAbsoluteDifferenceAndPassesOverNaN) {
    // Only a strictly larger difference replaces the result, which a NaN never is.
    EXPECT_EQ(distanceOf(MAX, 1, 1, 3, {nan, -1, 2}, {0, 3, 1}), 4.0L);
    EXPECT_EQ(distanceOf(MAX, 1, 1, 3, {-1, 2, nan}, {3, 1, 0}), 4.0L);
    EXPECT_TRUE(std::isnan(distanceOf(EUCLIDEAN, 1, 1, 3, {-1, 2, nan}, {3, 1, 0})));
    EXPECT_TRUE(std::isnan(distanceOf(MIN, 1, 1, 3, {-1, 2, nan}, {3, 1, 0})));
}

TEST(Distance, MinRoundsItsRunningSumAsTheVariantSays) {
    // Differences 1 and four times 3e-8: each small term is lost in a single-precision sum,
    // and adds up to more than half a step of 1.0f in an extended one.
    const std::vector<float> a = {1, 3e-8f, 3e-8f, 3e-8f, 3e-8f};
    const std::vector<float> b = {0, 0, 0, 0, 0};
    const long double d = distanceOf(MIN, 1, 1, 5, a, b);
    if (variant::x86_64i) {
        EXPECT_EQ(d, 1.0L + 4.0L * static_cast<long double>(3e-8f));
        EXPECT_EQ(static_cast<float>(d), std::nextafter(1.0f, 2.0f));
    } else {
        EXPECT_EQ(d, 1.0L);
    }
}

TEST(Distance, ComponentsRunRowByRowThenColumnByColumn) {
    // m = 2, t = 2, three columns: the vector takes rows 0 and 2; row 1 must not be read.
    // Row by row the three small differences come first and add up before the 1 arrives;
    // column by column each is lost against the 1.
    const std::vector<float> a = {3e-8f, 3e-8f, 3e-8f, 1000, 1000, 1000, 1, 0, 0};
    const std::vector<float> b = {0, 0, 0, -500, -500, -500, 0, 0, 0};
    const long double d = distanceOf(MIN, 2, 2, 3, a, b);
    if (variant::x86_64i) {
        EXPECT_EQ(d, 1.0L + 3.0L * static_cast<long double>(3e-8f));
    } else {
        EXPECT_EQ(d, static_cast<long double>(std::nextafter(1.0f, 2.0f)));
    }
    EXPECT_EQ(distanceOf(MAX, 2, 2, 3, a, b), 1.0L);
}

TEST(Embedding, SizesAndAddressing) {
    // 100 rows of two columns: row r holds r^2 and 2r.  m = 3, t = 2: vector 0 takes rows
    // 0, 2, 4 and vector 1 rows 1, 3, 5; the differences are 1, 2, 5, 2, 9, 2.
    mox::Series x;
    for (int r = 0; r < 100; ++r) {
        x.push_back(static_cast<float>(r * r));
        x.push_back(static_cast<float>(2 * r));
    }
    const struct {
        const char* name;
        int norm;
        long double expected;
    } cases[] = {
        {"EUCLIDEAN", EUCLIDEAN, std::sqrt(119.0L)},
        {"MAX", MAX, 9.0L},
        {"MIN", MIN, 21.0L},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const mox object(x, x, 2, 3, 2, 0.5f, 1, 1, 0, MOX, c.norm);
        EXPECT_EQ(object.nPoints, 100);
        EXPECT_EQ(object.nVectors, 96);
        EXPECT_EQ(object.histL.size(), 98u);
        EXPECT_EQ(object.histL.back(), -1);
        EXPECT_EQ(object.distance(object.x.data(), object.x.data() + 2), c.expected);
    }
}

TEST(Embedding, IncompleteLastRowIsDropped) {
    const mox::Series ten(10, 1.0f);
    const mox one(ten, ten, 3, 1, 1, 0.5f, 1, 1, 0, MOX, EUCLIDEAN);
    EXPECT_EQ(one.nPoints, 3);
    EXPECT_EQ(one.nVectors, 3);
    const mox two(ten, ten, 3, 2, 1, 0.5f, 1, 1, 0, MOX, EUCLIDEAN);
    EXPECT_EQ(two.nVectors, 2);
    // m = 1: the delay plays no part.
    const mox delayed(ten, ten, 1, 1, 7, 0.5f, 1, 1, 0, MOX, EUCLIDEAN);
    EXPECT_EQ(delayed.nVectors, 10);
}

TEST(Construction, SingleSeriesIsARecurrencePlotUnderTheEuclideanNorm) {
    // Rows (0, 0), (3, 4), (0, 0) in two columns: distances 5 and 0; e = 1 keeps the pair
    // of equal rows only.
    const mox object(mox::Series{0, 0, 3, 4, 0, 0}, 2, 1, 1, 1.0f, 1, 1, 1);
    EXPECT_EQ(object.mode, MOX);
    EXPECT_EQ(object.norm, EUCLIDEAN);
    EXPECT_TRUE(object.y.empty());
    EXPECT_FALSE(object.distancePlot);
    EXPECT_EQ(object.distance(object.x.data(), object.x.data() + 2), 5.0L);
    EXPECT_EQ(object.nRecurrences, 2);
    EXPECT_EQ(object.points, (std::vector<float>{1, 3, 1, 3, 1, 1, -9999, -9999, -9999}));
}

TEST(Construction, OrderPatternsReplaceTheThresholdButKeepTheDistancePlotFlag) {
    const struct {
        const char* name;
        float e;
        bool distancePlot;
    } cases[] = {{"threshold 0.5", 0.5f, false}, {"negative threshold", -1.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const mox::Series x = {3, 1, 2, 5, 4, 0, 6, 2};
        testing::internal::CaptureStderr();
        const mox object(x, x, 1, 2, 1, c.e, 1, 1, 0, MOX, OP);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(object.e, 0.001f);
        EXPECT_EQ(object.distancePlot, c.distancePlot);
    }
}

}  // namespace
