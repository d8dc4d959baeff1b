// The picture a scan counts: every block's recurrence points (or cells, or summed distances)
// as made from the point list of the same plot, whatever the scan, its threads or its parts;
// and the pixels drawn from them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/analyse.h"
#include "engine/params.h"
#include "engine/parts.h"
#include "engine/picture.h"
#include "engine/scan/blocks.h"
#include "support/reference.h"

namespace {

using engine::Count;
using engine::Mode;
using engine::Norm;
using reference::orbit;
using engine::PictureCounts;
namespace picture = engine::picture;

// The picture of side `side` made from a point list (i + 1, j + 1, value) of a plot of n.
PictureCounts fromPoints(const std::vector<float>& points, int n, int side, bool distancePlot) {
    PictureCounts p;
    p.side = side;
    const std::size_t blocks = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    if (distancePlot) {
        p.sums.assign(blocks, 0.0);
        // Column by column, each column's sums in row order first.
        std::vector<double> column(static_cast<std::size_t>(side), 0.0);
        for (std::size_t k = 0; k < points.size(); k += 3) {
            const int i = static_cast<int>(points[k]) - 1, j = static_cast<int>(points[k + 1]) - 1;
            column[static_cast<std::size_t>(picture::blockOf(j, n, side))] += static_cast<double>(points[k + 2]);
            const bool columnEnds = k + 3 == points.size() || static_cast<int>(points[k + 3]) - 1 != i;
            if (!columnEnds) continue;
            for (int r = 0; r < side; ++r) {
                p.sums[static_cast<std::size_t>(picture::blockOf(i, n, side) * side + r)] += column[static_cast<std::size_t>(r)];
                column[static_cast<std::size_t>(r)] = 0.0;
            }
        }
    } else if (side == n) {
        p.cells.assign(picture::wordsPerColumn(n) * static_cast<std::size_t>(n), 0);
        for (std::size_t k = 0; k < points.size(); k += 3) {
            const std::size_t i = static_cast<std::size_t>(points[k]) - 1, j = static_cast<std::size_t>(points[k + 1]) - 1;
            p.cells[i * picture::wordsPerColumn(n) + j / 64] |= std::uint64_t{1} << (j % 64);
        }
    } else {
        p.blocks.assign(blocks, 0);
        for (std::size_t k = 0; k < points.size(); k += 3) {
            const int i = static_cast<int>(points[k]) - 1, j = static_cast<int>(points[k + 1]) - 1;
            ++p.blocks[static_cast<std::size_t>(picture::blockOf(i, n, side) * side + picture::blockOf(j, n, side))];
        }
    }
    return p;
}

std::string difference(const PictureCounts& got, const PictureCounts& expected) {
    if (got.side != expected.side) return "side " + std::to_string(got.side);
    if (got.blocks != expected.blocks) return "blocks";
    if (got.cells != expected.cells) return "cells";
    if (got.sums.size() != expected.sums.size()) return "sums' size";
    for (std::size_t k = 0; k < got.sums.size(); ++k)
        if (!(got.sums[k] == expected.sums[k])) return "sum " + std::to_string(k);  // exactly, in the same order
    return "";
}

struct Case {
    const char* name;
    Mode mode;
    Norm norm;
    int m, t, w;
    float e;
};

// Every mode and norm; Theiler windows of none, 1 and 5; distance plots; every cell recurrent.
const Case cases[] = {
    {"recurrence, Euclidean", Mode::MOX, Norm::EUCLIDEAN, 3, 2, 1, 0.9f},
    {"recurrence, maximum, no window", Mode::MOX, Norm::MAX, 2, 3, 0, 0.7f},
    {"recurrence, minimum, window 5", Mode::MOX, Norm::MIN, 3, 1, 5, 0.5f},
    {"recurrence, order patterns", Mode::MOX, Norm::OP, 3, 1, 1, 0.0f},
    {"cross, Euclidean", Mode::CMOX, Norm::EUCLIDEAN, 2, 2, 1, 0.8f},
    {"joint, maximum", Mode::JMOX, Norm::MAX, 2, 1, 1, 0.9f},
    {"wholly recurrent", Mode::MOX, Norm::MAX, 2, 1, 0, 1e6f},
    {"distance plot", Mode::MOX, Norm::EUCLIDEAN, 2, 1, 1, -1.0f},
    {"distance plot, window 7, minimum", Mode::MOX, Norm::MIN, 2, 2, 7, -1.0f},
    {"cross distance plot, no window", Mode::CMOX, Norm::MAX, 2, 1, 0, -1.0f},
};

// Every scan, on 1 and 3 threads, and the parts of a split joined, count what the point list
// of the plain scan holds, for sides that divide the plot, that do not, and one cell each.
TEST(Picture, ScansCountWhatThePointListHolds) {
    const std::vector<float> x = orbit(90, 1), y = orbit(90, 2);
    const engine::Rows xRows{x.data(), 0, x.size()}, yRows{y.data(), 0, y.size()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Params p;
        p.mode = c.mode;
        p.norm = c.norm;
        p.m = c.m;
        p.t = c.t;
        p.w = c.w;
        p.e = c.e;
        p.distancePlot = c.e < 0;
        p.keepPoints = true;
        p.method = engine::ScanMethod::allPairs;
        engine::Sink quiet;
        const engine::Result plain = engine::analyse(xRows, yRows, p, quiet);
        const int n = plain.nVectors;
        for (const int side : {n, n - 1, 16, 17, 1}) {
            SCOPED_TRACE("side " + std::to_string(side));
            const PictureCounts expected = fromPoints(plain.points, n, side, p.distancePlot);
            engine::Params drawn = p;
            drawn.keepPoints = false;
            drawn.picture = side;
            for (const auto method : {engine::ScanMethod::allPairs, engine::ScanMethod::portable, engine::ScanMethod::automatic})
                for (const int threads : {1, 3}) {
                    SCOPED_TRACE("method " + std::to_string(static_cast<int>(method)) + ", threads " + std::to_string(threads));
                    drawn.method = method;
                    drawn.threads = threads;
                    const engine::Result r = engine::analyse(xRows, yRows, drawn, quiet);
                    EXPECT_EQ(difference(r.picture, expected), "");
                    EXPECT_EQ(r.nRecurrences, plain.nRecurrences);
                }
            drawn.method = engine::ScanMethod::automatic;
            for (const int count : {2, 3, 7}) {
                SCOPED_TRACE(std::to_string(count) + " parts");
                const std::vector<int> borders = engine::splitColumns(xRows, yRows, drawn, count);
                std::vector<engine::Part> parts;
                for (std::size_t k = 0; k + 1 < borders.size(); ++k) {
                    const engine::Part part = engine::analysePart(xRows, yRows, drawn, borders[k], borders[k + 1], quiet);
                    const std::vector<char> bytes = engine::partBytes(part);
                    parts.push_back(engine::partFromBytes(bytes.data(), bytes.size()));
                }
                EXPECT_EQ(difference(engine::joinParts(std::move(parts), quiet).picture, expected), "");
            }
            if (HasFailure()) return;
        }
    }
}

// Distances of every size, whose sums in double depend on their order: the threads and the
// parts of a split sum each column of blocks in column order, as one thread does.
TEST(Picture, DistanceSumsKeepTheirOrder) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> exponent(-6.0f, 6.0f);
    std::vector<float> x(300);
    for (float& v : x) v = std::pow(10.0f, exponent(rng));
    const engine::Rows rows{x.data(), 0, x.size()};
    engine::Params p;
    p.m = 2;
    p.e = -1.0f;
    p.distancePlot = true;
    p.keepPoints = true;
    engine::Sink quiet;
    const engine::Result plain = engine::analyse(rows, rows, p, quiet);
    p.keepPoints = false;
    for (const int side : {1, 2, 3}) {
        SCOPED_TRACE("side " + std::to_string(side));
        const PictureCounts expected = fromPoints(plain.points, plain.nVectors, side, true);
        p.picture = side;
        p.threads = 4;
        EXPECT_EQ(difference(engine::analyse(rows, rows, p, quiet).picture, expected), "");
        p.threads = 1;
        const std::vector<int> borders = engine::splitColumns(rows, rows, p, 5);
        std::vector<engine::Part> parts;
        for (std::size_t k = 0; k + 1 < borders.size(); ++k)
            parts.push_back(engine::analysePart(rows, rows, p, borders[k], borders[k + 1], quiet));
        EXPECT_EQ(difference(engine::joinParts(std::move(parts), quiet).picture, expected), "");
    }
}

