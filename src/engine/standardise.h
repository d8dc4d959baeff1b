#pragma once

#include <cstddef>
#include <vector>

#include "engine/analyse.h"
#include "engine/params.h"

namespace engine {

// Rows [begin, end) of a series of `columns` values per row, each column standardised to
// mean 0 and standard deviation 1 (the population deviation, dividing by the row count).
// Mean and deviation are formed in double precision, each value then rounded to float.  A
// column whose values are all equal has deviation 0: its values become 0.
// Precondition: columns >= 1, begin <= end, and the rows lie inside the series.
std::vector<float> standardised(const float* values, std::size_t begin, std::size_t end, int columns);

// Both series of an analysis, standardised: y is x again for MOX or without a second series.
struct StandardisedPair {
    std::vector<float> x, y;
};
StandardisedPair standardised(const Rows& x, const Rows& y, const Params& params);

}  // namespace engine
