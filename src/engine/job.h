#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/analyse.h"
#include "engine/estimate.h"
#include "engine/measures.h"
#include "engine/params.h"
#include "engine/result.h"
#include "engine/significance.h"

namespace engine {

// What a job does with an estimate of the embedding.
enum class EmbeddingUse {
    none,     // no estimate: params.m and params.t as given
    report,   // the estimate only: nothing is analysed
    analyse,  // the estimate, then the analysis with the values chosen
};

// A whole analysis as a front end asks for it: the parameters of the scan, and what is done
// around it (the threshold found for a recurrence rate, the columns standardised, windows),
// with what the front end writes where that decides which settings go together.
struct Job {
    Params params;                   // the scan; params.e is the threshold unless rate > 0
    bool negativeThreshold = false;  // the threshold as read was below 0 (see setThreshold)
    double rate = 0;                 // > 0: the threshold is the smallest whose RR is at least this
    bool zscore = false;             // each column standardised before embedding (each window's own)
    std::size_t window = 0;          // rows per window; 0 analyses all rows at once
    std::size_t step = 0;            // rows from one window's start to the next; 0: the window
    int l_min = 2;                   // minimal diagonal line of the measures
    int v_min = 2;                   // minimal vertical line of the measures
    bool plotWritten = false;        // the recurrence points are written (a plot asked for, even to no file)
    bool histogramsWritten = false;  // the line length histograms are written
    bool resultsWritten = false;     // the measures are written to a results file
    bool curvesWritten = false;      // the estimate's curves are written
    bool surrogateFilesWritten = false;  // the surrogates' results lines or series are written
    bool pictureWritten = false;     // a picture of the plot is drawn (params.picture set by runJob)
    int pictureSide = -1;            // its side as asked: see picture::sideFor (-1: cell by cell or the default)
    long maxLag = -1;                // largest lag of the profile written (params.profile); -1: N - 1
    EmbeddingUse embeddingUse = EmbeddingUse::none;  // whether the embedding is estimated first
    EmbeddingSearch embedding;       // how: its t and m, where given, are kept
    SurrogateTest surrogates;        // after the analysis, its surrogates: each analysed as the data

    // The threshold as the front end read it: params.e is its float and a distance plot is
    // asked for when that float is negative.  x86_64i: the front end keeps the double of its
    // conversion, and the job's own checks test the sign of that double.
    void setThreshold(double e);

    // Rows from one window's start to the next.
    std::size_t windowStep() const { return step > 0 ? step : window; }
};

// The outcome of one analysis of some rows.
struct Window {
    std::size_t begin = 0;  // first row, counted from row 0 of the series
    std::size_t end = 0;    // one past the last row
    float e = 0.0f;         // the threshold used
    int nVectors = 0;       // embedded vectors of the rows
    bool reached = true;    // with a rate: some finite threshold reaches it (else e and measures are unset)
    float largestRate = 0;  // with a rate not reached: the largest RR of any finite threshold
    Measures measures{};    // windows only: the measures with the job's l_min and v_min
};

// What a job gives: one analysis of all rows, or the outcome of every window.
struct Outcome {
    Result result;               // all rows at once: the analysis; empty when the rate is not reached
    Window whole;                // all rows at once: rows, threshold used, vectors (measures unset)
    std::vector<Window> windows; // with windows: each window's outcome, in order
    Embedding embedding;         // the estimate, when the job asks for one
    std::vector<Window> surrogates;  // slot k - 1: surrogate k's outcome, its measures included
    std::string error;           // not "": the job stopped there (the text of its ERROR line)
};

// A way of analysing every window of a job: analyseWindows, or a front end's own (the MPI
// program shares the windows out among its processes).
using WindowsAnalyser = std::function<std::vector<Window>(const Rows& x, const Rows& y, const Job& job, Sink& sink)>;

// Every window of the job, on params.threads worker threads, each window's scan on one.  The
// sink hears the count of windows done in order (the share of windows as its columns) and can
// stop the run; a stopped run returns the windows finished before the first one left undone.
// A window that fails (out of memory) stops the others; its exception leaves here.
// Precondition: the job's checks pass for these rows.
std::vector<Window> analyseWindows(const Rows& x, const Rows& y, const Job& job, Sink& sink);

// Window k's analysis, handed on before it is dropped, from the thread that made it.
using WindowResult = std::function<void(std::size_t k, const Result& result)>;

// analyseWindows, each window's analysis handed to `each` as well (not where the rate is not
// reached).  Calls for different windows can come at once; each window is handed on once.
std::vector<Window> analyseWindowsWith(const Rows& x, const Rows& y, const Job& job, Sink& sink,
                                       const WindowResult& each);

// Every surrogate of a job's surrogate test, as analyseSurrogates makes them all.
std::vector<Window> analyseAllSurrogates(const Rows& x, const Rows& y, const Job& job, Sink& sink);

// How the scans of a job are made: in this process, or shared out (the MPI program).
struct Scanners {
    Analyser analyse = engine::analyse;           // an analysis, and each counting scan of a rate search
    WindowsAnalyser windows = analyseWindows;     // every window of a windowed job
    WindowsAnalyser surrogates = analyseAllSurrogates;  // every surrogate of a surrogate test
};

// Where a job tells what it does while it runs.
struct JobSinks {
    Sink& search;      // the counting scans of a rate search
    Sink& analysis;    // the analysis of all rows, or the count of windows done
    Sink& surrogates;  // the count of surrogates done
};

// Carries out the job on rows [x.begin, x.end) of x (and y for CMOX and JMOX): each column
// standardised, the embedding estimated on x (told to sinks.analysis.embedded), the threshold
// found for the rate, then the analysis, or the same for every window; then the surrogates.
// A picture asked for is counted by the analysis of all rows, in the side picture::sideFor gives.
// Precondition: jobError and dataError pass for the job and these rows.
Outcome runJob(const Job& job, const Rows& x, const Rows& y, const JobSinks& sinks, const Scanners& scanners = {});

// The job as bytes, and back, to be sent between processes of one build.  jobFromBytes
// throws std::invalid_argument for bytes that are not a job's.
std::vector<char> jobBytes(const Job& job);
Job jobFromBytes(const char* bytes, std::size_t size);

}  // namespace engine
