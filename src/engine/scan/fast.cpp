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
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "engine/cells.h"
#include "engine/scan/bits.h"
#include "engine/scan/index.h"
#include "engine/scan/kernels/kernel.h"
#include "engine/scan/runs.h"
#include "engine/scan/scan.h"
#include "engine/scan/tieguard.h"

namespace engine::scan {

namespace {

using cells::CellDistance;

// Values beyond this could overflow the double estimates.
constexpr double largestFastValue = 1e30;

Combine combineOf(Norm norm) {
    switch (norm) {
    case Norm::EUCLIDEAN: return Combine::Squares;
    case Norm::MIN: return Combine::Sum;
    default: return Combine::Largest;
    }
}

bool allModerate(const float* series, size_t count) {
    for (const float* v = series; v != series + count; ++v)
        if (!(static_cast<double>(std::fabs(*v)) <= largestFastValue)) return false;  // also false for NaN
    return true;
}

// Asks for large pages for a large block not yet touched: filling a point list of hundreds
// of megabytes otherwise spends much of its time on page faults.
void adviseHugePages(void* block, size_t bytes) {
    constexpr std::uintptr_t huge = std::uintptr_t{1} << 21;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(block) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(huge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

#if defined(__x86_64__)
#define MOX_WIDE_SCAN 1
// The wide build of the column loop: compiled again for the instructions of the avx2 kernel,
// so that its bit operations use them too, and run only with that kernel.
#define MOX_WIDE_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))
#else
#define MOX_WIDE_SCAN 0
#endif

// The kernels, fastest first.
const Kernel* const kernels[] = {
#if MOX_WIDE_SCAN
    &avx2Kernel,
#endif
    &portableKernel,
};

// The first kernel the method allows that the processor runs.
const Kernel& kernelFor(ScanMethod method) {
    for (const Kernel* kernel : kernels)
        if (kernel->available() && (method != ScanMethod::portable || kernel->filter == nullptr)) return *kernel;
    return portableKernel;
}

// Working space of one column search.
struct SearchBuffers {
    SearchBuffers(int dims, int n)
        : query(static_cast<size_t>(dims)), queryFloat(static_cast<size_t>(dims)),
          estimate(static_cast<size_t>(n)), survivors(static_cast<size_t>(n > 0 ? n + 8 : 0)),
          band(static_cast<size_t>(n > 0 ? n + 8 : 0)) {}
    std::vector<double> query;
    std::vector<float> queryFloat;
    std::vector<double> estimate;
    std::vector<int> survivors;  // also the rows the wide filter places inside
    std::vector<int> band;
};

// One fast scan of an analysis: everything prepared once, then the loop over the columns.
class Scan {
public:
    Scan(const Job& job, Result& r)
        : job_(job), p_(job.p), r_(r), n_(job.n), stride_(p_.columns),
          dims_(p_.norm == Norm::OP ? 1 : p_.m * p_.columns), offsets_(static_cast<size_t>(dims_)),
          combine_(combineOf(p_.norm)), estimateRange_(portableKernel.estimate(combine_, dims_)),
          searching_(p_.e > 0.0f), target_(p_.mode == Mode::CMOX ? job.y : job.x),
          words_((static_cast<size_t>(n_) + 63) / 64), diagonals_(n_, p_.w, r.histL),
          verticalCounts_{r.histV, r.histW, r.histT1, r.histT2, std::vector<Count>(r.histW.size(), 0)} {
        const Params& a = p_;
        for (int k = 0; k < dims_; ++k)
            offsets_[static_cast<size_t>(k)] =
                static_cast<long>(k / a.columns) * a.t * a.columns + k % a.columns;
        const double threshold = a.e;
        // Inside this relative band around the threshold the double estimate does not decide:
        // rounding a distance to float moves it by up to 2^-24, and the float sum of the
        // minimum norm by up to that much per term.
        const double band = a.norm == Norm::MIN ? (dims_ + 2) * 0x1p-22 : 0x1p-20;
        sureIn_ = threshold * (1 - band);
        sureOut_ = threshold * (1 + band);
        // The single-precision estimate of the wide path rounds every operation, by at most
        // 2^-24 of its result: its band is wider.  Thresholds far from 1 would let squares
        // overflow or lose their relative precision; those scans take the double estimate.
        const double wideBand = (4.0 * dims_ + 16) * 0x1p-24;
        double wideIn = threshold * (1 - wideBand), wideOut = threshold * (1 + wideBand);
        if (combine_ == Combine::Squares) {
            sureIn_ *= sureIn_;
            sureOut_ *= sureOut_;
            wideIn *= wideIn;
            wideOut *= wideOut;
        }
        wideIn_ = static_cast<float>(wideIn);
        if (static_cast<double>(wideIn_) > wideIn) wideIn_ = std::nextafter(wideIn_, 0.0f);
        wideOut_ = static_cast<float>(wideOut);
        if (static_cast<double>(wideOut_) < wideOut) wideOut_ = std::nextafter(wideOut_, HUGE_VALF);
        // Without a search (a distance plot, or nothing recurrent) the filter is not used.
        wideBounds_ = !searching_ || (threshold >= 0x1p-50 && threshold <= 0x1p60 && wideBand < 0x1p-6);
        if (searching_) index_ = VectorIndex(target_, n_, stride_, offsets_, threshold * (1 + 0x1p-30));
        fastValues_ = a.mode != Mode::JMOX && a.norm != Norm::MIN;
        cellThreshold_ = a.e;
        if (!r.lagCounts.empty()) lagSteps_.assign(r.lagCounts.size() + 1, 0);
    }

    // Runs the scan; returns the number of kept rows.  Wide selects the single-precision
    // candidate filter, which only the wide build of this loop can run.
    template <bool Wide, class Exact>
    Count run(const Exact& exact, Progress& progress);

    bool wideBounds() const { return wideBounds_; }
    // Takes the estimate and the filter of a kernel that has a filter.
    void useWideKernel(const Kernel& kernel) {
        filter_ = kernel.filter(combine_, dims_);
        estimateRange_ = kernel.estimate(combine_, dims_);
    }

private:
    double estimateOf(const float* a, const float* b) const {
        double acc = 0;
        for (int k = 0; k < dims_; ++k) {
            const long o = offsets_[static_cast<size_t>(k)];
            const double diff = static_cast<double>(a[o]) - static_cast<double>(b[o]);
            switch (combine_) {
            case Combine::Squares: acc = accumulate<Combine::Squares>(acc, diff); break;
            case Combine::Largest: acc = accumulate<Combine::Largest>(acc, diff); break;
            case Combine::Sum: acc = accumulate<Combine::Sum>(acc, diff); break;
            }
        }
        return acc;
    }

    // Rows |i - j| < w of column i, the Theiler window; none unless w >= 1.
    std::pair<int, int> windowOf(int i) const {
        const int w = p_.w;
        if (w < 1) return {1, 0};
        return {static_cast<int>(std::max<long long>(0, static_cast<long long>(i) - w + 1)),
                static_cast<int>(std::min<long long>(n_ - 1, static_cast<long long>(i) + w - 1))};
    }

    // A distance plot keeps every cell outside the window: room for all of them at once.
    void reservePoints() {
        Count cells = 0;
        for (int i = 0; i < n_; ++i) cells += n_ - (windowOf(i).second - windowOf(i).first + 1);
        r_.points.reserve(static_cast<size_t>(3 * cells + 3));
        adviseHugePages(r_.points.data(), r_.points.capacity() * sizeof(float));
    }

    // The components of vector i of x.
    template <class T>
    void componentsOf(int i, T* out) const {
        const float* xi = job_.x + i * stride_;
        for (int k = 0; k < dims_; ++k) out[k] = xi[offsets_[static_cast<size_t>(k)]];
    }

    // Counts the kept rows [from, to] of column i on their diagonals j - i, the Theiler
    // window left out, as steps of a difference array that the scan sums at its end.
    void countLags(int i, int from, int to, std::pair<int, int> window) {
        auto steps = [&](int begin, int end) {
            if (begin > end) return;
            lagSteps_[static_cast<size_t>(begin - i + n_ - 1)] += 1;
            lagSteps_[static_cast<size_t>(end - i + n_)] -= 1;
        };
        if (window.first > window.second) {
            steps(from, to);
        } else {
            steps(from, std::min(to, window.first - 1));
            steps(std::max(from, window.second + 1), to);
        }
    }

    // The profile from its steps.
    void sumLags() {
        Count count = 0;
        for (size_t k = 0; k < r_.lagCounts.size(); ++k) r_.lagCounts[k] = count += lagSteps_[k];
    }

    void keepPoint(int i, int j, float value) {
        r_.points.push_back(static_cast<float>(i + 1));
        r_.points.push_back(static_cast<float>(j + 1));
        r_.points.push_back(value);
    }

    // Decides a candidate j of column i that the estimate leaves open or places inside, and
    // sets its row when it is recurrent.
    template <bool Joint, class Exact>
    void decide(const Exact& exact, int i, int j, bool inside, Word* out) const {
        bool recurrent = inside;
        if (Joint) {
            const double dy = estimateOf(job_.y + i * stride_, job_.y + j * stride_);
            if (dy > sureOut_) return;
            recurrent = recurrent && dy < sureIn_;
        }
        if (!recurrent) recurrent = cellThreshold_ > exact.diagonal(i, j);
        if (recurrent) out[static_cast<size_t>(j) >> 6] |= Word{1} << (j & 63);
    }

    // Sets the bits of the recurrent rows of column i; Joint: of x and y both.
    template <bool Wide, bool Joint, class Exact>
    void search(const Exact& exact, int i, SearchBuffers& buffers, Word* out) {
        double* query = buffers.query.data();
        float* queryFloat = buffers.queryFloat.data();
        componentsOf(i, queryFloat);
        for (int k = 0; k < dims_; ++k) query[k] = queryFloat[k];
        const Components candidates = index_.components();
        int* survivors = buffers.survivors.data();
#if MOX_WIDE_SCAN
        if (Wide) {
            // The candidates of all strips first, then their rows.
            int* band = buffers.band.data();
            size_t nInside = 0, nBand = 0;
            index_.query(query, [&](int begin, int end) {
                filter_(candidates, index_.row.data(), begin, static_cast<size_t>(end - begin), queryFloat, wideIn_,
                        wideOut_, survivors, nInside, band, nBand);
            });
            for (size_t s = 0; s < nInside; ++s) {
                const int j = survivors[s];
                if (Joint)
                    decide<Joint>(exact, i, j, true, out);
                else
                    out[static_cast<size_t>(j) >> 6] |= Word{1} << (j & 63);
            }
            for (size_t s = 0; s < nBand; ++s) decide<Joint>(exact, i, band[s], false, out);
            return;
        }
#endif
        index_.query(query, [&](int begin, int end) {
            const size_t len = static_cast<size_t>(end - begin);
            const int* sortedRows = index_.row.data() + begin;
            double* estimate = buffers.estimate.data();
            estimateRange_(candidates, begin, len, query, estimate);
            // Keep the candidates that may be recurrent without a branch per candidate: most
            // are rejected here, in no predictable order.
            size_t nSurvivors = 0;
            for (size_t p = 0; p < len; ++p) {
                survivors[nSurvivors] = static_cast<int>(p);
                nSurvivors += estimate[p] <= sureOut_;
            }
            for (size_t s = 0; s < nSurvivors; ++s) {
                const size_t p = static_cast<size_t>(survivors[s]);
                decide<Joint>(exact, i, sortedRows[p], estimate[p] < sureIn_, out);
            }
        });
    }

    const Job& job_;
    const Params& p_;
    Result& r_;
    int n_;
    long stride_;
    int dims_;
    std::vector<long> offsets_;
    Combine combine_;
    EstimateFn estimateRange_;
    FilterFn filter_ = nullptr;
    double sureIn_, sureOut_;
    cells::CellDistance cellThreshold_;
    float wideIn_, wideOut_;
    bool wideBounds_;
    bool searching_;
    const float* target_;
    VectorIndex index_;
    // Stored distances whose double estimate lies this close to a float rounding tie take the
    // extended computation.
    FloatTieGuard tieGuard_{(dims_ + 8) * 0x1p-50};
    bool fastValues_;
    size_t words_;
    DiagonalRuns diagonals_;
    VerticalCounts verticalCounts_;
    std::vector<Count> lagSteps_;  // difference array of the profile; empty unless asked
};

template <bool Wide, class Exact>
Count Scan::run(const Exact& exact, Progress& progress) {
    const int n = n_;
    const size_t words = words_;
    const float pointValue = 1.0f;
    const bool storePoints = p_.keepPoints;
    const bool profiling = !lagSteps_.empty();
    Count kept = 0;

    // The rows of the last three columns: the diagonal pass of a column runs once the next
    // is known.  Column i is held in bits[i % 3].
    ColumnBits bits[3] = {ColumnBits(words), ColumnBits(words), ColumnBits(words)};
    std::vector<int> runBegins(words * 32 + 4), runEnds(words * 32 + 4);
    SearchBuffers buffers(dims_, searching_ ? n : 0);
    // A distance plot stores every cell's distance: the target vectors in row order, the
    // estimates of a column, and its points, appended at once.
    const bool storeValues = p_.distancePlot && storePoints;
    const bool valuesByRow = storeValues && fastValues_;
    const VectorIndex byRow = VectorIndex::inRowOrder(target_, valuesByRow ? n : 0, stride_, offsets_);
    std::vector<double> distances(valuesByRow ? static_cast<size_t>(n) : 0), rowQuery(static_cast<size_t>(dims_));
    std::vector<float> columnPoints(storeValues ? 3 * static_cast<size_t>(n) : 0);
    if (storeValues) reservePoints();
    int done = n;  // columns scanned
    for (int i = 0; i < n; ++i) {
        if (!progress.column(i)) {
            done = i;
            break;
        }
        ColumnBits& column = bits[i % 3];
        column.clear();
        if (searching_) {
            if (p_.mode == Mode::JMOX)
                search<Wide, true>(exact, i, buffers, column.rows.data());
            else
                search<Wide, false>(exact, i, buffers, column.rows.data());
        }
        column.markUsed();
        if (i > 0) diagonals_.column<Wide>(i - 1, bits[(i + 1) % 3], bits[(i + 2) % 3], column);

        const auto window = windowOf(i);
        VerticalRuns vertical(window.first, window.second, verticalCounts_);
        if (p_.distancePlot) {
            // Every cell of a distance plot counts in the vertical pass, with its distance.
            kept += vertical.run(0, n - 1);
            if (profiling) countLags(i, 0, n - 1, window);
            if (storePoints) {
                if (fastValues_) {
                    componentsOf(i, rowQuery.data());
                    estimateRange_(byRow.components(), 0, static_cast<size_t>(n), rowQuery.data(), distances.data());
                }
                float* triples = columnPoints.data();
                size_t nValues = 0;
                const float columnNumber = static_cast<float>(i + 1);
                auto keepRows = [&](int from, int to) {
                    for (int j = from; j < to; ++j) {
                        float value;
                        double d = fastValues_ ? distances[static_cast<size_t>(j)] : 0.0;
                        if (combine_ == Combine::Squares) d = std::sqrt(d);
                        if (fastValues_ && !tieGuard_.near(d))
                            value = static_cast<float>(d);
                        else
                            value = static_cast<float>(exact.vertical(i, j));
                        triples[nValues] = columnNumber;
                        triples[nValues + 1] = static_cast<float>(j + 1);
                        triples[nValues + 2] = value;
                        nValues += 3;
                    }
                };
                if (window.first > window.second) {
                    keepRows(0, n);
                } else {
                    keepRows(0, window.first);
                    keepRows(window.second + 1, n);
                }
                r_.points.insert(r_.points.end(), triples, triples + nValues);
            }
        } else {
            const int nRuns = findRuns<Wide>(column, runBegins.data(), runEnds.data());
            kept += vertical.runs(runBegins.data(), runEnds.data(), nRuns);
            if (profiling)
                for (int k = 0; k < nRuns; ++k)
                    countLags(i, runBegins[static_cast<size_t>(k)], runEnds[static_cast<size_t>(k)], window);
            if (storePoints) {
                for (int k = 0; k < nRuns; ++k)
                    for (int j = runBegins[static_cast<size_t>(k)]; j <= runEnds[static_cast<size_t>(k)]; ++j)
                        if (!vertical.insideWindow(j)) keepPoint(i, j, pointValue);
            }
        }
    }
    if (done > 0) {
        bits[done % 3].clear();
        diagonals_.column<Wide>(done - 1, bits[(done + 1) % 3], bits[(done + 2) % 3], bits[done % 3]);
    }
    verticalCounts_.finish();
    if (profiling) sumLags();
    return kept;
}

template <class Exact>
Count runPortable(Scan& scan, const Exact& exact, Progress& progress) {
    return scan.run<false>(exact, progress);
}

#if MOX_WIDE_SCAN
template <class Exact>
MOX_WIDE_TARGET __attribute__((flatten)) Count runWide(Scan& scan, const Exact& exact, Progress& progress) {
    return scan.run<true>(exact, progress);
}
#endif

}  // namespace

bool fast(const Job& job, Result& r, Progress& progress, Count& kept) {
    const Params& p = job.p;
    if (p.norm < Norm::EUCLIDEAN || p.norm > Norm::OP || !std::isfinite(p.e)) return false;
    if (!allModerate(job.x, job.xValues) || (p.mode != Mode::MOX && !allModerate(job.y, job.yValues))) return false;

    // Only t = 0 makes an embedded vector longer than the whole series (its rows repeat);
    // the all-pairs scan serves it, and m * columns cannot wrap below.
    if (p.norm != Norm::OP && static_cast<long long>(p.m) * p.columns > static_cast<long long>(job.xValues))
        return false;

    Scan scan(job, r);
    const Kernel& kernel = kernelFor(p.method);
    cells::visit(static_cast<int>(p.norm), static_cast<int>(p.mode), job.shape(), job.x, job.y, p.distancePlot,
                 [&](const auto& exact) {
#if MOX_WIDE_SCAN
                     if (kernel.filter != nullptr && scan.wideBounds()) {
                         scan.useWideKernel(kernel);
                         kept = runWide(scan, exact, progress);
                         return;
                     }
#endif
                     kept = runPortable(scan, exact, progress);
                 });
    return true;
}

}  // namespace engine::scan
