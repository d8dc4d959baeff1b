#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/mox.h"
#include "support/reference.h"

namespace {

using Count = mox::Count;
using Slots = std::map<int, Count>;  // the non-zero slots of a histogram
using reference::Settings;

const float nan = std::numeric_limits<float>::quiet_NaN();

// Histogram of n + 2 slots holding the given counts and the end mark.
std::vector<Count> hist(int n, const Slots& slots) {
    std::vector<Count> h(static_cast<std::size_t>(n) + 2, 0);
    for (const auto& [k, count] : slots) h[static_cast<std::size_t>(k)] = count;
    h.back() = -1;
    return h;
}

// Single values per row, m = 1: with integer data and e = 0.5 a cell is recurrent exactly
// when its two values are equal, so the plot can be drawn by hand.
Settings plotOf(std::vector<float> x, std::vector<float> y, int mode, int w, float e = 0.5f) {
    Settings s;
    s.x = std::move(x);
    s.y = std::move(y);
    s.columns = 1;
    s.m = 1;
    s.t = 1;
    s.e = e;
    s.w = w;
    s.mode = mode;
    s.distancePlot = e < 0.0f;
    return s;
}

Settings recurrenceOf(std::vector<float> x, int w, float e = 0.5f) {
    std::vector<float> y = x;
    return plotOf(std::move(x), std::move(y), MOX, w, e);
}

std::unique_ptr<mox> build(const Settings& s, int storePoints = 1, int silent = 1) {
    return std::make_unique<mox>(s.x, s.y, s.columns, s.m, s.t, s.e, s.w, silent, storePoints,
                                 s.mode, s.norm);
}

// Runs `check` on the engine's object and on the reference, so that every hand-drawn plot
// also vouches for the reference that the differential test relies on.
template <class Check>
void onBoth(const Settings& s, Check check) {
    {
        SCOPED_TRACE("engine");
        const auto object = build(s);
        check(reference::resultOf(*object));
    }
    {
        SCOPED_TRACE("reference");
        check(reference::scan(s));
    }
}

std::vector<float> pointsOf(std::initializer_list<std::array<float, 3>> triples) {
    std::vector<float> p;
    for (const auto& triple : triples) p.insert(p.end(), triple.begin(), triple.end());
    p.insert(p.end(), {-9999.0f, -9999.0f, -9999.0f});
    return p;
}

struct PlotCase {
    const char* name;
    Settings settings;
    Slots histL, histV, histW, histT1, histT2;
    Count nRecurrences;
};

TEST(Scan, CountsHandDrawnPlots) {
    const std::vector<float> twoPeriods = {1, 2, 3, 4, 5, 1, 2, 3, 4, 5};
    const PlotCase cases[] = {
        // Lines of 5 at offset 5 (rows i - 5 and i + 5 repeat column i); each column has its
        // points 5 rows apart with a white run of 4 between them.
        {"two periods, w = -1: main diagonal counts once", recurrenceOf(twoPeriods, -1),
         {{5, 2}, {10, 1}}, {{1, 20}}, {{4, 10}}, {{5, 8}}, {{5, 8}}, 20},
        {"two periods, w = 0: main diagonal counts once", recurrenceOf(twoPeriods, 0),
         {{5, 2}, {10, 1}}, {{1, 20}}, {{4, 10}}, {{5, 8}}, {{5, 8}}, 20},
        {"two periods, w = 1: main diagonal left out", recurrenceOf(twoPeriods, 1),
         {{5, 2}}, {{1, 10}}, {{4, 10}}, {}, {}, 10},
        {"two periods, w = 5: offset 5 lies outside the window", recurrenceOf(twoPeriods, 5),
         {{5, 2}}, {{1, 10}}, {{4, 10}}, {}, {}, 10},
        // Recurrent cells inside the window still bound white vertical lines.
        {"two periods, w = 6: everything inside the window", recurrenceOf(twoPeriods, 6),
         {}, {}, {{4, 10}}, {}, {}, 0},
        // Column 2 has rows 1, 2, 3: the main-diagonal cell neither counts nor breaks the line.
        {"vertical line across the main diagonal, w = 1", recurrenceOf({5, 1, 1, 1, 6}, 1),
         {{1, 2}, {2, 2}}, {{2, 3}}, {}, {{1, 2}, {2, 1}}, {}, 6},
        // Every cell recurrent; a kept point in row 1 is a line start even inside a line.
        {"constant series, w = 0: full plot", recurrenceOf({2, 2, 2, 2}, 0),
         {{1, 2}, {2, 2}, {3, 2}, {4, 1}}, {{4, 4}}, {}, {{1, 8}}, {}, 16},
        // The NaN row is never recurrent: it splits the main diagonal into two lines of 1,
        // each counted twice, and leaves white lines of 1 in columns 0 and 2.
        {"NaN breaks the main diagonal, w = 0", recurrenceOf({1, nan, 1}, 0),
         {{1, 6}}, {{1, 4}}, {{1, 2}}, {}, {}, 4},
        // x index >= y index: only (3, 0), (4, 1) lie on a scanned diagonal; the line of 3
        // at (0, 3), (1, 4), (2, 5) lies below the main diagonal and is not counted.
        {"cross plot counts the upper triangle only",
         plotOf({1, 2, 3, 7, 8, 9}, {7, 8, 5, 1, 2, 3}, CMOX, 0),
         {{2, 2}}, {{1, 5}}, {}, {}, {}, 5},
        // Pair (0, 1) is close in both series; pair (1, 2) only in x, pair (0, 2) in neither.
        {"joint plot needs both series", plotOf({0, 1, 2}, {0, 1, 5}, JMOX, 1, 1.5f),
         {{1, 2}}, {{1, 2}}, {}, {}, {}, 2},
    };
    for (const PlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.settings.x.size());
        onBoth(c.settings, [&](const reference::Result& r) {
            EXPECT_EQ(r.histL, hist(n, c.histL));
            EXPECT_EQ(r.histV, hist(n, c.histV));
            EXPECT_EQ(r.histW, hist(n, c.histW));
            EXPECT_EQ(r.histT1, hist(n, c.histT1));
            EXPECT_EQ(r.histT2, hist(n, c.histT2));
            EXPECT_EQ(r.nRecurrences, c.nRecurrences);
            EXPECT_EQ(r.points.size(), 3 * static_cast<std::size_t>(c.nRecurrences + 1));
        });
    }
}

