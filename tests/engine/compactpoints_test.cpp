// The compact point list (rows and a count per column) against the triples of the plain
// scan: every method, mode and norm, on one thread and on several, lists exactly the points of
// the triples, in their order.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/analyse.h"
#include "engine/params.h"
#include "engine/result.h"
#include "support/reference.h"

namespace {

using engine::Mode;
using engine::Norm;

// The compact list the triples (i + 1, j + 1, value) of a plot of n columns make.
engine::CompactPoints fromTriples(const std::vector<float>& triples, int n) {
    // Each triple is (column, row, value), both coordinates counted from 1. The triple (2, 5, v)
    // pushes row 4 and adds one to perColumn[1]; the value is dropped. The rows carry no column of
    // their own, so the two lists only agree with the triples if these come column by column.
    engine::CompactPoints c;
    c.perColumn.assign(static_cast<std::size_t>(n), 0);
    // Testing k + 2 keeps the reads inside the vector when it is empty or ends in an incomplete
    // triple.
    for (std::size_t k = 0; k + 2 < triples.size(); k += 3) {
        c.rows.push_back(static_cast<std::uint32_t>(triples[k + 1]) - 1);
        ++c.perColumn[static_cast<std::size_t>(triples[k]) - 1];
    }
    return c;
}

// Names the first part that differs instead of returning a bool, so a failed comparison with ""
// says where to look. Counts go first, since equal rows under shifted counts are still different
// points.
std::string difference(const engine::CompactPoints& got, const engine::CompactPoints& expected) {
    if (got.perColumn != expected.perColumn) return "counts per column";
    if (got.rows != expected.rows) return "rows";
    return "";
}

struct Plot {
    const char* name;
    Mode mode;
    Norm norm;
    int m, t;
    float e;
};

// Every mode and norm, about 5 % of the cells recurrent; a distance plot lists every cell
// outside the Theiler window; a threshold of 0 leaves the plot empty.
const Plot plots[] = {
    {"recurrence, Euclidean", Mode::MOX, Norm::EUCLIDEAN, 3, 2, 0.35f},
    {"recurrence, maximum", Mode::MOX, Norm::MAX, 2, 3, 0.2f},
    {"recurrence, minimum", Mode::MOX, Norm::MIN, 3, 1, 0.5f},
    {"recurrence, order patterns", Mode::MOX, Norm::OP, 3, 1, 0.0f},
    {"cross, Euclidean", Mode::CMOX, Norm::EUCLIDEAN, 2, 2, 0.3f},
    {"cross, minimum", Mode::CMOX, Norm::MIN, 2, 1, 0.4f},
    {"joint, maximum", Mode::JMOX, Norm::MAX, 2, 1, 0.5f},
    {"joint, Euclidean", Mode::JMOX, Norm::EUCLIDEAN, 2, 4, 0.6f},
    {"distance plot", Mode::MOX, Norm::EUCLIDEAN, 2, 1, -1.0f},
    {"cross distance plot", Mode::CMOX, Norm::MAX, 2, 1, -1.0f},
    {"empty", Mode::MOX, Norm::EUCLIDEAN, 2, 1, 0.0f},
};

TEST(CompactPoints, ListTheTriplesOfThePlainScan) {
    for (const Plot& plot : plots) {
        const int n = 300;
        // The extra (m - 1) * t values make every plot n vectors wide whatever its embedding: m =
        // 3, t = 2 needs 304 values for 300 vectors.
        const std::vector<float> x = reference::orbit(n + (plot.m - 1) * plot.t, 3),
                                 y = reference::orbit(n + (plot.m - 1) * plot.t, 4);
        const engine::Rows xRows{x.data(), 0, x.size()}, yRows{y.data(), 0, y.size()};
        for (const int w : {0, 1, 5}) {
            SCOPED_TRACE(std::string(plot.name) + ", w " + std::to_string(w));
            engine::Params p;
            p.mode = plot.mode;
            p.norm = plot.norm;
            p.m = plot.m;
            p.t = plot.t;
            p.e = plot.e;
            p.distancePlot = plot.e < 0;
            p.w = w;
            p.keepPoints = true;
            // The expected points come from one run that keeps triples only; p is then reused, and
            // the inner loops overwrite just the method, the threads and keepPoints.
            p.method = engine::ScanMethod::allPairs;
            engine::Sink quiet;
            const engine::Result plain = engine::analyse(xRows, yRows, p, quiet);
            ASSERT_EQ(plain.nVectors, n);
            ASSERT_TRUE(plain.compact.rows.empty() && plain.compact.perColumn.empty()) << "not asked for";
            const engine::CompactPoints expected = fromTriples(plain.points, n);
            // Order patterns also stand in the table with e = 0, but there the threshold does not
            // empty the plot.
            if (plot.e == 0.0f && plot.norm != Norm::OP) EXPECT_TRUE(expected.rows.empty());
            // Guards against agreement between nearly empty lists: over 1000 of the 90000 cells
            // must be points.
            if (plot.e > 0.0f) EXPECT_GT(expected.rows.size(), 1000u);

            p.compactPoints = true;
            for (const engine::ScanMethod method :
                 {engine::ScanMethod::allPairs, engine::ScanMethod::portable, engine::ScanMethod::automatic}) {
                for (const int threads : {1, 3}) {
                    // The compact list has to be complete whether or not the triples are kept
                    // beside it, and triples not asked for must stay empty.
                    for (const bool triples : {true, false}) {
                        SCOPED_TRACE("method " + std::to_string(static_cast<int>(method)) + ", threads " +
                                     std::to_string(threads) + (triples ? ", with the triples" : ""));
                        p.method = method;
                        p.threads = threads;
                        p.keepPoints = triples;
                        const engine::Result r = engine::analyse(xRows, yRows, p, quiet);
                        EXPECT_EQ(difference(r.compact, expected), "");
                        EXPECT_EQ(r.points, triples ? plain.points : std::vector<float>{});
                        EXPECT_EQ(r.nRecurrences, plain.nRecurrences);
                        // Stops at the first failing combination; 11 plots, 3 windows and 12
                        // settings make 396 runs that could repeat one fault.
                        if (HasFailure()) return;
                    }
                }
            }
        }
    }
}

}  // namespace
