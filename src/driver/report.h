#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "driver/options.h"
#include "engine/measures.h"
#include "output/results.h"

using Measures = engine::Measures;

// The lines naming the data files and the parameters used.  `values` counts every value
// read, all columns together.
void printParameters(std::ostream& out, const Settings& settings, std::size_t values, int columns);

// "\nComputation time: [D day ][H h ]M min S sec\n" for `elapsed` whole seconds.
std::string computationTime(long elapsed);

// The RQA screen report; leaves the precision of `out` at 4.
void printScreenReport(std::ostream& out, const Measures& measures, Threshold e);