// One column of a cross plot holds all recurrence points: x has 7 in row 0 only, y has 7 in
// the listed rows, and no other value of x occurs in y.
TEST(Scan, CountsTheLinesAndTimesOfOneColumn) {
    struct Case {
        const char* name;
        std::vector<int> rows;
        Slots histL, histV, histW, histT1, histT2, cumhistL, cumhistV;
        int l_max, v_max;
        float div, t1, t2;
        std::vector<float> points;
    };
    const Case cases[] = {
        // Lines 3-5 and 9, white rows 6-8; rows 0-2 and 10-11 touch the ends of the column.
        {"rows 3 4 5 9", {3, 4, 5, 9}, {}, {{1, 1}, {3, 1}}, {{3, 1}}, {{1, 2}, {4, 1}}, {{6, 1}},
         {}, {{0, 6}, {1, 4}, {2, 2}, {3, 1}}, 0, 3, -1.0f, static_cast<float>(6.0 / 3.0), 6.0f,
         pointsOf({{1, 4, 1}, {1, 5, 1}, {1, 6, 1}, {1, 10, 1}})},
        // Row 0 opens no recurrence time and is no line start; as a cell of the main
        // diagonal it is also a diagonal line of 1 (counted twice, as it is not the whole
        // diagonal).
        {"rows 0 4 5 9", {0, 4, 5, 9}, {{1, 2}}, {{1, 2}, {2, 1}}, {{3, 2}}, {{1, 1}, {4, 1}},
         {{5, 1}}, {{0, 4}, {1, 2}}, {{0, 7}, {1, 4}, {2, 1}}, 1, 2, 1.0f,
         static_cast<float>(5.0 / 2.0), 5.0f,
         pointsOf({{1, 1, 1}, {1, 5, 1}, {1, 6, 1}, {1, 10, 1}})},
    };
    const int n = 12;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> x(n), y(n);
        for (int r = 0; r < n; ++r) {
            x[static_cast<std::size_t>(r)] = r == 0 ? 7.0f : static_cast<float>(100 + r);
            y[static_cast<std::size_t>(r)] = static_cast<float>(200 + r);
        }
        for (int row : c.rows) y[static_cast<std::size_t>(row)] = 7.0f;
        onBoth(plotOf(x, y, CMOX, 0), [&](const reference::Result& r) {
            EXPECT_EQ(r.histL, hist(n, c.histL));
            EXPECT_EQ(r.histV, hist(n, c.histV));
            EXPECT_EQ(r.histW, hist(n, c.histW));
            EXPECT_EQ(r.histT1, hist(n, c.histT1));
            EXPECT_EQ(r.histT2, hist(n, c.histT2));
            EXPECT_EQ(r.cumhistL, hist(n, c.cumhistL));
            EXPECT_EQ(r.cumhistV, hist(n, c.cumhistV));
            EXPECT_EQ(r.points, c.points);
            EXPECT_EQ(r.nRecurrences, 4);
            EXPECT_EQ(r.rr, static_cast<float>(4.0 / 144.0));
            EXPECT_EQ(r.l_max, c.l_max);
            EXPECT_EQ(r.div, c.div);
            EXPECT_EQ(r.v_max, c.v_max);
            EXPECT_EQ(r.w_max, 3);
            EXPECT_EQ(r.w_prob, 3);
            EXPECT_EQ(r.f_min, static_cast<float>(1.0 / 3.0));
            EXPECT_EQ(r.t1, c.t1);
            EXPECT_EQ(r.t2, c.t2);
        });
    }
}

