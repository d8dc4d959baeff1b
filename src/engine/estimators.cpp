/*
 * Finds the stretch of a count array where the logarithm changes slowly, and derives estimates
 * from it. searchScalingRegion takes the steepest fall in the middle of the array, sets a
 * threshold at a fifth of it, then lets findStart and findEnd fill the region that regionSlope and
 * k2Of read. d2Of instead compares two count arrays at one slot, and slopeThresholds lists
 * thresholds around e.
 */
#include <cmath>
#include <cstddef>
#include <limits>

#include "engine/scaling.h"

namespace {

// ln of a count, rounded to float: -inf for an empty slot.
float logCount(std::int64_t count) { return static_cast<float>(std::log(static_cast<double>(count))); }

}  // namespace

// Both products are truncated: n = 25 gives 2 and 22, so the loops visit slots 2 to 21 and
// lineSlope reads up to slot 22.
ScalingWindow scalingWindow(int n) {
    return {static_cast<int>(n * 0.1), static_cast<int>(n * 0.9)};
}

float lineSlope(const std::int64_t* c, int l) {
    return static_cast<float>(std::log(static_cast<double>(c[l + 1])) -
                              std::log(static_cast<double>(c[l])));
}

float smallestSlope(const std::int64_t* c, int n) {
    const ScalingWindow window = scalingWindow(n);
    float dx = 0.0f;
    for (int l = window.lo; l < window.hi; ++l) {
        const float slope = lineSlope(c, l);
        // Two empty slots give NaN, which fails this test and is passed over; starting from 0
        // keeps the result from being positive.
        if (slope < dx) dx = slope;
    }
    return dx;
}

void findStart(const std::int64_t* c, int n, float threshold, ScalingRegion& region) {
    const ScalingWindow window = scalingWindow(n);
    for (int l = window.lo; l < window.hi; ++l) {
        if (lineSlope(c, l) > threshold) {
            region.startpoint = l;
            region.startvalue = logCount(c[l]);
            return;
        }
    }
}

void findEnd(const std::int64_t* c, int n, float threshold, ScalingRegion& region) {
    const ScalingWindow window = scalingWindow(n);
    // Needs the startpoint from findStart. With threshold -0.3 and slopes -1.2, -0.2, -0.1, -0.9
    // from slot 2 on, the region starts at 3 and ends at 4.
    for (int l = region.startpoint; l < window.hi; ++l) {
        if (lineSlope(c, l) < threshold) {
            region.endpoint = l > 0 ? l - 1 : 0;  // the slot before 0 does not exist
            region.endvalue = logCount(c[region.endpoint]);
            return;
        }
    }
}

float searchScalingRegion(const std::int64_t* c, int n, ScalingRegion& region) {
    const float dx = smallestSlope(c, n);
    const float threshold = 0.2f * dx;
    findStart(c, n, threshold, region);
    findEnd(c, n, threshold, region);
    return dx;
}

float regionSlope(const ScalingRegion& region) {
    const int length = region.endpoint - region.startpoint;
    if (length < 1) return 0.0f;
    return (region.endvalue - region.startvalue) / static_cast<float>(length);
}

float k2Of(const ScalingRegion& region, int t) {
    if (region.endpoint - region.startpoint < 1) return 0.0f;
    return regionSlope(region) / static_cast<float>(t);
}

float d2Of(const std::int64_t* c, const std::int64_t* smaller, int start) {
    // The slot before the start is compared, so a start of 0 has none. Counts 500 and 300 there
    // give 1.
    if (start < 1) return std::numeric_limits<float>::quiet_NaN();
    const std::size_t slot = static_cast<std::size_t>(start - 1);
    const double ratio = static_cast<double>(c[slot]) / static_cast<double>(smaller[slot]);
    return static_cast<float>(std::log(ratio) / std::log(5.0 / 3.0));
}

std::vector<float> slopeThresholds(float e) {
    const float eStart = static_cast<float>(0.1 * static_cast<double>(e));
    const float eEnd = 2.0f * e;
    const float step = (2.0f * e - eStart) / 10.0f;
    std::vector<float> thresholds;
    float threshold = eStart;
    // A negative or NaN e fails this test and gives an empty list.
    if (!(threshold <= eEnd)) return thresholds;
    for (;;) {
        thresholds.push_back(threshold);
        // The test sees the sum before it is rounded to float; that rounding decides
        // whether 2 e itself is visited.
        const double next = static_cast<double>(threshold) + static_cast<double>(step);
        if (!(next <= static_cast<double>(eEnd))) break;
        const float rounded = static_cast<float>(next);
        if (rounded == threshold) break;  // a step too small to advance (e = 0)
        threshold = rounded;
    }
    return thresholds;
}

