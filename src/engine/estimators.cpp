#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>

#include "engine/mox.h"
#include "engine/scaling.h"

namespace {

// ln of a count, rounded to float: -inf for an empty slot.
float logCount(std::int64_t count) { return static_cast<float>(std::log(static_cast<double>(count))); }

}  // namespace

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
        if (slope < dx) dx = slope;
    }
    std::printf("smallest dx=%5.3f\n", static_cast<double>(dx));
    std::fflush(stdout);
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
    for (int l = region.startpoint; l < window.hi; ++l) {
        if (lineSlope(c, l) < threshold) {
            region.endpoint = l > 0 ? l - 1 : 0;  // the slot before 0 does not exist
            region.endvalue = logCount(c[region.endpoint]);
            return;
        }
    }
}

void searchScalingRegion(const std::int64_t* c, int n, ScalingRegion& region) {
    const float threshold = 0.2f * smallestSlope(c, n);
    findStart(c, n, threshold, region);
    std::printf("startpoint=%d\tstartvalue=%5.3f\n", region.startpoint,
                static_cast<double>(region.startvalue));
    findEnd(c, n, threshold, region);
    std::printf("endpoint=%d\tendvalue=%5.3f\n", region.endpoint,
                static_cast<double>(region.endvalue));
    std::fflush(stdout);
}

float regionSlope(const ScalingRegion& region) {
    const int length = region.endpoint - region.startpoint;
    if (length < 1) return 0.0f;
    return (region.endvalue - region.startvalue) / static_cast<float>(length);
}

std::vector<float> slopeThresholds(float e) {
    const float eStart = static_cast<float>(0.1 * static_cast<double>(e));
    const float eEnd = 2.0f * e;
    const float step = (2.0f * e - eStart) / 10.0f;
    std::vector<float> thresholds;
    float threshold = eStart;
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

float mox::k2() {
    ScalingRegion region;
    region.endpoint = nVectors;
    searchScalingRegion(cumhistL.data(), nVectors, region);
    if (region.endpoint - region.startpoint < 1) return 0.0f;
    return regionSlope(region) / static_cast<float>(t);
}

float mox::d2() {
    const float threshold = 0.2f * smallestSlope(cumhistL.data(), nVectors);
    ScalingRegion region;
    findStart(cumhistL.data(), nVectors, threshold, region);
    const int s = region.startpoint;

    const float smaller = static_cast<float>(static_cast<double>(e) - 0.4 * static_cast<double>(e));
    const mox other(x, columns, m, t, smaller, w, silent, storePoints);  // built, with its progress, whatever s is
    if (s < 1) return std::numeric_limits<float>::quiet_NaN();  // no slot before length 0
    const double ratio = static_cast<double>(cumhistL[static_cast<std::size_t>(s - 1)]) /
                         static_cast<double>(other.cumhistL[static_cast<std::size_t>(s - 1)]);
    return static_cast<float>(std::log(ratio) / std::log(5.0 / 3.0));
}

const float* mox::slopes_l() {
    slopesL.clear();
    ScalingRegion region;  // carried from step to step: a step that finds nothing reuses it
    region.endpoint = nVectors;
    for (const float threshold : slopeThresholds(e)) {
        std::printf("%s%5.3f\n", "Estimate step e=", static_cast<double>(threshold));
        std::fflush(stdout);
        const mox other(x, columns, m, t, threshold, w, silent, storePoints);
        searchScalingRegion(other.cumhistL.data(), other.nVectors, region);
        const float slope = regionSlope(region);
        slopesL.push_back(slope);
        std::printf("slope=%12.9f\n\n", static_cast<double>(slope));
        std::fflush(stdout);
    }
    slopesL.push_back(-1.0f);
    return slopesL.data();
}

void mox::show_slopesL() const {
    for (std::size_t i = 0; i < slopesL.size() && i < 20; ++i) {
        if (!(slopesL[i] > -1.0f)) break;  // the end marker, a slope of -1 or less, or NaN
        std::printf("%d\t%12.8f\n", static_cast<int>(i), static_cast<double>(slopesL[i]));
    }
    std::fflush(stdout);
}