TEST(Scan, ThresholdOfZeroOrNaNFindsNoRecurrence) {
    const struct {
        const char* name;
        float e;
    } cases[] = {{"0", 0.0f}, {"-0", -0.0f}, {"NaN", nan}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Settings s = recurrenceOf({2, 2, 2}, 0, c.e);
        const auto object = build(s);
        EXPECT_FALSE(object->distancePlot);
        onBoth(s, [&](const reference::Result& r) {
            EXPECT_EQ(r.nRecurrences, 0);
            EXPECT_EQ(r.histL, hist(3, {}));
            EXPECT_EQ(r.histV, hist(3, {}));
            EXPECT_EQ(r.points, pointsOf({}));
            EXPECT_EQ(r.rr, 0.0f);
            EXPECT_EQ(r.div, -1.0f);
        });
    }
}

TEST(Scan, DistancePlotKeepsEveryCellOutsideTheWindowWithItsDistance) {
    for (int norm : {EUCLIDEAN, MAX, MIN}) {
        SCOPED_TRACE("norm " + std::to_string(norm));
        Settings s = recurrenceOf({0, 1, 3}, 1, -1.0f);
        s.norm = norm;
        EXPECT_TRUE(build(s)->distancePlot);
        onBoth(s, [&](const reference::Result& r) {
            EXPECT_EQ(r.points,
                      pointsOf({{1, 2, 1}, {1, 3, 3}, {2, 1, 1}, {2, 3, 2}, {3, 1, 3}, {3, 2, 2}}));
            EXPECT_EQ(r.nRecurrences, 6);
            EXPECT_EQ(r.histL, hist(3, {}));
            EXPECT_EQ(r.histW, hist(3, {}));
            EXPECT_EQ(r.histV, hist(3, {{2, 3}}));
            EXPECT_EQ(r.histT1, hist(3, {{1, 1}}));
            // The summary of a distance plot ignores what the scan counted.
            EXPECT_EQ(r.cumhistV, hist(3, {}));
            EXPECT_EQ(r.rr, 0.0f);
            EXPECT_EQ(r.v_max, 0);
            EXPECT_EQ(r.div, -1.0f);
            EXPECT_EQ(r.f_min, -1.0f);
            EXPECT_EQ(r.t1, 0.0f);
        });
    }
}

