#pragma once

#include "engine/analyse.h"
#include "engine/params.h"
#include "engine/result.h"

namespace engine {

// The threshold that gives a recurrence plot a chosen recurrence rate.
struct RateThreshold {
    bool reached = false;  // some finite threshold gives at least the rate asked for
    float e = 0.0f;        // the smallest such threshold
    float rate = 0.0f;     // RR at e; when not reached, the largest RR of any finite threshold
};

// The smallest 32-bit float e >= 0 whose plot of rows [begin, end) has a recurrence rate (RR
// as the summary computes it, Theiler window included) of at least `rate`.  RR never falls as
// e grows, so e is found by counting scans bracketed from a sample of cell distances and
// narrowed over the float bit patterns.  The scans are made by `analyser` and report to
// `sink`.  Precondition: 0 < rate <= 1, params pass the checks for these rows, not a distance
// plot, not OP.
RateThreshold thresholdForRate(const Rows& x, const Rows& y, const Params& params, double rate, Sink& sink,
                               const Analyser& analyser = analyse);

}  // namespace engine