// Runs of one row each, over every row of a long column, land in the blocks that hold them,
// also where a row lies next to a block's border: each block counts its height.
TEST(Picture, LongColumnsInBlocks) {
    for (const int n : {1000003, 999999})
        for (const int side : {16, 997, 2048}) {
            SCOPED_TRACE(std::to_string(n) + " in " + std::to_string(side));
            engine::Result r;
            r.picture.side = side;
            r.picture.blocks.assign(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
            engine::scan::PictureTally tally(n, r.picture, r.picture);
            std::vector<int> edges;
            for (int j = 0; j < n; j += 2) edges.insert(edges.end(), {j, j + 1});  // every other row
            tally.runs(n - 1, edges.data(), static_cast<int>(edges.size() / 2), {1, 0});
            tally.runs(n - 1, std::vector<int>{1, n}.data(), 1, {1, 0});  // the rest but row 0 in one run
            const Count* column = &r.picture.blocks[static_cast<std::size_t>(side - 1) * static_cast<std::size_t>(side)];
            for (int b = 0; b < side; ++b) {
                const Count first = picture::blockStart(b, n, side), end = picture::blockStart(b + 1, n, side);
                const Count evenRows = (end + 1) / 2 - (first + 1) / 2;
                ASSERT_EQ(column[b], evenRows + (end - first) - (b == 0 ? 1 : 0)) << b;
            }
        }
}

// Parts whose pictures differ from the first part's are refused.
TEST(Picture, PartsOfAnotherPictureAreRefused) {
    const std::vector<float> x = orbit(60, 3);
    const engine::Rows rows{x.data(), 0, x.size()};
    engine::Params p;
    p.e = 0.5f;
    p.picture = 16;
    engine::Sink quiet;
    engine::PartJoin join;
    join.add(engine::analysePart(rows, rows, p, 0, 20, quiet));
    engine::Params other = p;
    other.picture = 17;
    EXPECT_THROW(join.add(engine::analysePart(rows, rows, other, 20, 60, quiet)), std::invalid_argument);
    other.picture = 0;
    EXPECT_THROW(join.add(engine::analysePart(rows, rows, other, 20, 60, quiet)), std::invalid_argument);
}

TEST(Picture, Sides) {
    struct SideCase {
        int n, asked, side;
        const char* error;
    };
    const SideCase sides[] = {
        {8192, picture::cellsOrDefault, 8192, ""},
        {8193, picture::cellsOrDefault, 2048, ""},
        {100000, picture::everyCell, 100000, "--png-size 0 draws at most 65536 vectors cell by cell; the plot has 100000"},
        {65536, picture::everyCell, 65536, ""},
        {990, 1000, 1000, "--png-size 1000 is larger than the plot (990 vectors)"},
        {990, 990, 990, ""},
        {0, picture::cellsOrDefault, 0, ""},
    };
    for (const SideCase& c : sides) {
        SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.asked));
        EXPECT_EQ(picture::sideError(c.n, c.asked), c.error);
        if (*c.error == '\0') EXPECT_EQ(picture::sideFor(c.n, c.asked), c.side);
    }
    // Blocks cover the plot's rows in order, each row in the block blockOf names.
    for (const int n : {16, 17, 990, 1000003})
        for (const int side : {16, 7, n}) {
            if (side > n) continue;
            for (int r = 0; r < side; ++r)
                for (const int j : {picture::blockStart(r, n, side), picture::blockStart(r + 1, n, side) - 1})
                    ASSERT_EQ(picture::blockOf(j, n, side), r) << n << " " << side << " " << j;
        }
}

