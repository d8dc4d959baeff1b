#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "engine/params.h"
#include "engine/result.h"

namespace engine {

struct Embedding;

// Receives what a scan has to tell while it runs.  The defaults say nothing and never stop,
// so a silent caller passes a plain Sink.
class Sink {
public:
    virtual ~Sink() = default;
    // Before column `column` of `total`, about every hundredth column, and once with
    // column == total when the last is done.  Returning false stops the scan there.
    virtual bool progress(long column, long total) { (void)column; (void)total; return true; }
    // Once at the end of every scan, stopped or not.
    virtual void finished() {}
    // A warning line without its "WARNING: " prefix, at most once per call of analyse.
    virtual void warning(const std::string& text) { (void)text; }
    // From runJob, once before the analysis of all rows, with the threshold it uses (the one
    // found for a rate): the analysis's own calls follow.
    virtual void analysing(float e) { (void)e; }
    // From runJob, once the embedding is estimated (or could not be), before anything is scanned.
    virtual void embedded(const Embedding& found) { (void)found; }
};

// Rows [begin, end) of a series of `columns` values per row.
struct Rows {
    const float* values = nullptr;  // the first value of row 0
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The recurrence analysis of rows [begin, end) of x (and of y for CMOX and JMOX, the same rows).
// Under OP the rows are turned into order-pattern codes first, unless params.patternsCoded.
// Precondition: the settings pass the checks of checks.h for these rows; otherwise the result
// holds the empty plot (and a debug build stops).
Result analyse(const Rows& x, const Rows& y, const Params& params, Sink& sink);

// A way of making an analysis with the contract of analyse: analyse itself, or a front end's
// own (the MPI program shares the columns out among its processes).
using Analyser = std::function<Result(const Rows& x, const Rows& y, const Params& params, Sink& sink)>;

// Embedded vectors in `rows` rows: rows - (m - 1) * t, formed in 64 bits and held inside the
// int range.
int embeddedVectors(long long rows, int m, int t);

// The message of the order-pattern warning, without its prefix.
extern const char* const patternsNotCreated;

}  // namespace engine
