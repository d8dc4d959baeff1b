#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "engine/analyse.h"
#include "engine/measures.h"
#include "engine/params.h"

namespace engine {

// How each window of a windowed analysis is prepared and measured.
struct WindowPlan {
    std::size_t window = 0;  // rows per window
    std::size_t step = 0;    // rows from one window's start to the next
    double rate = 0;         // > 0: each window's threshold is found for this recurrence rate
    bool zscore = false;     // each window's columns standardised before embedding
    int l_min = 2;           // minimal diagonal line of the measures
    int v_min = 2;           // minimal vertical line of the measures
};

// The outcome of one window.
struct Window {
    std::size_t begin = 0;  // first row, counted from row 0 of the series
    std::size_t end = 0;    // one past the last row
    float e = 0.0f;         // the threshold used
    int nVectors = 0;       // embedded vectors of the window
    bool reached = true;    // with a rate: some finite threshold reaches it (else e and measures are unset)
    float largestRate = 0;  // with a rate not reached: the largest RR of any finite threshold
    Measures measures{};
};

// The windows [s, s + window) of rows [x.begin, x.end), s = x.begin, x.begin + step, ...
// while s + window <= x.end.
std::vector<std::size_t> windowStarts(std::size_t begin, std::size_t end, std::size_t window, std::size_t step);

// One analysis of rows [x.begin, x.end) after standardising and choosing the threshold as
// the plan says; the counting scans of the threshold search report to `search`, the analysis
// to `sink`.  `window` receives the rows, the threshold used and the embedded vectors, or,
// when the rate is not reached, reached = false and the largest rate (the result is then
// empty); its measures are left unset.  Precondition: the checks pass for the rows.
Result analysePlanned(const Rows& x, const Rows& y, const Params& params, const WindowPlan& plan, Sink& search,
                      Sink& sink, Window& window);

// One window analysed as a plain analysis of just those rows would be, after standardising
// and choosing the threshold as the plan says.  Precondition: the checks pass for the rows.
Window analyseWindow(const Rows& x, const Rows& y, const Params& params, const WindowPlan& plan, Sink& sink);

// Tells a sink how many windows are done in order, at the scan's cadence (about every
// hundredth), whatever order they finish in: the calls are the same for any scheduling.
// Thread-safe.
class WindowProgress {
public:
    WindowProgress(Sink& sink, std::size_t total);
    bool start();                  // before the first window; false when the sink stops the run
    bool finished(std::size_t k);  // window k is done; false once the sink has stopped the run
    bool stopped();
    void end();                    // after the last window (or the stop)

private:
    bool tell(std::size_t k);

    Sink& sink_;
    const std::size_t total_;
    std::vector<bool> done_;
    std::size_t next_ = 0;
    bool stopped_ = false;
    std::mutex mutex_;
};

// Every window, on params.threads worker threads, each window's scan on one.  The sink hears
// the count of windows done in order (the share of windows as its columns) and can stop the run;
// a stopped run returns the windows finished before the first one left undone.
// Precondition: as analyseWindow, for every window.
std::vector<Window> analyseWindows(const Rows& x, const Rows& y, const Params& params, const WindowPlan& plan,
                                   Sink& sink);

}  // namespace engine
