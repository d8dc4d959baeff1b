#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "engine/mox.h"
#include "engine/variant.h"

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

// The checks of the settings against the data read, in their fixed order: the text of the
// first that fails (its "ERROR: " line without the prefix), or "" when none does.  Passing
// them guarantees m >= 1, t >= 0 and at least one embedded vector inside the `values` values
// of `columns` columns, and at most 20 components for order patterns.
std::string embeddingError(const Settings& settings, std::size_t values, int columns);

// The embedded vectors N (the side of the plot) of `values` values in `columns` columns under
// the settings' m and t; below 1 when none fits.  Formed in 64 bits.
std::int64_t embeddedVectors(const Settings& settings, std::size_t values, int columns);

// Writes the help text to standard error.
void usage();

// Writes the two version lines to standard output.
void printVersion();

// A revision record such as "$Revision: 1.13z $($Date: 2006/03/09 12:00:00 $)" turned into
// "1.13z (2006/03/09 12:00:00)".
std::string versionText(std::string record);
