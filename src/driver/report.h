#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "driver/options.h"
#include "engine/mox.h"

// The RQA values of one analysis, as the screen report and the results file print them.
struct Measures {
    float rr;      // recurrence rate
    float det;     // DET with l_min
    float lam;     // LAM with v_min
    int l_max;     // longest diagonal line
    float l_mean;  // mean diagonal line length with l_min
    float l_entr;  // entropy of diagonal line lengths with l_min
    float div;     // 1 / l_max, or -1 without diagonal lines
    int v_max;     // longest vertical line
    float tt;      // trapping time with v_min
    float v_entr;  // entropy of vertical line lengths with v_min
    float t1;      // mean recurrence time of the first type
    float t2;      // mean recurrence time of the second type
    int w_max;     // longest white vertical line
    float w_mean;  // mean white vertical line length
    float w_entr;  // entropy of white vertical line lengths
    int w_prob;    // most frequent white vertical line length
    float f_min;   // 1 / w_max, or -1 without white vertical lines
};

// Evaluates the measures of a finished analysis.
Measures measuresOf(const mox& analysis, int l_min, int v_min);

// The lines naming the data files and the parameters used.  `values` counts every value
// read, all columns together.
void printParameters(std::ostream& out, const Settings& settings, std::size_t values, int columns);

// "\nComputation time: [D day ][H h ]M min S sec\n" for `elapsed` whole seconds.
std::string computationTime(long elapsed);

// The RQA screen report; leaves the precision of `out` at 4.
void printScreenReport(std::ostream& out, const Measures& measures, Threshold e);

// True when the results file can be opened for reading, so it needs no header.
bool resultsFileExists(const std::string& name);

// Appends (after the header, when `header`) the values line to the results file and
// announces it on standard output unless silent.  Returns false after writing its error.
bool writeResultsFile(const std::string& name, const std::string& delimiter, bool header,
                      const Measures& measures, int silent);
