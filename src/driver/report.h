#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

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

// Where and how one analysis ran: what an extended results line adds after the 19 values.
struct RunRecord {
    std::size_t firstRow = 0;  // first row analysed, 1-based
    std::size_t lastRow = 0;   // last row analysed, 1-based
    float e = 0.0f;            // the threshold used
    int nVectors = 0;          // embedded vectors
    int m = 0, t = 0, w = 0;   // embedding dimension, delay and Theiler window
    int norm = 0;              // norm code
    std::string file;          // the data file (the first one of two)
};

// One line of an extended results file or of the window table.
struct ResultsLine {
    Measures measures;
    RunRecord record;
};

// As writeResultsFile, for lines that go on after the 19 values with their run record; the
// header of a new file names those columns too.
bool writeResultsLines(const std::string& name, const std::string& delimiter, bool header,
                       const std::vector<ResultsLine>& lines, int silent);

// The table of a windowed analysis on standard output: a header, then one line per window
// with its rows, its threshold and the main measures.
void printWindowTable(std::ostream& out, const std::vector<ResultsLine>& lines);

// The recurrence rate per diagonal: one line "k RR_k" for each lag k = j - i from -maxLag to
// maxLag; `lagCounts` slot k + nVectors - 1 counts the recurrence points (i, i + k) outside
// the Theiler window w.  NaN where the window leaves a diagonal no cell.  Returns false after
// writing its error.
bool writeProfile(const std::string& name, const std::vector<long long>& lagCounts, int nVectors, int w,
                  long maxLag);
