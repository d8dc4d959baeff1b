#pragma once

#include <vector>

#include "engine/analyse.h"
#include "engine/params.h"
#include "engine/result.h"
#include "engine/scan/scan.h"

namespace engine {

// One analysis set up for its scan as analyse does it: the rows as the scan reads them (under
// OP turned into order-pattern codes, with the warning when they cannot be), and a result
// with the empty counts of its plot.
class Prepared {
public:
    Prepared(const Rows& x, const Rows& y, const Params& params, Sink& sink);
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    scan::Job job;  // reads the codes below under OP
    bool fits;      // every embedded vector lies inside the series; else the plot is empty
    Result result;  // histograms of nVectors + 1 slots, the profile's slots when asked

private:
    std::vector<float> xCodes_, yCodes_;
};

// Histograms of `slots` slots, with room for an end mark.
void resetCounts(Result& r, std::size_t slots);

}  // namespace engine
