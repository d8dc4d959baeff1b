/*
 * Feeds embedding settings at and just past their limits to the driver's check, then to the engine
 * directly. The driver must answer with an exact error text, or an empty string when it accepts.
 * Behind it, a debug engine has to die on its assertion, while a release engine has to return an
 * empty plot or leave the series untransformed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "driver/options.h"
#include "engine/checks.h"
#include "engine/mox.h"

// The driver's checks of the embedding, and the engine's own guard behind them: whatever
// the settings, no embedded vector may reach outside its series.
namespace {

TEST(EmbeddingChecks, BoundariesAndTheEndsOfTheIntRange) {
    struct Case {
        const char* name;
        int m, t, norm;
        std::size_t values;
        int columns;
        std::string error;
    };
    const std::string dimension = "embedding dimension must be at least 1";
    const std::string delay = "embedding delay must not be negative";
    const std::string tooShort = "data too short for embedding dimension and delay";
    const std::string patterns = "order patterns need m*columns of at most 20";
    // An embedded vector spans (m - 1) * t + 1 rows, so m = 4 and t = 2 need 7: 7 values in one
    // column pass and 6 fail. Cases that break two rules pin which message wins: m = 0 with t = -1
    // reports the dimension, and m = 21 with t = 1 on 7 values reports the length, not the 21
    // components.
    const Case cases[] = {
        {"last row of the one vector is the last row", 4, 2, EUCLIDEAN, 7, 1, ""},  // rows 0, 2, 4, 6
        {"one row too few", 4, 2, EUCLIDEAN, 6, 1, tooShort},
        {"rows counted whole: 8 values in 3 columns are 2 rows", 2, 1, EUCLIDEAN, 8, 3, ""},
        {"2 rows, vector of 3 rows", 3, 1, EUCLIDEAN, 8, 3, tooShort},
        {"no column", 1, 1, EUCLIDEAN, 7, 0, tooShort},
        {"m = 1 ignores any delay", 1, INT_MAX, EUCLIDEAN, 1, 1, ""},
        {"t = 0 allows any m", INT_MAX, 0, EUCLIDEAN, 1, 1, ""},
        {"(m - 1) * t near 2^62 does not wrap", INT_MAX, INT_MAX, EUCLIDEAN, 7, 1, tooShort},
        {"(m - 1) * t of 2^32 does not wrap to 0", 65537, 65536, EUCLIDEAN, 7, 1, tooShort},
        {"m at the lower end", INT_MIN, 1, EUCLIDEAN, 7, 1, dimension},
        {"m = 0 before a negative delay", 0, -1, EUCLIDEAN, 7, 1, dimension},
        {"t at the lower end", 1, INT_MIN, EUCLIDEAN, 7, 1, delay},
        {"order patterns of 20 components", 10, 0, OP, 8, 2, ""},
        {"order patterns of 21 components", 7, 0, OP, 9, 3, patterns},
        {"m * columns beyond the int range", INT_MAX, 0, OP, 4, 4, patterns},
        {"too short comes before order patterns", 21, 1, OP, 7, 1, tooShort},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.m = c.m;
        s.t = c.t;
        s.norm = static_cast<engine::Norm>(c.norm);
        // One count serves both series here; unequal lengths are left to the engine test below.
        EXPECT_EQ(engine::settingsError(paramsOf(s, c.columns), c.values, c.values), c.error);
    }
}

// Settings the driver refuses, handed to the engine directly.  A debug build stops at the
// engine's assertion before it reads a value; a release build scans an empty plot.
TEST(EngineBounds, NeverReadsOutsideItsSeries) {
    struct Case {
        const char* name;
        mox::Series x, y;
        int columns, m, t, mode, norm;
    };
    const mox::Series seven = {1, 2, 3, 1, 2, 3, 9};
    // For m = 65537 and t = 65536, (m - 1) * t is 2^32, which 32 bits would cut to 0, as if one
    // row were enough. With m = 2 and t = 1, {1, 2, 3} holds two vectors of its own, but the first
    // series holds six.
    const Case cases[] = {
        {"m = 0", seven, seven, 1, 0, 1, MOX, EUCLIDEAN},
        {"negative delay", seven, seven, 1, 3, -1, MOX, MAX},
        {"no column", seven, seven, 0, 1, 1, MOX, EUCLIDEAN},
        {"one row short", seven, seven, 1, 4, 3, MOX, MIN},
        {"(m - 1) * t wraps in 32 bits", seven, seven, 1, 65537, 65536, MOX, EUCLIDEAN},
        {"m and t at the top of the int range", seven, seven, 3, INT_MAX, INT_MAX, CMOX, EUCLIDEAN},
        {"second series shorter, cross plot", seven, {1, 2, 3}, 1, 2, 1, CMOX, EUCLIDEAN},
        {"second series empty, joint plot", seven, {}, 1, 1, 1, JMOX, MAX},
        {"second series shorter, order patterns", seven, {1, 2}, 1, 2, 1, CMOX, OP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A death test runs its statement in a child process, so in a debug build this pointer
        // stays null here; under NDEBUG the macro runs the statement in place and sets it.
        std::unique_ptr<mox> built;
        EXPECT_DEBUG_DEATH(built = std::make_unique<mox>(c.x, c.y, c.columns, c.m, c.t, 0.5f, 0, 1, 1, c.mode, c.norm),
                           "every embedded vector lies inside the series");
        if (!built) continue;  // the debug build
        EXPECT_EQ(built->nRecurrences, 0);
        EXPECT_EQ(built->histL, (std::vector<mox::Count>{0, -1}));
        EXPECT_EQ(built->points, (std::vector<float>{-9999, -9999, -9999}));
    }
}

TEST(EngineBounds, OrderPatternsOfMoreThanTwentyComponents) {
    // 21! passes 64 bits: the driver refuses it, and the engine transforms nothing.
    const mox::Series x(30, 1.0f);
    std::unique_ptr<mox> built;
    // With t = 0 a vector spans a single row, so the 30 values are enough and the component count
    // alone is out of range.
    EXPECT_DEBUG_DEATH(built = std::make_unique<mox>(x, x, 1, 21, 0, 0.5f, 1, 1, 0, MOX, OP),
                       "order patterns of at most 20 components");
    if (built) {
        EXPECT_EQ(built->x, x);
    }
}

}  // namespace
