#pragma once

#include <cstddef>
#include <string>

#include "engine/params.h"

namespace engine {

// The checks of the settings against the data, in the order the outputs show them: the text
// of the first that fails (without an "ERROR: " prefix), or "" when none does.  xValues and
// yValues count the values of each series, all columns together (yValues is read for CMOX
// and JMOX only).  Passing them guarantees what analyse requires: m >= 1, t >= 0, at least
// one embedded vector inside each series, and at most 20 components for order patterns.
std::string settingsError(const Params& params, std::size_t xValues, std::size_t yValues);

}  // namespace engine
