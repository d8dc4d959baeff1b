#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The bodies of the fuzz targets.  Each takes one input of any bytes, runs it through the
// program's own entry points and returns "" when every property held, or a description of
// the first that failed.  A crash, hang or sanitizer report is a failure too.  The libFuzzer
// entry (entry.cpp) and the replay test of the committed inputs both call them.
namespace fuzz {

// Data reader: first byte the delimiter, the rest the text of a data file.  The column
// count is checked against the count of delimited runs of the first line that holds
// anything, the values against the classic-locale extraction of floats.
std::string dataFile(const std::uint8_t* data, std::size_t size);

// Option parsing and the checks of the settings: two bytes give a count of values and of
// columns, the rest, split at NUL bytes, is argv.  Settings that pass the checks must build
// an analysis whose embedded vectors lie inside the series.
std::string options(const std::uint8_t* data, std::size_t size);

// A whole run of the program on tiny data files: the leading bytes choose the options
// (mode, norm, m, t, w, e, l, v, delimiters, output files), the rest is the data.  Every
// file lives in one temporary directory, emptied after each run.  The exit status must be
// 1 exactly when an "ERROR: " line was written; standard error holds nothing but progress
// bars and "ERROR: " or "WARNING: " lines; a silent run writes nothing on standard output,
// and any other run that succeeds reports its computation time.
std::string run(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
