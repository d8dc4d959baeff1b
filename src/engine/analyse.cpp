/*
 * Carries one recurrence analysis from rows to summarized counts. Prepared turns the row ranges
 * into a scan job, sizes the result's arrays by the number of embedded vectors and, under OP,
 * swaps the series for codes it owns. analyse then tries the fast scan, falls back to the
 * all-pairs scan when that declines, and summarizes the counts left in the shared Result.
 */
#include "engine/analyse.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <utility>
#include <vector>

#include "engine/embedding.h"
#include "engine/measures.h"
#include "engine/ordpat.h"
#include "engine/picture.h"
#include "engine/prepare.h"
#include "engine/scan/scan.h"

namespace engine {

const char* const patternsNotCreated = "Order patterns not created (dimension must be larger than one).";

void resetCounts(Result& r, std::size_t slots) {
    for (std::vector<Count>* h : {&r.histL, &r.histV, &r.histW, &r.cumhistL, &r.cumhistV, &r.histT1, &r.histT2}) {
        h->reserve(slots + 1);
        h->assign(slots, 0);
    }
}

int embeddedVectors(long long rows, int m, int t) {
    // (m - 1) * t can pass 2^62: formed in 64 bits, and a count beyond the int range, which
    // leaves no vector inside the series either way, is held at its bound.
    const long long count = rows - (static_cast<long long>(m) - 1) * t;
    // 10 rows with m = 3 and t = 2 give 10 - 4 = 6 vectors; too few rows give 0 or less, which
    // embedding::fits refuses.
    return static_cast<int>(std::clamp<long long>(count, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

Prepared::Prepared(const Rows& x, const Rows& y, const Params& params, Sink& sink) {
    // A column count below 1 makes both value counts 0 and is refused by fits, so no array is
    // sized from it.
    const std::size_t columns = params.columns > 0 ? static_cast<std::size_t>(params.columns) : 0;
    const std::size_t xValues = (x.end - x.begin) * columns;
    const std::size_t yValues = (y.end - y.begin) * columns;
    job = scan::Job{x.values + x.begin * columns, y.values + y.begin * columns, xValues, yValues,
                    embeddedVectors(static_cast<long long>(x.end - x.begin), params.m, params.t), params};
    if (params.mode == Mode::MOX) job.y = job.x;

    fits = embedding::fits(xValues, params.columns, params.m, params.t, job.n) &&
           (params.mode == Mode::MOX || embedding::fits(yValues, params.columns, params.m, params.t, job.n));
    // The checks guarantee it; without them a release build scans nothing.
    assert(fits && "every embedded vector lies inside the series");

    result.nVectors = job.n;
    result.distancePlot = params.distancePlot;
    // An embedding that leaves no vector gets arrays of the empty plot only.
    resetCounts(result, fits ? static_cast<std::size_t>(job.n) + 1 : 1);
    // One slot per lag from -(n - 1) to n - 1, so 7 for n = 4. fits implies n >= 1, so the size
    // cannot wrap.
    if (params.profile && fits) result.lagCounts.assign(2 * static_cast<std::size_t>(job.n) - 1, 0);
    if (params.picture > 0 && fits && job.n > 0) {
        PictureCounts& picture = result.picture;
        picture.side = std::min(params.picture, job.n);
        const std::size_t blocks = static_cast<std::size_t>(picture.side) * static_cast<std::size_t>(picture.side);
        // A distance plot needs a sum per block, a plot with one block per cell packs each column
        // into words, and a coarser one needs a count per block.
        if (params.distancePlot)
            picture.sums.assign(blocks, 0.0);
        else if (picture.side == job.n)
            picture.cells.assign(picture::wordsPerColumn(job.n) * static_cast<std::size_t>(job.n), 0);
        else
            picture.blocks.assign(blocks, 0);
    }

    if (fits && params.norm == Norm::OP && !params.patternsCoded) {
        // The caller's rows are const, so the codes are made in a copy, and job.x must then point
        // at that copy.
        xCodes_.assign(job.x, job.x + xValues);
        const bool coded = orderPatterns(xCodes_, params.columns, params.m, params.t, job.n);
        if (!coded) sink.warning(patternsNotCreated);
        job.x = xCodes_.data();
        if (params.mode != Mode::MOX) {
            yCodes_.assign(job.y, job.y + yValues);
            orderPatterns(yCodes_, params.columns, params.m, params.t, job.n);
            job.y = yCodes_.data();
        } else {
            job.y = job.x;
        }
        job.p.e = patternThreshold;
    }
}

Result analyse(const Rows& x, const Rows& y, const Params& params, Sink& sink) {
    Prepared prepared(x, y, params, sink);
    Result& r = prepared.result;
    Count kept = 0;
    if (prepared.fits) {
        const scan::Job& job = prepared.job;
        scan::Progress progress(sink, job.n);
        // When fast declines, the count from allPairs replaces whatever kept holds.
        const bool fast = scan::fast(job, r, progress, kept);
        if (!fast) kept = scan::allPairs(job, r, progress);
        progress.done();
        r.stopped = progress.stopped();
    }
    r.nRecurrences = kept;
    summarize(r);
    sink.finished();
    // r refers to a member of prepared, so a plain return would copy the arrays.
    return std::move(r);
}

}  // namespace engine
