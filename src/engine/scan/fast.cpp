// The recurrence scan without visiting every cell.
//
// Every histogram, the recurrence times and the point list depend only on which cells are
// recurrent (and, in a distance plot, on the stored distances).  A recurrent cell is at most
// the threshold away in every single component, under each norm, so a search over the leading
// and trailing components of the embedded vectors finds every candidate of a column; each
// candidate is decided from an estimate of its distance (single precision, eight at a time, in
// the wide build; double precision in the portable one), and by the extended computation of
// the all-pairs scan whenever the estimate lies too close to the threshold to be sure.
// The recurrent rows of each column, a bit each, then drive the same bookkeeping as the
// all-pairs scan: the vertical pass walks their runs in row order, and the diagonal lines are
// found by comparing each column with its neighbours shifted by a row.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/scan/columns.h"

namespace engine::scan {

using columns::allModerate;
using columns::BlockScan;
using columns::ColumnSearch;
using columns::ExactCells;
using columns::kernelFor;

bool fastApplies(const Job& job) {
    const Params& p = job.p;
    if (p.method == ScanMethod::allPairs) return false;
    if (p.norm < Norm::EUCLIDEAN || p.norm > Norm::OP || !std::isfinite(p.e)) return false;
    if (!allModerate(job.x, job.xValues) || (p.mode != Mode::MOX && !allModerate(job.y, job.yValues))) return false;
    // Only t = 0 makes an embedded vector longer than the whole series (its rows repeat);
    // the all-pairs scan serves it, and m * columns cannot wrap below.
    return p.norm == Norm::OP || static_cast<long long>(p.m) * p.columns <= static_cast<long long>(job.xValues);
}

namespace {

// Runs scan(search, exact, worker) with the column search of the job and its exact cell
// computation; worker runs a BlockScan's workers with the build the search asks for.
template <class Scan>
void withSearch(const Job& job, Scan scan) {
    const Params& p = job.p;
    const ColumnSearch search(job, kernelFor(p.method));
    // fastApplies keeps the unknown norm codes away: no scan is compiled for them.
    cells::visit<false>(static_cast<int>(p.norm), static_cast<int>(p.mode), job.shape(), job.x, job.y,
                        p.distancePlot, [&](const auto& cells) {
                            const ExactCells exact(cells);
                            auto worker = [&exact](BlockScan& s, int t) {
#if MOX_WIDE_SCAN
                                if (s.compresses()) return columns::workCompress(s, exact, t);
                                if (s.wide()) return columns::workWide<ExactCells>(s, exact, t);
#endif
                                columns::workPortable<ExactCells>(s, exact, t);
                            };
                            scan(search, exact, worker);
                        });
}

}  // namespace

bool fast(const Job& job, Result& r, Progress& progress, Count& kept) {
    if (!fastApplies(job)) return false;
    withSearch(job, [&](const ColumnSearch& search, const auto& exact, auto worker) {
        if (job.p.threads > 1 && job.n > 1) {
            BlockScan scan(job, search, r, 0, job.n, nullptr);
            kept = scan.run(worker, progress);
            return;
        }
#if MOX_WIDE_SCAN
        if (search.compresses()) {
            kept = columns::scanCompress(job, search, exact, r, progress);
            return;
        }
        if (search.wide()) {
            kept = columns::scanWide(job, search, exact, r, progress);
            return;
        }
#endif
        kept = columns::scanPortable(job, search, exact, r, progress);
    });
    return true;
}

std::vector<int> alignedToPicture(std::vector<int> borders, int n, const PictureCounts& picture) {
    if (picture.sums.empty() || borders.size() < 3) return borders;
    for (size_t b = 1; b + 1 < borders.size(); ++b)
        borders[b] = std::max(borders.front(), picture::blockStart(picture::blockOf(borders[b], n, picture.side), n, picture.side));
    borders.erase(std::unique(borders.begin(), borders.end()), borders.end());
    return borders;
}

std::vector<int> equalWeightBorders(const std::vector<double>& weight, int from, int to, int count) {
    std::vector<double> ends;
    for (int k = 1; k < count; ++k) ends.push_back(static_cast<double>(k) / count);
    return weightBorders(weight, from, to, ends);
}

std::vector<int> weightBorders(const std::vector<double>& weight, int from, int to, const std::vector<double>& ends) {
    const int samples = static_cast<int>(weight.size());
    const long long columns = to - from;
    auto at = [&](int s) { return static_cast<double>(from + static_cast<long long>(s) * columns / samples); };
    double total = 0;
    for (int s = 0; s < samples; ++s) total += weight[static_cast<size_t>(s)] * (at(s + 1) - at(s));
    std::vector<int> borders{from};
    double before = 0;  // the weight of the samples before s
    int s = 0;
    for (const double end : ends) {
        const double target = total * end;
        for (;;) {
            const double w = weight[static_cast<size_t>(s)] * (at(s + 1) - at(s));
            if (before + w >= target || s + 1 == samples) {
                const double column = at(s) + (w > 0 ? (target - before) / w * (at(s + 1) - at(s)) : 0);
                borders.push_back(std::clamp(static_cast<int>(std::lround(column)), borders.back(), to));
                break;
            }
            before += w;
            ++s;
        }
    }
    borders.push_back(to);
    return borders;
}

int fastColumns(const Job& job, int begin, int end, Result& r, BlockBorders& borders, Progress& progress,
                Count& kept) {
    borders.clear();
    kept = 0;
    if (begin >= end) return end;
    int done = end;
    withSearch(job, [&](const ColumnSearch& search, const auto&, auto worker) {
        BlockScan scan(job, search, r, begin, end, &borders);
        kept = scan.run(worker, progress);
        done = scan.done();
    });
    return done;
}

}  // namespace engine::scan
