#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/mox.h"
#include "engine/ordpat.h"
#include "support/cli.h"

namespace {

const float nan = std::numeric_limits<float>::quiet_NaN();

// An object whose makeOP and permute embed with m, t and columns; its own construction is
// an ordinary recurrence plot of the same series.
std::unique_ptr<mox> objectFor(const mox::Series& series, int m, int t, int columns) {
    return std::make_unique<mox>(series, columns, m, t, 0.5f, 0, 1, 0);
}

std::string describe(const std::vector<float>& values) {
    std::ostringstream text;
    for (const float v : values) text << v << ' ';
    return text.str();
}

// Counter value the plain search leaves: the code that makeOP writes.
std::int64_t searchedCode(mox& object, std::vector<float> values) {
    std::int64_t count = 0;
    object.permute(0, values.data(), count);
    return count;
}

TEST(OrderPatterns, CodesOfShortVectors) {
    struct Case { const char* name; std::vector<float> values; std::int64_t code; };
    const Case cases[] = {
        {"ranks 0 1 2", {0.1f, 0.2f, 0.3f}, 1},
        {"ranks 0 2 1", {0.1f, 0.3f, 0.2f}, 2},
        {"ranks 1 0 2", {0.2f, 0.1f, 0.3f}, 3},
        {"ranks 2 0 1", {0.3f, 0.1f, 0.2f}, 4},
        {"ranks 2 1 0", {0.3f, 0.2f, 0.1f}, 5},
        {"ranks 1 2 0", {0.2f, 0.3f, 0.1f}, 6},
        {"three equal", {7.0f, 7.0f, 7.0f}, 1},
        // (2,1,1), (2,1,1) with 2 kept first: 2 arrangements; then 1 first, (1,2,1) and (1,1,2)
        {"2 1 1", {2.0f, 1.0f, 1.0f}, 4},
        {"1 2 2", {1.0f, 2.0f, 2.0f}, 1},
        {"negative zero equals zero", {0.0f, -0.0f, 0.0f}, 1},
        {"NaN first", {nan, 1.0f, 2.0f}, 6},
        {"NaN last", {1.0f, 2.0f, nan}, 6},
        {"infinities", {INFINITY, -INFINITY, 0.0f}, 4},
        {"ascending pair", {-1.0f, 3.0f}, 1},
        {"descending pair", {3.0f, -1.0f}, 2},
        {"equal pair", {3.0f, 3.0f}, 1},
        {"NaN pair", {3.0f, nan}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.values.size());
        auto object = objectFor(c.values, n, 1, 1);
        EXPECT_EQ(searchedCode(*object, c.values), c.code);
        std::vector<float> values = c.values;
        EXPECT_EQ(orderPatternCode(values.data(), n), c.code);
        const mox::Series transformed = object->makeOP(c.values);
        EXPECT_EQ(transformed[0], static_cast<float>(c.code));
    }
}

TEST(OrderPatterns, MakeOpWritesEachCodeOverItsRowsFirstValue) {
    // m = 3, t = 1, one column: vector 0 = (0.5, 0.2, 0.9) has ranks 1, 0, 2, code 3;
    // vector 1 = (0.2, 0.9, 0.4) ranks 0, 2, 1, code 2.
    {
        auto object = objectFor({0.5f, 0.2f, 0.9f, 0.4f}, 3, 1, 1);
        EXPECT_EQ(object->makeOP({0.5f, 0.2f, 0.9f, 0.4f}),
                  (mox::Series{3.0f, 2.0f, 0.9f, 0.4f}));
    }
    // Two columns, m = 2, t = 2: vector r = (row r, row r + 2), so n = 4 and nVectors = 3.
    //   vector 0 = (1, 2, 3, 4): ascending, code 1.
    //   vector 1 = (5, 6, 8, 7): the first two arrangements keep 5 and 6 in front:
    //     (5, 6, 8, 7), then (5, 6, 7, 8), sorted: code 2.
    //   vector 2 = (3, 4, 0, 9): 3 and 4 in front cover 2 * 3! = 12 arrangements; with 0 in
    //     front, 4 in second place covers 2 more; then (0, 3, 4, 9) is sorted: code 15.
    // Rows 3 and 4 and every second column stay as they were.
    const mox::Series series = {1, 2, 5, 6, 3, 4, 8, 7, 0, 9};
    auto object = objectFor(series, 2, 2, 2);
    EXPECT_EQ(object->makeOP(series), (mox::Series{1, 2, 2, 6, 15, 4, 8, 7, 0, 9}));
}

TEST(OrderPatterns, WarnsOnceWhenThereIsOnlyOneComponent) {
    const mox::Series series = {3.0f, 1.0f, 2.0f};
    auto object = objectFor(series, 1, 1, 1);
    testing::internal::CaptureStderr();
    const mox::Series first = object->makeOP(series);
    const mox::Series second = object->makeOP(series);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: Order patterns not created (dimension must be larger than one).\n");
    EXPECT_EQ(first, series);
    EXPECT_EQ(second, series);
    EXPECT_TRUE(object->opWarned);

    // Two columns with m = 1 make two components: transformed, no warning.
    const mox::Series pairs = {2.0f, 1.0f, 1.0f, 2.0f};
    auto paired = objectFor(pairs, 1, 1, 2);
    testing::internal::CaptureStderr();
    EXPECT_EQ(paired->makeOP(pairs), (mox::Series{2.0f, 1.0f, 1.0f, 2.0f}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(paired->opWarned);
}

// Under the order-pattern norm construction replaces both series by their codes and the
// threshold by 0.001.  Series 1 2 1 2 3 with m = 2: vectors (1,2) (2,1) (1,2) (2,3), codes
// 1 2 1 1; the last row keeps its value.
TEST(OrderPatterns, ConstructionComparesCodes) {
    const mox::Series series = {1, 2, 1, 2, 3};
    mox plot(series, series, 1, 2, 1, 0.3f, 0, 1, 0, MOX, OP);
    EXPECT_EQ(plot.x, (mox::Series{1, 2, 1, 1, 3}));
    EXPECT_EQ(plot.y, plot.x);
    EXPECT_EQ(plot.e, 0.001f);
    EXPECT_FALSE(plot.distancePlot);
    EXPECT_EQ(plot.nRecurrences, 3 * 3 + 1);  // code 1 at vectors 0, 2, 3; code 2 at 1

    // A distance plot stays one; its points carry code differences, column by column.
    mox distances(series, series, 1, 2, 1, -1.0f, 1, 1, 1, MOX, OP);
    EXPECT_TRUE(distances.distancePlot);
    EXPECT_EQ(distances.e, 0.001f);
    EXPECT_EQ(distances.points, (std::vector<float>{
                                    1, 2, 1,  1, 3, 0,  1, 4, 0,
                                    2, 1, 1,  2, 3, 1,  2, 4, 1,
                                    3, 1, 0,  3, 2, 1,  3, 4, 0,
                                    4, 1, 0,  4, 2, 1,  4, 3, 0,
                                    -9999, -9999, -9999}));
}

TEST(OrderPatterns, ConstructionWarnsOnceForBothSeries) {
    testing::internal::CaptureStderr();
    mox cross({1, 2, 3}, {3, 2, 1}, 1, 1, 1, 0.5f, 0, 1, 0, CMOX, OP);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: Order patterns not created (dimension must be larger than one).\n");
    EXPECT_EQ(cross.x, (mox::Series{1, 2, 3}));
    EXPECT_EQ(cross.y, (mox::Series{3, 2, 1}));
    EXPECT_EQ(cross.e, 0.001f);
}

// The program under -n OP: the codes 1 2 1 1 of the series above, w = 0.  Cells recur where
// codes are equal: 10 of 16, RR = 0.625.  Diagonal lines: the main diagonal (4) and six single
// points (three and their mirrors), DET = 4/10; vertical lines 1 and 2 in columns 0, 2 and 3
// and 1 in column 1, LAM = 6/10; L_max = 4.
TEST(OrderPatterns, ProgramRunUnderTheOrderPatternNorm) {
    cli::Sandbox box;
    box.write("a.txt", "1\n2\n1\n2\n3\n");
    const cli::Result run = box.run({"-s", "-i", "a.txt", "-m", "2", "-n", "OP", "-w", "0", "-o", "res.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string results = box.read("res.txt");
    const std::string values = results.substr(results.find('\n') + 1);
    const std::string expected = "0.625\t0.4\t0.64\t0.6\t1.5\t4\t";  // RR DET DET/RR LAM LAM/DET L_max
    EXPECT_EQ(values.substr(0, expected.size()), expected);
}

// Every sequence of ranks 0 .. k-1 over n places with each rank present (every order with
// ties that n values can have).
std::vector<std::vector<float>> rankedOrders(int n) {
    std::vector<std::vector<float>> orders;
    std::vector<int> digits(static_cast<std::size_t>(n), 0);
    for (;;) {
        std::vector<bool> present(static_cast<std::size_t>(n), false);
        int largest = 0;
        for (const int d : digits) {
            present[static_cast<std::size_t>(d)] = true;
            largest = std::max(largest, d);
        }
        bool dense = true;
        for (int d = 0; d <= largest; ++d) dense = dense && present[static_cast<std::size_t>(d)];
        if (dense) orders.emplace_back(digits.begin(), digits.end());
        int place = 0;
        while (place < n && ++digits[static_cast<std::size_t>(place)] == n)
            digits[static_cast<std::size_t>(place++)] = 0;
        if (place == n) return orders;
    }
}

TEST(OrderPatterns, FastCodeEqualsThePlainSearch) {
    std::vector<std::vector<float>> vectors;
    for (int n = 2; n <= 6; ++n) {
        const auto orders = rankedOrders(n);
        vectors.insert(vectors.end(), orders.begin(), orders.end());
    }
    std::vector<float> distinct = {0, 1, 2, 3, 4, 5, 6};
    do vectors.push_back(distinct);
    while (std::next_permutation(distinct.begin(), distinct.end()));
    for (int n = 2; n <= 7; ++n) {
        std::vector<float> ascending;
        for (int i = 0; i < n; ++i) ascending.push_back(static_cast<float>(i));
        for (int i = 0; i < n; ++i) {
            std::vector<float> withNan = ascending;
            withNan[static_cast<std::size_t>(i)] = nan;
            vectors.push_back(withNan);
            withNan[static_cast<std::size_t>(n - 1 - i)] = nan;
            vectors.push_back(withNan);
        }
    }
    ASSERT_EQ(vectors.size(), 3u + 13u + 75u + 541u + 4683u + 5040u + 2u * (2 + 3 + 4 + 5 + 6 + 7));

    auto object = objectFor(std::vector<float>(7, 0.0f), 7, 1, 1);
    for (const auto& values : vectors) {
        const int n = static_cast<int>(values.size());
        object->m = n;
        std::vector<float> work = values;
        ASSERT_EQ(orderPatternCode(work.data(), n), searchedCode(*object, values))
            << describe(values);
    }
}

TEST(OrderPatterns, CodesUpToTwentyComponentsAreExactIn64Bits) {
    const std::int64_t factorial19 = 121645100408832000LL;
    const std::int64_t factorial20 = 2432902008176640000LL;
    std::vector<float> ascending;
    for (int i = 0; i < 20; ++i) ascending.push_back(static_cast<float>(i));

    // 1, 0, 2, ..., 19: the 19! arrangements with 1 in front come first, then the sorted one.
    std::vector<float> swapped = ascending;
    std::swap(swapped[0], swapped[1]);
    // 1, 2, ..., 19, 0: the last arrangement visited, as ranks 1, 2, 0 are for n = 3.
    std::vector<float> rotated(ascending.begin() + 1, ascending.end());
    rotated.push_back(0.0f);
    std::vector<float> withNan = ascending;
    withNan[10] = nan;

    struct Case { const char* name; std::vector<float> values; std::int64_t code; };
    const Case cases[] = {
        {"ascending", ascending, 1},
        {"first two exchanged", swapped, factorial19 + 1},
        {"smallest last", rotated, factorial20},
        {"NaN", withNan, factorial20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> work = c.values;
        EXPECT_EQ(orderPatternCode(work.data(), 20), c.code);
    }

    // 13! passes 32 bits; the float written is the 64-bit code rounded.
    const mox::Series series = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0};
    auto object = objectFor(series, 13, 1, 1);
    EXPECT_EQ(object->makeOP(series)[0], static_cast<float>(6227020800LL));
}

}  // namespace
