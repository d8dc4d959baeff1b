/*
 * Derives estimates from the cumulative histogram cumhistL and prints the working on standard
 * output as each is made. k2 needs only this object's histogram, while d2 and slopes_l build
 * further mox objects from the same series at other thresholds and read theirs. slopes_l leaves
 * its slopes in slopesL, where show_slopesL reads them.
 */
#include "output/estimators.h"

#include <cstddef>
#include <cstdio>

#include "engine/mox.h"

namespace {

// Text past 127 characters is cut off, so the formats must stay short.
template <class... Values>
std::string formatted(const char* format, Values... values) {
    char text[128];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

void print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

std::string smallestSlopeText(float dx) { return formatted("smallest dx=%5.3f\n", static_cast<double>(dx)); }

std::string scalingSearchText(float dx, const ScalingRegion& region) {
    return smallestSlopeText(dx) +
           formatted("startpoint=%d\tstartvalue=%5.3f\n", region.startpoint, static_cast<double>(region.startvalue)) +
           formatted("endpoint=%d\tendvalue=%5.3f\n", region.endpoint, static_cast<double>(region.endvalue));
}

float mox::k2() {
    ScalingRegion region;
    region.endpoint = nVectors;
    // The search fills region before scalingSearchText runs, and that function takes region by
    // reference, so the text shows the found values.
    print(scalingSearchText(searchScalingRegion(cumhistL.data(), nVectors, region), region));
    return k2Of(region, t);
}

float mox::d2() {
    const float dx = smallestSlope(cumhistL.data(), nVectors);
    print(smallestSlopeText(dx));
    const float threshold = 0.2f * dx;
    ScalingRegion region;
    findStart(cumhistL.data(), nVectors, threshold, region);
    const int s = region.startpoint;

    // From e = 0.5 this gives 0.3; everything else handed to the second object is unchanged, so
    // the two histograms differ by threshold alone.
    const float smaller = static_cast<float>(static_cast<double>(e) - 0.4 * static_cast<double>(e));
    const mox other(x, columns, m, t, smaller, w, silent, storePoints);  // built, with its progress, whatever s is
    return d2Of(cumhistL.data(), other.cumhistL.data(), s);
}

const float* mox::slopes_l() {
    slopesL.clear();
    ScalingRegion region;  // carried from step to step: a step that finds nothing reuses it
    region.endpoint = nVectors;
    for (const float threshold : slopeThresholds(e)) {
        std::printf("%s%5.3f\n", "Estimate step e=", static_cast<double>(threshold));
        std::fflush(stdout);
        const mox other(x, columns, m, t, threshold, w, silent, storePoints);
        print(scalingSearchText(searchScalingRegion(other.cumhistL.data(), other.nVectors, region), region));
        const float slope = regionSlope(region);
        slopesL.push_back(slope);
        std::printf("slope=%12.9f\n\n", static_cast<double>(slope));
        std::fflush(stdout);
    }
    // Ends the list for callers that get only a pointer; the pointer stays good until slopesL next
    // changes or this object goes.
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
