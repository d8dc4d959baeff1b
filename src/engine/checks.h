#pragma once

#include <cstddef>
#include <string>

#include "engine/job.h"
#include "engine/params.h"

namespace engine {

// Every check returns the text of the first that fails (without an "ERROR: " prefix), in the
// order the outputs show them, or "" when none does.

// The job alone, before any data is read: which settings go together.
std::string jobError(const Job& job);

// A series as the checks see it: its values, all columns together, and its columns per row.
struct SeriesSize {
    std::size_t values = 0;
    int columns = 0;
};

// The second series against the first, as soon as both column counts are known (read only
// for CMOX and JMOX).
std::string columnsError(const Job& job, int xColumns, int yColumns);

// The job against the rows it will see, after reading: columnsError, settingsError for the
// whole series, then for a window of rows.  Passing it guarantees what runJob requires.
std::string dataError(const Job& job, SeriesSize x, SeriesSize y);

// The settings of one analysis against the data: xValues and yValues count the values of each
// series, all columns together (yValues is read for CMOX and JMOX only).  Passing them
// guarantees what analyse requires: m >= 1, t >= 0, at least one embedded vector inside each
// series, and at most 20 components for order patterns.
std::string settingsError(const Params& params, std::size_t xValues, std::size_t yValues);

}  // namespace engine