TEST(Scan, JointDistancePlotJoinsTheDistancesOnlyInTheVerticalPass) {
    // dx = 3 and dy = 4: the point list holds sqrt(3^2 + 4^2) = 5, while the diagonal pass
    // tests the larger distance, 4.
    Settings s = plotOf({0, 3}, {0, 4}, JMOX, 0, -1.0f);
    onBoth(s, [&](const reference::Result& r) {
        EXPECT_EQ(r.points, pointsOf({{1, 1, 0}, {1, 2, 5}, {2, 1, 5}, {2, 2, 0}}));
        EXPECT_EQ(r.histL, hist(2, {}));
    });

    // A re-parameterised distance plot stays one, but its diagonal pass now finds (1, 0).
    s.w = 1;
    const auto object = build(s);
    ASSERT_NE(object->set(4.5f), nullptr);
    s.e = 4.5f;
    EXPECT_TRUE(object->distancePlot);
    const reference::Result results[] = {reference::resultOf(*object), reference::scan(s)};
    for (const reference::Result& r : results) {
        SCOPED_TRACE(&r == results ? "engine" : "reference");
        EXPECT_EQ(r.histL, hist(2, {{1, 2}}));
        EXPECT_EQ(r.points, pointsOf({{1, 2, 5}, {2, 1, 5}}));
        EXPECT_EQ(r.l_max, 0);
    }
}

TEST(Scan, JointPlotTreatsBothSeriesAlike) {
    // Row 1 is NaN in one series: its pairs have no joint recurrence, whichever series holds
    // it, since the larger of two distances does not depend on their order.  Only (0, 2) and
    // (2, 0) are left, with a white line of 1 between row 0 and row 2 in columns 0 and 2.
    const std::vector<float> plain = {0, 0, 0};
    const std::vector<float> broken = {0, nan, 0};
    for (const Settings& s : {plotOf(broken, plain, JMOX, 1), plotOf(plain, broken, JMOX, 1)}) {
        SCOPED_TRACE(std::isnan(s.x[1]) ? "NaN in x" : "NaN in y");
        onBoth(s, [&](const reference::Result& r) {
            EXPECT_EQ(r.nRecurrences, 2);
            EXPECT_EQ(r.histL, hist(3, {{1, 2}}));
            EXPECT_EQ(r.histV, hist(3, {{1, 2}}));
            EXPECT_EQ(r.histW, hist(3, {{1, 2}}));
        });
    }
}

TEST(Scan, PointListOnlyWhenAsked) {
    const Settings s = recurrenceOf({1, 2, 1, 2}, 1);
    const auto without = build(s, 0);
    EXPECT_TRUE(without->points.empty());
    EXPECT_EQ(without->setTheiler(0), nullptr);
    EXPECT_EQ(without->nRecurrences, 8);

    const auto with = build(s, 1);
    const float* points = with->setTheiler(0);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points, with->points.data());
    EXPECT_EQ(with->points.size(), 3u * 9u);
}

// The scan's calls of the progress bar, drawn by progressmeter itself.
std::string barsOf(const std::vector<long>& columns, long total) {
    testing::internal::CaptureStderr();
    for (long i : columns) mox::progressmeter(i, total, "Calculate recurrence points");
    mox::progressmeter(total, total, "Calculate recurrence points");
    return testing::internal::GetCapturedStderr();
}

