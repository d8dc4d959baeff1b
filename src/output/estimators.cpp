#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>

#include "engine/mox.h"
#include "engine/scaling.h"

namespace {

void printSmallest(float dx) {
    std::printf("smallest dx=%5.3f\n", static_cast<double>(dx));
    std::fflush(stdout);
}

// The working of one search of the scaling region, from its steepest descent dx.
void printSearch(float dx, const ScalingRegion& region) {
    printSmallest(dx);
    std::printf("startpoint=%d\tstartvalue=%5.3f\n", region.startpoint, static_cast<double>(region.startvalue));
    std::printf("endpoint=%d\tendvalue=%5.3f\n", region.endpoint, static_cast<double>(region.endvalue));
    std::fflush(stdout);
}

}  // namespace

float mox::k2() {
    ScalingRegion region;
    region.endpoint = nVectors;
    printSearch(searchScalingRegion(cumhistL.data(), nVectors, region), region);
    if (region.endpoint - region.startpoint < 1) return 0.0f;
    return regionSlope(region) / static_cast<float>(t);
}

float mox::d2() {
    const float dx = smallestSlope(cumhistL.data(), nVectors);
    printSmallest(dx);
    const float threshold = 0.2f * dx;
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
        printSearch(searchScalingRegion(other.cumhistL.data(), other.nVectors, region), region);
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
