#pragma once

#include <cstdint>
#include <vector>

// The scaling region of ln C[l] over l, for a cumulative line histogram C of a plot of size n
// (slots 0 .. n + 1): the lengths between the first slope above and the first slope below
// a fifth of the steepest descent, searched in the window of lengths [0.1 n, 0.9 n).
struct ScalingRegion {
    int startpoint = 0;       // first length of the region
    float startvalue = 0.0f;  // ln C[startpoint]
    int endpoint = 0;         // last length of the region
    float endvalue = 0.0f;    // ln C[endpoint]
};

struct ScalingWindow {
    int lo;  // first length whose slope is examined
    int hi;  // one past the last
};

// Lengths whose slopes the search examines, for a plot of size n.
ScalingWindow scalingWindow(int n);

// ln C[l + 1] - ln C[l] as a float; infinite or NaN next to an empty slot.
float lineSlope(const std::int64_t* c, int l);

// Steepest descent of ln C over the window, or 0.
// Precondition: c has n + 2 slots.
float smallestSlope(const std::int64_t* c, int n);

// First length of the window whose slope lies above threshold; leaves region as it was
// when there is none.
void findStart(const std::int64_t* c, int n, float threshold, ScalingRegion& region);

// From region.startpoint on, the first length l below the window's end whose slope lies
// under threshold ends the region at l - 1 (at 0 when l is 0); leaves region as it was
// when there is none.
void findEnd(const std::int64_t* c, int n, float threshold, ScalingRegion& region);

// The whole search; region carries the values to keep where nothing is found.  Returns the
// steepest descent it started from.
float searchScalingRegion(const std::int64_t* c, int n, ScalingRegion& region);

// Slope of ln C across the region, or 0 when it spans less than one length.
float regionSlope(const ScalingRegion& region);

// K2 from the region of ln C at delay t: its slope over t, or 0 when it spans less than one length.
float k2Of(const ScalingRegion& region, int t);

// D2 from the cumulative line histograms c at threshold e and smaller at 0.6 e, read at the
// length before start: ln(c / smaller) / ln(5/3); NaN when start < 1 (there is no slot before 0).
float d2Of(const std::int64_t* c, const std::int64_t* smaller, int start);

// Thresholds visited by slopes_l for threshold e: from 0.1 e in ten steps towards 2 e,
// 2 e itself included only when the rounding of the steps reaches it.  A threshold of 0 gives
// one step, a negative or NaN threshold none.
std::vector<float> slopeThresholds(float e);
