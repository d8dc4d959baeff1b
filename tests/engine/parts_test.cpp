// One analysis in parts: ranges of columns scanned apart, passed through their bytes and joined
// in column order, must give the result of the whole analysis field for field.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/analyse.h"
#include "engine/params.h"
#include "engine/parts.h"
#include "support/reference.h"

namespace {

using engine::Mode;
using engine::Norm;
using reference::orbit;

// What a scan told its sink, in order.
class Recorder : public engine::Sink {
public:
    bool progress(long column, long total) override {
        events.push_back("progress " + std::to_string(column) + "/" + std::to_string(total));
        return true;
    }
    void finished() override { events.push_back("finished"); }
    void warning(const std::string& text) override { events.push_back("warning " + text); }
    std::vector<std::string> events;
};

struct Case {
    const char* name;
    Mode mode;
    Norm norm;
    int m, t, w;
    float e;
    bool distancePlot;
};

// Every mode and norm; Theiler windows of none, 1 and 5; a distance plot; a threshold that
// makes every cell recurrent, so that lines cross every border.
const Case cases[] = {
    {"recurrence, Euclidean", Mode::MOX, Norm::EUCLIDEAN, 3, 2, 1, 0.9f, false},
    {"recurrence, maximum, no window", Mode::MOX, Norm::MAX, 2, 3, 0, 0.7f, false},
    {"recurrence, minimum, window 5", Mode::MOX, Norm::MIN, 3, 1, 5, 0.5f, false},
    {"recurrence, order patterns", Mode::MOX, Norm::OP, 3, 1, 1, 0.0f, false},
    {"cross, Euclidean", Mode::CMOX, Norm::EUCLIDEAN, 2, 2, 1, 0.8f, false},
    {"joint, maximum", Mode::JMOX, Norm::MAX, 2, 1, 1, 0.9f, false},
    {"distance plot", Mode::MOX, Norm::EUCLIDEAN, 2, 1, 1, -1.0f, true},
    {"wholly recurrent", Mode::MOX, Norm::MAX, 2, 1, 0, 1e6f, false},
    {"cross, wholly recurrent", Mode::CMOX, Norm::EUCLIDEAN, 1, 1, 1, 1e6f, false},
};

// Borders of the splits of n columns: whole, halves, thirds, and uneven ones with parts of
// one column, an empty part, and parts shorter than the lines that cross them.
std::vector<std::vector<int>> splits(int n) {
    return {{0, n},
            {0, n / 2, n},
            {0, n / 3, 2 * n / 3, n},
            {0, 1, 2, n - 1, n},
            {0, 5, 5, 6, 7, 40, n},
            {0, n - 1, n}};
}

engine::Part throughBytes(const engine::Part& part) {
    const std::vector<char> bytes = engine::partBytes(part);
    return engine::partFromBytes(bytes.data(), bytes.size());
}

std::string difference(const engine::Result& got, const engine::Result& expected) {
    std::string d = reference::firstDifference(reference::resultOf(got), reference::resultOf(expected));
    if (!d.empty()) return d;
    if (got.points != expected.points) return "points";
    if (got.compact.rows != expected.compact.rows || got.compact.perColumn != expected.compact.perColumn)
        return "compact points";
    if (got.lagCounts != expected.lagCounts) return "lagCounts";
    if (got.distancePlot != expected.distancePlot || got.stopped != expected.stopped) return "flags";
    return "";
}

TEST(Parts, JoinedPartsGiveTheWholeAnalysis) {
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
        p.distancePlot = c.distancePlot;
        p.keepPoints = true;
        p.compactPoints = true;
        p.profile = !c.distancePlot;
        engine::Sink quiet;
        const engine::Result whole = engine::analyse(xRows, yRows, p, quiet);
        ASSERT_TRUE(engine::inParts(xRows, yRows, p));
        for (const int threads : {1, 3}) {
            p.threads = threads;
            for (const std::vector<int>& borders : splits(whole.nVectors)) {
                SCOPED_TRACE(::testing::PrintToString(borders) + ", threads " + std::to_string(threads));
                std::vector<engine::Part> parts;
                for (std::size_t k = 0; k + 1 < borders.size(); ++k)
                    parts.push_back(throughBytes(engine::analysePart(xRows, yRows, p, borders[k], borders[k + 1], quiet)));
                EXPECT_EQ(difference(engine::joinParts(std::move(parts), quiet), whole), "");
                if (HasFailure()) return;
            }
        }
    }
}

