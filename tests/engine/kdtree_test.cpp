#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/kdtree.h"
#include "tools/series.h"

namespace {

// The nearest point by an all-pairs search: exact distances in coordinate order, D > 0,
// |i - j| >= window, the smallest j among equals.
kdtree::Neighbour allPairs(const std::vector<float>& points, int dim, long i, long window, bool maximum) {
    kdtree::Neighbour best;
    const long n = static_cast<long>(points.size()) / dim;
    for (long j = 0; j < n; ++j) {
        if (std::labs(i - j) < window) continue;
        double d = 0;
        for (int a = 0; a < dim; ++a) {
            const double diff = static_cast<double>(points[static_cast<size_t>(i * dim + a)]) -
                                static_cast<double>(points[static_cast<size_t>(j * dim + a)]);
            d = maximum ? std::max(d, std::fabs(diff)) : d + diff * diff;
        }
        if (d > 0 && (best.j < 0 || d < best.distance)) best = {static_cast<int>(j), d};
    }
    return best;
}

// Points 0 .. 5 on a line: duplicates at distance 0 are passed over, ties go to the smallest
// index, and the window passes over close indices.
TEST(KdTree, DuplicatesTiesAndTheWindowOnALine) {
    const std::vector<float> points{5, 3, 5, 7, 3, 5};
    const kdtree::Tree tree(points, 1, 1);
    struct Case { long i, window; int j; double euclidean, maximum; };
    const Case cases[] = {
        {0, 0, 1, 4, 2},   // 3 at j = 1 and 4, 7 at j = 3: all 2 away; j = 2 and 5 coincide with it
        {0, 2, 3, 4, 2},   // j = 1 lies inside the window
        {5, 2, 1, 4, 2},   // j = 0 and 2 coincide, 3 at j = 1 and 7 at j = 3 tie
        {3, 3, 0, 4, 2},   // only j = 0 lies outside the window
        {3, 4, -1, 0, 0},  // none does
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("i = " + std::to_string(c.i) + ", window " + std::to_string(c.window));
        const kdtree::Neighbour e = tree.nearestEuclidean(&points[static_cast<size_t>(c.i)], c.i, c.window);
        const kdtree::Neighbour m = tree.nearestMaximum(&points[static_cast<size_t>(c.i)], c.i, c.window);
        EXPECT_EQ(e.j, c.j);
        EXPECT_EQ(m.j, c.j);
        if (c.j < 0) continue;
        EXPECT_EQ(e.distance, c.euclidean);
        EXPECT_EQ(m.distance, c.maximum);
    }
}

// A cluster of identical points beyond any leaf size, and one point apart.
TEST(KdTree, IdenticalPointsAreNeverTheirOwnNeighbours) {
    std::vector<float> points(100, 1.0f);
    points.push_back(4.0f);
    const kdtree::Tree tree(points, 1, 4);
    EXPECT_EQ(tree.nearestEuclidean(&points[7], 7, 0).j, 100);
    EXPECT_EQ(tree.nearestMaximum(&points[7], 7, 0).distance, 3.0);
    EXPECT_EQ(tree.nearestEuclidean(&points[100], 100, 0).j, 0);
    EXPECT_EQ(tree.nearestMaximum(&points[100], 100, 95).j, 0);
    EXPECT_EQ(tree.nearestMaximum(&points[100], 100, 101).j, -1);
    const std::vector<float> same(10, 2.0f);
    EXPECT_EQ(kdtree::Tree(same, 2, 1).nearestEuclidean(&same[0], 0, 0).j, -1);
}

// Every point of seeded sets, against the all-pairs search: coarse values (many ties and
// duplicates) and fine ones, leaves from one point up, windows 0, 1 and 5, the subtrees built
// on one thread or several.
TEST(KdTree, AgreesWithTheAllPairsSearch) {
    struct Case { const char* name; int n, dim, levels, leafSize, threads; unsigned long seed; };
    const Case cases[] = {
        {"3 levels, dim 3, leaves of 1", 200, 3, 3, 1, 1, 11},
        {"3 levels, dim 3, leaves of 16, 3 threads", 200, 3, 3, 16, 3, 12},
        {"fine, dim 2, leaves of 4, 2 threads", 300, 2, 0, 4, 2, 13},
        {"fine, dim 7, leaves of 8", 300, 7, 0, 8, 1, 14},
        {"5 levels, dim 1, leaves of 2, 4 threads", 150, 1, 5, 2, 4, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(c.seed));
        std::vector<float> points;
        for (double u : series::noise(c.n * c.dim, c.seed))
            points.push_back(c.levels > 0 ? std::floor(static_cast<float>(u) * static_cast<float>(c.levels))
                                          : static_cast<float>(u));
        const kdtree::Tree tree(points, c.dim, c.leafSize, c.threads);
        for (long window : {0L, 1L, 5L})
            for (long i = 0; i < c.n; ++i) {
                const float* q = &points[static_cast<size_t>(i * c.dim)];
                const kdtree::Neighbour e = tree.nearestEuclidean(q, i, window);
                const kdtree::Neighbour m = tree.nearestMaximum(q, i, window);
                const kdtree::Neighbour be = allPairs(points, c.dim, i, window, false);
                const kdtree::Neighbour bm = allPairs(points, c.dim, i, window, true);
                ASSERT_EQ(e.j, be.j) << "Euclidean, i = " << i << ", window " << window;
                ASSERT_EQ(m.j, bm.j) << "maximum, i = " << i << ", window " << window;
                if (be.j >= 0) {
                    ASSERT_EQ(e.distance, be.distance);
                }
                if (bm.j >= 0) {
                    ASSERT_EQ(m.distance, bm.distance);
                }
            }
    }
}

}  // namespace
