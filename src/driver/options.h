#pragma once

#include <cstddef>
#include <string>
#include <type_traits>

#include "engine/mox.h"
#include "engine/params.h"
#include "engine/variant.h"
#include "output/version.h"

// x86_64i: the threshold stays in double from its conversion until it is handed to the
// analysis object; the sign tests of the reports are made on that double.
using Threshold = std::conditional_t<variant::x86_64i, double, float>;

// The run settings, as the command line leaves them.  "none" marks a file name not given.
struct Settings {
    std::string inputFile = "none";        // -i: series 1
    std::string secondFile = "none";       // -j: series 2
    std::string plotFile = "none";         // -r
    int storePoints = 0;                   // 1 once -r was given, even as "-r none"
    std::string resultsFile = "none";      // -o: RQA values, appended
    std::string histLFile = "none";        // -p: diagonal line lengths
    std::string histVFile = "none";        // -q: vertical line lengths
    int cumulative = 0;                    // -c: both histogram files in cumulative form
    int format = 0;                        // -f: 0 text, 1 TIF image
    int norm = EUCLIDEAN;                  // -n
    int mode = MOX;                        // -j gives CMOX, -J gives JMOX
    int m = 1;                             // -m: embedding dimension
    int t = 1;                             // -t: embedding delay
    Threshold e = 1;                       // -e: negative asks for a distance plot
    int l_min = 2;                         // -l
    int v_min = 2;                         // -v
    int w = 1;                             // -w: Theiler window
    std::string dataDelimiter = "\t";      // -D: only its first character counts columns
    std::string resultsDelimiter = "\t";   // -d: written whole between results columns
    int silent = 0;                        // -s
};

// What the command line asks for once it has been read.
enum class Request {
    Run,         // analyse with the settings
    Help,        // -h, -? or no arguments: help text written, exit 0
    Version,     // -V: version text written, exit 0
    UsageError,  // unknown letter or missing value: getopt's diagnostic and help written, exit 2
};

// Reads argv with getopt into `settings` (which keeps the values it had for options not
// given).  Help, version and usage errors write their texts here and stop the reading at once.
// Restarts getopt on every call, so it can be called repeatedly.
Request parseOptions(int argc, char** argv, Settings& settings);

// The analysis parameters the settings ask for, on data of `columns` values per row: the
// points are kept when -r names a file; the scan method is the automatic choice.
engine::Params paramsOf(const Settings& settings, int columns);

// Writes the help text to standard error.
void usage();

// Writes the two version lines to standard output.
void printVersion();