// The order-pattern warning, the bar drawn before the columns in order and once full, then
// the end: the sink hears what analyse tells it, when the first part is scanned with it and
// the others' columns are reported as they are joined.
TEST(Parts, SinkHearsWhatAnalyseTellsIt) {
    std::vector<float> x;
    for (int k = 0; k < 450; ++k) x.push_back(static_cast<float>(k % 17));
    const engine::Rows rows{x.data(), 0, x.size()};
    engine::Params p;
    p.norm = Norm::OP;  // one component: no pattern made, a warning
    p.e = 0.5f;
    Recorder whole;
    engine::analyse(rows, rows, p, whole);
    const std::vector<int> borders = {0, 130, 131, 300, 450};
    Recorder sink;
    engine::Sink quiet;
    engine::PartJoin join;
    join.add(engine::analysePart(rows, rows, p, borders[0], borders[1], sink));
    for (std::size_t k = 1; k + 1 < borders.size(); ++k) {
        join.add(engine::analysePart(rows, rows, p, borders[k], borders[k + 1], quiet));
        EXPECT_TRUE(engine::reportColumns(sink, 450, borders[k], borders[k + 1]));
    }
    join.result(sink);
    EXPECT_EQ(sink.events, whole.events);
}

// The ranges cover every column in order; a stretch where every cell is recurrent costs more
// per column than a sparse one and gets fewer columns.
TEST(Parts, RangesFollowTheWork) {
    std::vector<float> x(600, 0.0f);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> uniform(0.0f, 100.0f);
    for (std::size_t k = 300; k < x.size(); ++k) x[k] = uniform(rng);
    const engine::Rows rows{x.data(), 0, x.size()};
    engine::Params p;
    p.e = 0.5f;
    for (const int count : {1, 2, 5, 700}) {
        SCOPED_TRACE(count);
        const std::vector<int> borders = engine::splitColumns(rows, rows, p, count);
        ASSERT_EQ(borders.size(), static_cast<std::size_t>(count) + 1);
        EXPECT_EQ(borders.front(), 0);
        EXPECT_EQ(borders.back(), 600);
        for (std::size_t k = 1; k < borders.size(); ++k) EXPECT_LE(borders[k - 1], borders[k]);
    }
    EXPECT_LT(engine::splitColumns(rows, rows, p, 2)[1], 200);
}

// What the fast scan cannot do exactly is analysed whole; parts of another plot or out of
// order, and bytes that are not a part, are refused.
TEST(Parts, RefusesWhatItCannotJoin) {
    std::vector<float> x = orbit(40, 4);
    const engine::Rows rows{x.data(), 0, x.size()};
    engine::Params p;
    p.e = 0.5f;
    EXPECT_TRUE(engine::inParts(rows, rows, p));
    engine::Params allPairs = p;
    allPairs.method = engine::ScanMethod::allPairs;
    EXPECT_FALSE(engine::inParts(rows, rows, allPairs));
    engine::Params noDelay = p;
    noDelay.m = 50;
    noDelay.t = 0;
    EXPECT_FALSE(engine::inParts(rows, rows, noDelay));
    std::vector<float> withNaN = x;
    withNaN[7] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(engine::inParts({withNaN.data(), 0, withNaN.size()}, rows, p));

    engine::Sink quiet;
    engine::PartJoin join;
    EXPECT_THROW(join.add(engine::analysePart(rows, rows, p, 10, 20, quiet)), std::invalid_argument);
    join.add(engine::analysePart(rows, rows, p, 0, 10, quiet));
    EXPECT_THROW(join.result(quiet), std::invalid_argument);  // columns 10 .. 39 missing
    const std::vector<float> shorter(x.begin(), x.end() - 1);
    EXPECT_THROW(join.add(engine::analysePart({shorter.data(), 0, shorter.size()}, rows, p, 10, 20, quiet)),
                 std::invalid_argument);
    // A compact list whose counts do not hold its rows, or lack a column.
    engine::Params compact = p;
    compact.compactPoints = true;
    engine::Part part = engine::analysePart(rows, rows, compact, 10, 20, quiet);
    ASSERT_FALSE(part.compact.rows.empty());
    part.compact.rows.pop_back();
    EXPECT_THROW(join.add(part), std::invalid_argument);
    part = engine::analysePart(rows, rows, compact, 10, 20, quiet);
    part.compact.perColumn.pop_back();
    EXPECT_THROW(join.add(part), std::invalid_argument);

    const std::vector<char> bytes = engine::partBytes(engine::analysePart(rows, rows, p, 0, 40, quiet));
    EXPECT_THROW(engine::partFromBytes(bytes.data(), bytes.size() - 1), std::invalid_argument);
    EXPECT_THROW(engine::partFromBytes(bytes.data(), 3), std::invalid_argument);
}

}  // namespace
