#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "engine/measures.h"
#include "engine/params.h"
#include "engine/result.h"
#include "engine/significance.h"

// The labels of the 19 values of a results line, in their order, without the leading '#'.
extern const char* const resultLabels[19];

// Writes `value` as a results file prints it, or the literal NaN when `defined` is false.
void putValue(std::ostream& out, bool defined, float value);

// True when the results file can be opened for reading, so it needs no header.
bool resultsFileExists(const std::string& name);

// Appends (after the header, when `header`) the values line to the results file and
// announces it on standard output unless silent.  Returns false after writing its error.
bool writeResultsFile(const std::string& name, const std::string& delimiter, bool header,
                      const engine::Measures& measures, int silent);

// Where and how one analysis ran: what an extended results line adds after the 19 values.
struct RunRecord {
    std::size_t firstRow = 0;  // first row analysed, 1-based
    std::size_t lastRow = 0;   // last row analysed, 1-based
    float e = 0.0f;            // the threshold used
    int nVectors = 0;          // embedded vectors
    int m = 0, t = 0, w = 0;   // embedding dimension, delay and Theiler window
    engine::Norm norm = engine::Norm::EUCLIDEAN;  // the norm
    std::string file;          // the data file (the first one of two)
};

// One line of an extended results file or of the window table.
struct ResultsLine {
    engine::Measures measures;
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
bool writeProfile(const std::string& name, const std::vector<engine::Count>& lagCounts, int nVectors, int w,
                  long maxLag);

// The rank tests of a surrogate test, one line per measure after the header "#measure value
// mean sd min max p_upper p_lower p_two left_out", `delimiter` between the columns: the data's
// value as the results file writes it, then the statistics ("NaN" where undefined).
void printSurrogateTable(std::ostream& out, const std::string& delimiter,
                         const std::array<engine::MeasureTest, 19>& tests);

// The results lines of a surrogate test, replacing the file: the header "#surrogate" and the
// labels of an extended line, then line 0 for the data and line k for surrogate k.  Returns
// false after writing its error.
bool writeSurrogatesFile(const std::string& name, const std::string& delimiter, const std::vector<ResultsLine>& lines);

// The surrogate series, replacing the file: no header, surrogate k in columns (k - 1) C + 1
// .. k C, tab-separated, each value in the nine digits that read back as the same float.
// `series` holds the surrogates in order, rows of `columns` values each.  Returns false after
// writing its error.
bool writeSurrogateSeries(const std::string& name, const std::vector<std::vector<float>>& series, int columns);
