#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/job.h"
#include "engine/params.h"
#include "engine/variant.h"
#include "output/version.h"

// x86_64i: the threshold stays in double from its conversion until it is handed to the
// analysis object; the sign tests of the reports are made on that double.
using Threshold = std::conditional_t<variant::x86_64i, double, float>;

// How the plot file is written.
enum class PlotFormat { text = 0, tiff = 1 };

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
    PlotFormat format = PlotFormat::text;  // -f
    engine::Norm norm = engine::Norm::EUCLIDEAN;  // -n
    engine::Mode mode = engine::Mode::MOX;  // -j gives CMOX, -J gives JMOX
    int m = 1;                             // -m: embedding dimension
    int t = 1;                             // -t: embedding delay
    Threshold e = 1;                       // -e: negative asks for a distance plot
    int l_min = 2;                         // -l
    int v_min = 2;                         // -v
    int w = 1;                             // -w: Theiler window
    std::string dataDelimiter = "\t";      // -D: only its first character counts columns
    std::string resultsDelimiter = "\t";   // -d: written whole between results columns
    int silent = 0;                        // -s

    // Extensions, set by long options only.
    double targetRR = 0;                   // --rr: the threshold is found for this recurrence rate; 0: off
    long window = 0;                       // --window: rows per window; 0 analyses all rows at once
    long step = 0;                         // --step: rows from one window's start to the next; 0: the window
    bool zscore = false;                   // --zscore: each column standardised before embedding
    std::string profileFile = "none";      // --profile: recurrence rate per diagonal
    long maxLag = -1;                      // --max-lag: largest lag of the profile; -1: N - 1
    engine::EmbeddingUse embedding = engine::EmbeddingUse::none;  // --embedding, --auto-embedding
    engine::EmbeddingSearch search;        // --max-delay, --bins, --max-dim, --rtol, --atol
    std::string amiFile = "none";          // --ami: the mutual information per delay
    std::string fnnFile = "none";          // --fnn: the false nearest neighbours per dimension
    engine::SurrogateTest test;            // --surrogates, --null, --seed, --iterations
    std::string surrogatesFile = "none";   // --surrogates-file: the results line of the data and of each surrogate
    std::string surrogateDataFile = "none";  // --surrogate-data: the surrogate series
    long skipRows = 0;                     // --skip-rows: lines passed over at the start of each data file
    bool header = false;                   // --header: the next line names the columns
    std::vector<std::string> columnsRead;  // --columns: 1-based numbers, or names with --header; empty: all
    std::string pngFile = "none";          // --png: the picture of the plot
    int pngSize = -1;                      // --png-size: its side; -1 not given (see engine::picture::sideFor)
    bool mGiven = false;                   // -m given: not estimated
    bool tGiven = false;                   // -t given: not estimated
    bool wGiven = false;                   // -w given: the neighbours' Theiler window too
    bool mEstimated = false;               // m was estimated (the parameter report says so)
    bool tEstimated = false;               // t was estimated
    bool extended = false;                 // the results line carries the run's settings (each long
                                           // option says whether it asks for that)
};

// What the command line asks for once it has been read.
enum class Request {
    Run,         // analyse with the settings
    Help,        // -h, -? or no arguments: help text written, exit 0
    Version,     // -V: version text written, exit 0
    UsageError,  // unknown option or missing value: getopt's diagnostic and help written, or a
                 // long option's value or combination refused with an ERROR line; exit 2
};

// Reads argv with getopt_long into `settings` (which keeps the values it had for options not
// given).  Help, version and usage errors write their texts here and stop the reading at once.
// Restarts getopt on every call, so it can be called repeatedly.  A long option is taken only
// when spelled out in full.  The job the settings describe is checked (engine::jobError)
// once every word has been read.
Request parseOptions(int argc, char** argv, Settings& settings);

// The job the settings ask for, on data of `columns` values per row: the points are kept
// when -r names a file; the scan method is the automatic choice.
engine::Job jobOf(const Settings& settings, int columns = 1);

// True when an item of --columns names a column rather than numbering it.
bool namesColumn(const std::string& column);

// The analysis parameters of that job.
engine::Params paramsOf(const Settings& settings, int columns);


// Writes the help text to standard error.
void usage();

// Writes the help text and the section on the long options to standard output.
void longHelp();

// Writes the two version lines to standard output.
void printVersion();