// Grey is the share of white, rounded half up; pixels by hand on a plot of 4 in 2 x 2 blocks
// and cell by cell; a distance plot's colours and the top of its scale.
TEST(Picture, Pixels) {
    EXPECT_EQ(picture::grey(0, 4), 255);
    EXPECT_EQ(picture::grey(4, 4), 0);
    EXPECT_EQ(picture::grey(1, 2), 127);  // 255 - 512 / 4
    EXPECT_EQ(picture::grey(1, 4), 191);  // 63.75 rounds to 64
    EXPECT_EQ(picture::grey(1, 8), 223);  // 31.875 rounds to 32
    EXPECT_EQ(picture::grey(Count{1} << 55, Count{1} << 56), 127);

    engine::Result r;
    r.nVectors = 4;
    r.picture.side = 2;
    r.picture.blocks = {4, 1, 0, 2};  // column of blocks 0: rows 0-1, 2-3; then column 1
    const picture::Image blocks = picture::render(r, 1);
    EXPECT_FALSE(blocks.bilevel);
    EXPECT_EQ(blocks.pixels, (std::vector<std::uint8_t>{0, 255, 191, 127}));

    r.picture = PictureCounts{};
    r.picture.side = 4;
    r.picture.cells = {0b0011, 0b0001, 0, 0b1000};  // (0, 0), (0, 1), (1, 0), (3, 3)
    const picture::Image cells = picture::render(r, 0);
    EXPECT_TRUE(cells.bilevel);
    EXPECT_EQ(cells.pixels, (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0}));

    // A distance plot of 3 cell by cell, window 1: the diagonal white, the rest by distance.
    r = engine::Result{};
    r.nVectors = 3;
    r.distancePlot = true;
    r.picture.side = 3;
    r.picture.sums = {0, 1, 4, 1, 0, 2, 4, 2, 0};
    const picture::Image d = picture::render(r, 1);
    EXPECT_EQ(d.channels, 3);
    EXPECT_EQ(d.scaleTop, 4.0);
    auto colour = [&](int row, int column) {
        const std::uint8_t* at = &d.pixels[3 * static_cast<std::size_t>(row * 3 + column)];
        return std::vector<int>{at[0], at[1], at[2]};
    };
    EXPECT_EQ(colour(0, 0), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(colour(2, 0), (std::vector<int>{253, 231, 37}));  // the top of the scale
    EXPECT_EQ(colour(1, 0), (std::vector<int>{picture::viridis(63)[0], picture::viridis(63)[1], picture::viridis(63)[2]}));
    EXPECT_EQ(std::vector<int>(picture::viridis(0), picture::viridis(0) + 3), (std::vector<int>{68, 1, 84}));
}

}  // namespace
