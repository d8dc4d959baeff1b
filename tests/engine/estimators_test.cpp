#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/mox.h"
#include "engine/scaling.h"
#include "output/estimators.h"

namespace {

using Histogram = std::vector<std::int64_t>;

std::int64_t pow2(int k) { return std::int64_t{1} << k; }

// Slots 0 .. n from slot(l), then the end mark.
Histogram cumulative(int n, const std::function<std::int64_t(int)>& slot) {
    Histogram c;
    for (int l = 0; l <= n; ++l) c.push_back(slot(l));
    c.push_back(-1);
    return c;
}

// x[k+1] = 4 x[k] (1 - x[k]) from x[0] = 0.4: a chaotic series with lines of many lengths.
mox::Series logisticSeries(int length) {
    mox::Series series;
    double value = 0.4;
    for (int k = 0; k < length; ++k) {
        series.push_back(static_cast<float>(value));
        value = 4.0 * value * (1.0 - value);
    }
    return series;
}

// sin 0.3k + 0.5 sin(0.3 sqrt(2) k): quasi-periodic, so its plot has long diagonal lines.
mox::Series quasiPeriodicSeries(int length) {
    mox::Series series;
    for (int k = 0; k < length; ++k)
        series.push_back(static_cast<float>(std::sin(0.3 * k) + 0.5 * std::sin(0.3 * std::sqrt(2.0) * k)));
    return series;
}

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

const double ln2 = std::log(2.0);

TEST(ScalingRegion, WindowOfAHundredVectorsIsTenToEightyNine) {
    EXPECT_EQ(scalingWindow(100).lo, 10);
    EXPECT_EQ(scalingWindow(100).hi, 90);
    EXPECT_EQ(scalingWindow(40).lo, 4);
    EXPECT_EQ(scalingWindow(40).hi, 36);
    EXPECT_EQ(scalingWindow(8).lo, 0);
    EXPECT_EQ(scalingWindow(8).hi, 7);
}

// Each case: a cumulative histogram built from powers of two, so every slope is a multiple
// of ln 2, and the region and K2 worked out from the slopes.
TEST(ScalingRegion, FindsStartAndEndAndK2) {
    struct Case {
        const char* name;
        int t;
        Histogram c;
        int startpoint;
        double startvalue;
        int endpoint;
        double endvalue;
        double k2;
        const char* printed;
    };
    const Case cases[] = {
        // N = 100, window 10..89.  Slopes in units of ln 2: -3 for 10..14, -10 at 15 (the
        // steepest; threshold -2), -1 for 16..35, -3 at 36, 0 from 37.  Start at 16, the end
        // search stops at 36, so the region is 16..35: K2 = (6 - 25) ln 2 / 19 / t.
        // Outside the window sit a slope of -12 at 9 and -inf at 90, never looked at.
        {"region inside the window", 2,
         cumulative(100, [](int l) -> std::int64_t {
             if (l <= 9) return pow2(62);
             if (l <= 15) return pow2(50 - 3 * (l - 10));
             if (l <= 36) return pow2(25 - (l - 16));
             if (l <= 90) return pow2(2);
             return 0;
         }),
         16, 25 * ln2, 35, 6 * ln2, -ln2 / 2,
         "smallest dx=-6.931\nstartpoint=16\tstartvalue=17.329\nendpoint=35\tendvalue=4.159\n"},
        // N = 40, window 4..35, every slope there -1: nothing lies above the threshold -0.2.
        // The end search then starts at length 0 and stops at the first slope below, at 2.
        {"no start", 1,
         cumulative(40, [](int l) -> std::int64_t {
             if (l <= 2) return pow2(40);
             if (l <= 37) return pow2(42 - l);
             return pow2(5);
         }),
         0, 0.0, 1, 40 * ln2, 40 * ln2,
         "smallest dx=-0.693\nstartpoint=0\tstartvalue=0.000\nendpoint=1\tendvalue=27.726\n"},
        // As before, but the slope at 0 is already below: the region ends at 0, not at -1.
        {"end found at length 0", 1,
         cumulative(40, [](int l) -> std::int64_t { return l <= 37 ? pow2(42 - l) : pow2(5); }),
         0, 0.0, 0, 42 * ln2, 0.0,
         "smallest dx=-0.693\nstartpoint=0\tstartvalue=0.000\nendpoint=0\tendvalue=29.112\n"},
        // N = 20, window 2..17: slope -4 at 2, then flat.  Start at 3, no end: the region
        // runs to N with the value 0, K2 = -26 ln 2 / 17 / t.  Slots 0 and 1 are empty (a
        // slope of +inf at 1) and slot 19 too (-inf at 18), both outside the window.
        {"no end", 3,
         cumulative(20, [](int l) -> std::int64_t {
             if (l <= 1 || l >= 19) return 0;
             return l == 2 ? pow2(30) : pow2(26);
         }),
         3, 26 * ln2, 20, 0.0, -26 * ln2 / 17 / 3,
         "smallest dx=-2.773\nstartpoint=3\tstartvalue=18.022\nendpoint=20\tendvalue=0.000\n"},
        // Slope -4 at 2, 0 at 3 (start), -4 at 4 (end): the region is the single length 3.
        {"region shorter than one length", 1,
         cumulative(20, [](int l) -> std::int64_t {
             if (l <= 2) return pow2(30);
             return l <= 4 ? pow2(26) : pow2(22);
         }),
         3, 26 * ln2, 3, 26 * ln2, 0.0,
         "smallest dx=-2.773\nstartpoint=3\tstartvalue=18.022\nendpoint=3\tendvalue=18.022\n"},
        // A distance plot leaves every slot 0: every slope is NaN and nothing is found.
        {"all slots empty", 1, cumulative(20, [](int) -> std::int64_t { return 0; }),
         0, 0.0, 20, 0.0, 0.0,
         "smallest dx=0.000\nstartpoint=0\tstartvalue=0.000\nendpoint=20\tendvalue=0.000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.c.size()) - 2;
        ScalingRegion region;
        region.endpoint = n;
        const float dx = searchScalingRegion(c.c.data(), n, region);
        EXPECT_EQ(region.startpoint, c.startpoint);
        EXPECT_EQ(region.startvalue, static_cast<float>(c.startvalue));
        EXPECT_EQ(region.endpoint, c.endpoint);
        EXPECT_EQ(region.endvalue, static_cast<float>(c.endvalue));
        EXPECT_FLOAT_EQ(regionSlope(region), static_cast<float>(c.k2 * c.t));
        EXPECT_FLOAT_EQ(k2Of(region, c.t), static_cast<float>(c.k2));
        EXPECT_EQ(scalingSearchText(dx, region), c.printed);
    }
}

TEST(SlopeThresholds, TenOrElevenStepsFromATenthOfE) {
    struct Case { float e; std::size_t steps; };
    const Case cases[] = {{0.1f, 11}, {0.05f, 11}, {10.0f, 11}, {1.0f, 10}, {0.5f, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.e);
        const std::vector<float> thresholds = slopeThresholds(c.e);
        ASSERT_EQ(thresholds.size(), c.steps);
        EXPECT_EQ(thresholds.front(), static_cast<float>(0.1 * static_cast<double>(c.e)));
        for (std::size_t i = 1; i < thresholds.size(); ++i) EXPECT_GT(thresholds[i], thresholds[i - 1]);
        EXPECT_LE(thresholds.back(), 2.0f * c.e);
    }
    EXPECT_EQ(slopeThresholds(0.0f), std::vector<float>{0.0f});
    EXPECT_TRUE(slopeThresholds(-1.0f).empty());
    EXPECT_TRUE(slopeThresholds(NAN).empty());
}

TEST(ShowSlopes, PrintsUntilTheEndMarkerOrTwentyLines) {
    mox object(mox::Series{1, 2, 3}, 1, 1, 1, 0.5f, 0, 1, 0);
    auto shown = [&](std::vector<float> slopes) {
        object.slopesL = std::move(slopes);
        testing::internal::CaptureStdout();
        object.show_slopesL();
        return testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ(shown({}), "");
    EXPECT_EQ(shown({0.5f, -0.25f, -0.999f, -1.0f, 3.0f}),
              "0\t  0.50000000\n1\t -0.25000000\n2\t -0.99900001\n");
    EXPECT_EQ(shown({-1.0f, 0.5f}), "");
    EXPECT_EQ(shown({-1.5f, 0.5f}), "");
    EXPECT_EQ(shown({0.5f, NAN, 0.5f, -1.0f}), "0\t  0.50000000\n");

    std::string twenty;
    for (int i = 0; i < 20; ++i) twenty += std::to_string(i) + "\t  1.00000000\n";
    EXPECT_EQ(shown(std::vector<float>(25, 1.0f)), twenty);
}

// N = 20, window 2..17: the slope at 2 is -4 ln 2 (the steepest), from 3 on 0, so the region
// starts at 3 and D2 reads slot 2 of both histograms: 25 * 2^20 at e, 9 * 2^20 at 0.6 e.
TEST(D2, QuotientOfTheCorrelationSumsAtEAndSixTenthsOfE) {
    const Histogram atE = cumulative(20, [](int l) -> std::int64_t { return l <= 2 ? 25 * pow2(20) : 25 * pow2(16); });
    const Histogram smaller = cumulative(20, [](int l) -> std::int64_t { return l <= 2 ? 9 * pow2(20) : 0; });
    const float dx = smallestSlope(atE.data(), 20);
    EXPECT_EQ(dx, static_cast<float>(-4 * ln2));
    ScalingRegion region;
    findStart(atE.data(), 20, 0.2f * dx, region);
    ASSERT_EQ(region.startpoint, 3);
    EXPECT_EQ(d2Of(atE.data(), smaller.data(), region.startpoint),
              static_cast<float>(std::log(25.0 / 9.0) / std::log(5.0 / 3.0)));
    EXPECT_EQ(smallestSlopeText(dx), "smallest dx=-2.773\n");
}

TEST(D2, NanWhereTheSlotBeforeTheStartWouldBeRead) {
    // N = 8, window 0..6.  No start at all, or a start at length 0 (slope 0 at 0 lies above
    // a fifth of the slope -3 ln 2 at 1).
    const Histogram noStart = cumulative(8, [](int) -> std::int64_t { return 0; });
    const Histogram startAtZero = cumulative(8, [](int l) -> std::int64_t { return l <= 1 ? 8 : 1; });
    for (const Histogram& c : {noStart, startAtZero}) {
        ScalingRegion region;
        findStart(c.data(), 8, 0.2f * smallestSlope(c.data(), 8), region);
        EXPECT_EQ(region.startpoint, 0);
        EXPECT_TRUE(std::isnan(d2Of(c.data(), startAtZero.data(), region.startpoint)));
    }
}

TEST(SlopesL, ElevenOrTenStepsTheFirstWithTheSlopeOfK2TimesT) {
    const mox::Series series = quasiPeriodicSeries(60);
    struct Case { float e; std::size_t steps; };
    for (const Case c : {Case{0.1f, 11}, Case{1.0f, 10}}) {
        SCOPED_TRACE(c.e);
        mox object(series, 1, 2, 2, c.e, 1, 1, 0);
        testing::internal::CaptureStdout();
        const float* slopes = object.slopes_l();
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_EQ(slopes, object.slopesL.data());
        ASSERT_EQ(object.slopesL.size(), c.steps + 1);
        EXPECT_EQ(object.slopesL.back(), -1.0f);
        std::size_t blocks = 0;
        for (std::size_t at = printed.find("Estimate step e="); at != std::string::npos;
             at = printed.find("Estimate step e=", at + 1))
            ++blocks;
        EXPECT_EQ(blocks, c.steps);

    }

    // The first step starts from a fresh region, as k2 does, but does not divide by t.
    mox object(series, 1, 2, 2, 1.0f, 1, 1, 0);
    testing::internal::CaptureStdout();
    object.slopes_l();
    mox firstStep(series, 1, 2, 2, static_cast<float>(0.1 * 1.0f), 1, 1, 0);
    const float k2 = firstStep.k2();
    testing::internal::GetCapturedStdout();
    EXPECT_NE(k2, 0.0f);
    EXPECT_EQ(object.slopesL[0], 2.0f * k2);
}

// The region found at one threshold stays in force where the next finds no start or no end.
// N = 20, window 2..17.  First step: slope -8 ln 2 at 2 (the steepest; threshold -1.6 ln 2),
// -ln 2 from 3 to 9, -2 ln 2 at 10, then 0: the region 3..9, slope -ln 2.  Second step: every
// slot empty, every slope NaN, nothing found: the region of the first step stays, where a
// fresh one would give the slope 0.
TEST(SlopesL, StepsCarryTheRegionOver) {
    const Histogram first = cumulative(20, [](int l) -> std::int64_t {
        if (l <= 2) return pow2(40);
        return l <= 10 ? pow2(35 - l) : pow2(23);
    });
    const Histogram empty = cumulative(20, [](int) -> std::int64_t { return 0; });
    ScalingRegion carried;
    carried.endpoint = 20;
    searchScalingRegion(first.data(), 20, carried);
    EXPECT_EQ(carried.startpoint, 3);
    EXPECT_EQ(carried.endpoint, 9);
    const float slope = (static_cast<float>(26 * ln2) - static_cast<float>(32 * ln2)) / 6.0f;
    EXPECT_EQ(regionSlope(carried), slope);

    searchScalingRegion(empty.data(), 20, carried);
    EXPECT_EQ(carried.startpoint, 3);
    EXPECT_EQ(carried.endpoint, 9);
    EXPECT_EQ(regionSlope(carried), slope);

    ScalingRegion fresh;
    fresh.endpoint = 20;
    searchScalingRegion(empty.data(), 20, fresh);
    EXPECT_EQ(regionSlope(fresh), 0.0f);
}

TEST(SlopesL, ZeroThresholdMakesOneStepAndADistancePlotNone) {
    const mox::Series series = logisticSeries(30);
    mox zero(series, 1, 2, 1, 0.0f, 1, 1, 0);
    testing::internal::CaptureStdout();
    zero.slopes_l();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Estimate step e=0.000\nsmallest dx=0.000\nstartpoint=0\tstartvalue=0.000\n"
              "endpoint=29\tendvalue=0.000\nslope= 0.000000000\n\n");
    EXPECT_EQ(zero.slopesL, (std::vector<float>{0.0f, -1.0f}));

    mox distance(series, 1, 2, 1, -1.0f, 1, 1, 0);
    testing::internal::CaptureStdout();
    distance.slopes_l();
    distance.show_slopesL();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(distance.slopesL, std::vector<float>{-1.0f});
}

}  // namespace
