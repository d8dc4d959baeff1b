/*
 * Compares engine::argsort, called with floats and with doubles, against std::stable_sort on row
 * numbers, over empty, tiny, tied and widely spread input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/argsort.h"
#include "engine/random.h"

namespace {

// The radix order equals a stable sort by value (as floats) on values with many ties, both
// zeros, both signs, infinities and subnormals, and on values sharing their high bits.
TEST(Argsort, EqualsAStableSortByValueThenRow) {
    const float specials[] = {-0.0f, 0.0f, -1.5f, 1.5f, 3.0f, -3.0f, 1e-40f, -1e-40f,
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    engine::Pcg32 random(5, 1);
    struct Case { const char* name; std::size_t n; int kind; };
    const Case cases[] = {{"empty", 0, 0}, {"one", 1, 0}, {"ties and signs", 5000, 0}, {"one binade", 5000, 1},
                          {"wide", 70000, 2}};
    // Shared by all cases and both element types, so contents left from an earlier call must not
    // affect a later one.
    engine::ArgsortBuffers buffers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> values(c.n);
        for (double& v : values) {
            if (c.kind == 0) v = random.below(2) ? static_cast<double>(specials[random.below(10)]) : static_cast<double>(random.below(7)) - 3.0;
            // The values run from 1 to 1 + 999/1024, so sign and exponent are the same and the
            // mantissa decides; 5000 draws from 1000 values force ties.
            if (c.kind == 1) v = 1.0 + static_cast<double>(random.below(1000)) / 1024.0;
            if (c.kind == 2) v = (random.uniform() - 0.5) * std::pow(10.0, static_cast<double>(random.below(60)) - 30.0);
        }
        // Doubles are ordered by their value rounded to float, so one expected order serves both
        // calls, and doubles that round to the same float stay in row order.
        std::vector<float> rounded(values.begin(), values.end());
        std::vector<std::uint32_t> expected(c.n);
        for (std::size_t j = 0; j < c.n; ++j) expected[j] = static_cast<std::uint32_t>(j);
        std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) { return rounded[a] < rounded[b]; });
        // No row has this number, so an entry that argsort leaves unwritten fails the comparison.
        // The refill before the second call keeps the first result from hiding such a gap.
        std::vector<std::uint32_t> order(c.n, 0xffffffffu);
        engine::argsort(rounded.data(), c.n, order.data(), buffers);
        EXPECT_EQ(order, expected);
        std::fill(order.begin(), order.end(), 0xffffffffu);
        engine::argsort(values.data(), c.n, order.data(), buffers);
        EXPECT_EQ(order, expected);
    }
}

}  // namespace