TEST(Scan, DrawsTheProgressBarAndClosesItsLine) {
    const Settings three = recurrenceOf({1, 2, 1}, 1);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    build(three, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\rCalculate recurrence points |**********....................|  33% "
              "\rCalculate recurrence points |********************..........|  67% "
              "\rCalculate recurrence points |******************************| 100% "
              "\rCalculate recurrence points |******************************| 100% ");

    // A redraw every max(1, nVectors / 100) columns, then the full bar.
    for (int n : {150, 250}) {
        SCOPED_TRACE(n);
        std::vector<float> x(static_cast<std::size_t>(n));
        for (std::size_t r = 0; r < x.size(); ++r) x[r] = static_cast<float>(r % 7);
        std::vector<long> redrawn;
        for (long i = 0; i < n; i += std::max(1, n / 100)) redrawn.push_back(i);
        const std::string expected = barsOf(redrawn, n);

        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        build(recurrenceOf(x, 1), 0, 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
    }

    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    build(three, 0, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Scan, ReparameterisationScansAfreshWithFreshSummaryValues) {
    Settings s = recurrenceOf({1, 2, 3, 4, 5, 1, 2, 3, 4, 5}, 0);
    const auto object = build(s);
    EXPECT_EQ(object->l_max, 10);

    const float* points = object->setTheiler(1);
    EXPECT_EQ(points, object->points.data());
    s.w = 1;
    EXPECT_EQ(object->histL, hist(10, {{5, 2}}));
    EXPECT_EQ(object->l_max, 5);
    EXPECT_EQ(object->rr, static_cast<float>(10.0 / 100.0));
    EXPECT_EQ(reference::firstDifference(reference::resultOf(*object), reference::scan(s)), "");

    object->set(0.0f);
    s.e = 0.0f;
    EXPECT_EQ(object->nRecurrences, 0);
    EXPECT_EQ(object->l_max, 0);
    EXPECT_EQ(object->v_max, 0);
    EXPECT_EQ(object->w_max, 0);
    EXPECT_EQ(object->w_prob, 0);
    EXPECT_EQ(object->div, -1.0f);
    EXPECT_EQ(object->f_min, -1.0f);
    EXPECT_EQ(object->t1, 0.0f);
    EXPECT_EQ(object->points, pointsOf({}));
    EXPECT_EQ(reference::firstDifference(reference::resultOf(*object), reference::scan(s)), "");

    // Vectors (x_r, x_r+1): r and r + 5 agree for r = 0 .. 3, one line of 4.
    object->set(2, 1, 0.5f);
    s.m = 2;
    s.e = 0.5f;
    EXPECT_EQ(object->nVectors, 9);
    EXPECT_EQ(object->histL, hist(9, {{4, 2}}));
    EXPECT_EQ(object->l_max, 4);
    EXPECT_EQ(object->div, 0.25f);
    EXPECT_EQ(reference::firstDifference(reference::resultOf(*object), reference::scan(s)), "");

    object->set(1, 0);
    s.m = 1;
    s.t = 0;
    EXPECT_EQ(object->nVectors, 10);
    EXPECT_EQ(object->nPoints, 10);
    EXPECT_EQ(reference::firstDifference(reference::resultOf(*object), reference::scan(s)), "");
}

// ---------------------------------------------------------------------------------------
// Differential test: the scan against the reference on seeded random series.

struct Random {
    std::mt19937 engine;
    explicit Random(std::uint32_t seed) : engine(seed) {}
    int below(int n) { return static_cast<int>(engine() % static_cast<std::uint32_t>(n)); }
    float unit() { return static_cast<float>(engine() >> 8) * 0x1p-24f; }  // [0, 1)
};

enum Kind { TIES, UNIFORM, WALK, CLUSTERS, KINDS };

std::vector<float> seriesOf(Random& random, std::size_t values, int kind) {
    std::vector<float> v(values);
    float level = 0.0f;
    for (float& value : v) {
        switch (kind) {
        case TIES: value = static_cast<float>(random.below(3)); break;
        case UNIFORM: value = 2.0f * random.unit() - 1.0f; break;
        case WALK: value = level += random.unit() - 0.5f; break;
        default: value = 1000.5f * static_cast<float>(random.below(4)) + 1e-3f * random.unit(); break;
        }
    }
    return v;
}

const char* modeName(int mode) { return mode == MOX ? "MOX" : mode == CMOX ? "CMOX" : "JMOX"; }
const char* normName(int norm) { return norm == EUCLIDEAN ? "EUCLIDEAN" : norm == MAX ? "MAX" : "MIN"; }

class Differential : public testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(Differential, ScanAgreesWithTheReference) {
    const auto [mode, norm, w] = GetParam();
    const std::uint32_t firstSeed =
        static_cast<std::uint32_t>(1000 * (100 * mode + 10 * norm + (w + 1)));
    for (std::uint32_t seed = firstSeed; seed < firstSeed + 100; ++seed) {
        Random random(seed);
        Settings s;
        s.mode = mode;
        s.norm = norm;
        s.w = w;
        s.columns = 1 + random.below(3);
        s.m = 1 + random.below(3);
        s.t = random.below(3);
        // Mostly small plots, and every twentieth one long enough for many columns per line.
        const int nPoints = (s.m - 1) * s.t + 1 + random.below(seed % 20 == 0 ? 120 : 24);
        // A few values of an incomplete last row, which the object ignores.
        const std::size_t values = static_cast<std::size_t>(nPoints * s.columns + random.below(s.columns));
        const int kind = random.below(KINDS);
        s.x = seriesOf(random, values, kind);
        s.y = random.below(4) == 0 && mode != MOX ? s.x : seriesOf(random, values, kind);
        if (random.below(3) == 0) {
            // NaN at the same places in both series, so that a joint cell's two distances are
            // NaN together.
            for (std::size_t v = 0; v < values; ++v) {
                if (random.below(12) == 0) s.x[v] = s.y[v] = nan;
            }
        }

        // Thresholds from the distance of a random cell: exactly at it, just above, below and
        // above it, none and every cell recurrent, and a distance plot.
        const int n = nPoints - (s.m - 1) * s.t;
        const int i = random.below(n);
        const int j = random.below(n);
        const std::vector<float>& rows = mode == CMOX ? s.y : s.x;
        float d = static_cast<float>(reference::distance(
            &s.x[static_cast<std::size_t>(i * s.columns)], &rows[static_cast<std::size_t>(j * s.columns)],
            norm, s.m, s.t, s.columns));
        if (!(d > 0.0f)) d = 1.0f;
        const float thresholds[] = {d, std::nextafter(d, 2.0f * d + 1.0f), 0.5f * d, 2.0f * d,
                                    0.0f, 1e30f, -1.0f};

        std::ostringstream context;
        context << "seed " << seed << ", " << modeName(mode) << " " << normName(norm) << " w " << w
                << ", columns " << s.columns << " m " << s.m << " t " << s.t << ", "
                << values << " values of kind " << kind;
        const std::string where = context.str();

        for (float e : thresholds) {
            s.e = e;
            s.distancePlot = e < 0.0f;
            const int storePoints = random.below(4) == 0 ? 0 : 1;
            const auto object = build(s, storePoints);
            reference::Result expected = reference::scan(s);
            if (!storePoints) expected.points.clear();
            ASSERT_EQ(reference::firstDifference(reference::resultOf(*object), expected), "")
                << where << ", built with e " << e << ", storePoints " << storePoints;
        }

        // One object through a chain of re-parameterisations, each compared afresh.  The
        // object keeps its distance-plot flag from construction whatever e becomes.
        s.e = thresholds[random.below(7)];
        s.distancePlot = s.e < 0.0f;
        const auto object = build(s);
        std::ostringstream chain;
        chain << where << ", built with e " << s.e;
        auto compare = [&](const char* step) {
            chain << ", then " << step;
            return reference::firstDifference(reference::resultOf(*object), reference::scan(s));
        };
        s.e = thresholds[random.below(7)];
        object->set(s.e);
        ASSERT_EQ(compare("set(e)"), "") << chain.str() << " " << s.e;
        s.w = random.below(7) - 1;
        object->setTheiler(s.w);
        ASSERT_EQ(compare("setTheiler(w)"), "") << chain.str() << " " << s.w;
        s.m = 1;
        s.t = random.below(2);
        object->set(s.m, s.t);
        ASSERT_EQ(compare("set(1, t)"), "") << chain.str() << " " << s.t;
        s.e = thresholds[random.below(7)];
        object->set(1, 1, s.e);
        s.t = 1;
        ASSERT_EQ(compare("set(1, 1, e)"), "") << chain.str() << " " << s.e;
    }
}

std::string comboName(const testing::TestParamInfo<Differential::ParamType>& combo) {
    const auto [mode, norm, w] = combo.param;
    return std::string(modeName(mode)) + "_" + normName(norm) + "_w" +
           (w < 0 ? "minus" + std::to_string(-w) : std::to_string(w));
}

INSTANTIATE_TEST_SUITE_P(EveryModeNormAndWindow, Differential,
                         testing::Combine(testing::Values(MOX, CMOX, JMOX),
                                          testing::Values(EUCLIDEAN, MAX, MIN),
                                          testing::Values(-1, 0, 1, 3, 5)),
                         comboName);

}  // namespace
