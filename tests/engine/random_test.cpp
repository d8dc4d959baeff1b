#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "engine/random.h"

namespace {

TEST(Pcg32, ReproducesTheReferenceOutputs) {
    engine::Pcg32 random(42, 54);
    for (std::uint32_t expected : {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu})
        EXPECT_EQ(random.next(), expected);
}

// Frequencies and moments over many draws, far inside the tolerance of a correct generator and
// far outside that of a biased bound, a wrong scale or a one-sided Gaussian.
TEST(Pcg32, DistributionsHaveTheirMoments) {
    engine::Pcg32 random(1, 1);
    const int draws = 300000;
    int counts[3] = {};
    for (int d = 0; d < draws; ++d) ++counts[random.below(3)];
    for (int c : counts) EXPECT_NEAR(c, draws / 3, 1500);
    const std::uint32_t large = 0x80000001u;  // half the outputs fall in the rejected remainder
    long upperHalf = 0;
    for (int d = 0; d < draws; ++d) {
        const std::uint32_t v = random.below(large);
        ASSERT_LT(v, large);
        upperHalf += v >= large / 2;
    }
    EXPECT_NEAR(static_cast<double>(upperHalf) / draws, 0.5, 0.01);
    double sum = 0, squares = 0, lowest = 1, highest = 0;
    for (int d = 0; d < draws; ++d) {
        const double u = random.uniform();
        lowest = std::min(lowest, u);
        highest = std::max(highest, u);
        sum += u;
    }
    EXPECT_GE(lowest, 0.0);
    EXPECT_LT(highest, 1.0);
    EXPECT_NEAR(sum / draws, 0.5, 0.005);
    sum = 0;
    for (int d = 0; d < draws; ++d) {
        const double g = random.gaussian();
        sum += g;
        squares += g * g;
    }
    EXPECT_NEAR(sum / draws, 0.0, 0.01);
    EXPECT_NEAR(squares / draws, 1.0, 0.01);
}

}  // namespace
