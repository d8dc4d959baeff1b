#pragma once

// The column loops of the fast scan and what they share: the search of a column's recurrent
// rows, the bookkeeping of the columns, and the scan on several threads.  Included by the
// files that compile the loops' builds.
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "engine/cells.h"
#include "engine/scan/bits.h"
#include "engine/scan/blocks.h"
#include "engine/scan/index.h"
#include "engine/scan/kernels/kernel.h"
#include "engine/scan/runs.h"
#include "engine/scan/scan.h"
#include "engine/scan/tieguard.h"

namespace engine::scan::columns {

using cells::CellDistance;

// Values beyond this could overflow the double estimates.
constexpr double largestFastValue = 1e30;

inline Combine combineOf(Norm norm) {
    switch (norm) {
    case Norm::EUCLIDEAN: return Combine::Squares;
    case Norm::MIN: return Combine::Sum;
    default: return Combine::Largest;
    }
}

inline bool allModerate(const float* series, size_t count) {
    for (const float* v = series; v != series + count; ++v)
        if (!(static_cast<double>(std::fabs(*v)) <= largestFastValue)) return false;  // also false for NaN
    return true;
}

// Asks for large pages for a large block not yet touched: filling a point list of hundreds
// of megabytes otherwise spends much of its time on page faults.
inline void adviseHugePages(void* block, size_t bytes) {
    constexpr std::uintptr_t huge = std::uintptr_t{1} << 21;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(block) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(huge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// The exact computation of a cell, of any norm and mode, behind an indirect call: the column
// loop asks for it only for the few candidates the estimate leaves open (and for a distance
// plot's values next to a rounding tie), so one build of the loop serves every norm and mode.
class ExactCells {
public:
    template <class Cells>
    explicit ExactCells(const Cells& cells)
        : cells_(&cells),
          diagonal_([](const void* c, int i, int j) { return static_cast<const Cells*>(c)->diagonal(i, j); }),
          vertical_([](const void* c, int i, int j) { return static_cast<const Cells*>(c)->vertical(i, j); }) {}

    CellDistance diagonal(int i, int j) const { return diagonal_(cells_, i, j); }
    CellDistance vertical(int i, int j) const { return vertical_(cells_, i, j); }

private:
    const void* cells_;                             // the cells of the norm and mode, kept by the caller
    CellDistance (*diagonal_)(const void*, int, int);
    CellDistance (*vertical_)(const void*, int, int);
};

// The kernels, fastest first.
const Kernel* const kernels[] = {
#if MOX_WIDE_SCAN
    &avx512Kernel,
    &avx2Kernel,
#endif
    &portableKernel,
};

// The first kernel the method allows that the processor runs: the wide method keeps to
// 256-bit vectors.
inline const Kernel& kernelFor(ScanMethod method) {
    for (const Kernel* kernel : kernels) {
#if MOX_WIDE_SCAN
        if (method == ScanMethod::wide && kernel == &avx512Kernel) continue;
#endif
        if (kernel->available() && (method != ScanMethod::portable || kernel->filter == nullptr)) return *kernel;
    }
    return portableKernel;
}

// Sets the bits of `count` rows in out, from four quarters of the list in turn.  Rows close in
// space are often close in time, so consecutive rows of the list often share a word, and
// each update of it would wait for the one before; the quarters rarely do.
inline void setRows(const int* rows, size_t count, Word* out) {
    constexpr size_t streams = 4;
    const size_t length = count / streams;
    auto set = [out](int j) { out[static_cast<size_t>(j) >> 6] |= Word{1} << (j & 63); };
    for (size_t s = 0; s < length; ++s)
        for (size_t k = 0; k < streams; ++k) set(rows[k * length + s]);
    for (size_t s = streams * length; s < count; ++s) set(rows[s]);
}

// Rows |i - j| < w of column i, the Theiler window; none (first > second) unless w >= 1.
inline std::pair<int, int> theilerWindow(int i, int w, int n) {
    if (w < 1) return {1, 0};
    return {static_cast<int>(std::max<long long>(0, static_cast<long long>(i) - w + 1)),
            static_cast<int>(std::min<long long>(n - 1, static_cast<long long>(i) + w - 1))};
}

// The search of the columns: which rows of a column are recurrent, and in a distance plot the
// value each cell stores.  Prepared once per scan; a column's search reads nothing of the
// others, and writes only into the buffers and the rows it is given.
class ColumnSearch {
public:
    // Working space of one column search.
    struct Buffers {
        std::vector<double> query;
        std::vector<float> queryFloat;
        std::vector<double> estimate;
        std::vector<int> survivors;  // also the rows the wide filter places inside
        std::vector<int> band;
        std::vector<double> distances;  // a distance plot's estimates of one column, by row
        std::vector<float> triples;     // a distance plot's points of one column
    };

    ColumnSearch(const Job& job, const Kernel& kernel)
        : x_(job.x), y_(job.y), n_(job.n), stride_(job.p.columns), dims_(job.p.norm == Norm::OP ? 1 : job.p.m * job.p.columns),
          offsets_(static_cast<size_t>(dims_)), combine_(combineOf(job.p.norm)),
          estimateRange_(portableKernel.estimate(combine_, dims_)), searching_(job.p.e > 0.0f),
          joint_(job.p.mode == Mode::JMOX), target_(job.p.mode == Mode::CMOX ? job.y : job.x) {
        const Params& a = job.p;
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
        // The single-precision estimate of a wide kernel rounds every operation, by at most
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
        const bool wideBounds = !searching_ || (threshold >= 0x1p-50 && threshold <= 0x1p60 && wideBand < 0x1p-6);
        if (kernel.filter != nullptr && wideBounds) {
            filter_ = kernel.filter(combine_, dims_);
            estimateRange_ = kernel.estimate(combine_, dims_);
#if MOX_WIDE_SCAN
            compress_ = &kernel == &avx512Kernel && compressAvailable();
#endif
        }
        if (searching_)
            index_ = VectorIndex(target_, n_, stride_, offsets_, threshold * (1 + 0x1p-30), a.norm == Norm::EUCLIDEAN);
        fastValues_ = a.mode != Mode::JMOX && a.norm != Norm::MIN;
        storeValues_ = a.distancePlot && (a.keepPoints || a.picture > 0);
        keepValues_ = a.distancePlot && a.keepPoints;
        if (storeValues_ && fastValues_) byRow_ = VectorIndex::inRowOrder(target_, n_, stride_, offsets_);
        cellThreshold_ = a.e;
    }

    // Whether the columns are searched with the single-precision filter of a wide kernel,
    // which only the wide build of the column loop runs.
    bool wide() const { return filter_ != nullptr; }
    // Whether the wide build is the compressing one: with the avx512 kernel, on a processor
    // that compresses bytes.
    bool compresses() const { return compress_; }
    // Whether the columns' values are computed (a distance plot whose points are kept or
    // drawn), and whether they are kept.
    bool storesValues() const { return storeValues_; }
    bool keepsValues() const { return keepValues_; }

    Buffers buffers() const {
        const size_t n = searching_ ? static_cast<size_t>(n_) : 0, rows = static_cast<size_t>(n_);
        return Buffers{std::vector<double>(static_cast<size_t>(dims_)),
                       std::vector<float>(static_cast<size_t>(dims_)),
                       std::vector<double>(wide() ? 0 : n),  // the wide filter keeps no estimates
                       std::vector<int>(n > 0 ? n + 16 : 0),
                       std::vector<int>(n > 0 ? n + 16 : 0),
                       std::vector<double>(storeValues_ && fastValues_ ? rows : 0),
                       std::vector<float>(storeValues_ ? 3 * rows : 0)};
    }

    // Sets the bits of the recurrent rows of column i in out, whose bits are clear.
    template <Build Kind, class Exact>
    void rows(const Exact& exact, int i, Buffers& buffers, Word* out) const {
        if (!searching_) return;
        if (joint_)
            rowsOf<Kind, true>(exact, i, buffers, out);
        else
            rowsOf<Kind, false>(exact, i, buffers, out);
    }

    // The work of column i's search, about: the candidates its query yields (none without a
    // search).  query: room for the components of a vector.
    long candidates(int i, std::vector<double>& query) const {
        if (!searching_) return 0;
        componentsOf(i, query.data());
        long count = 0;
        index_.query(query.data(), [&](int begin, int end) { count += end - begin; });
        return count;
    }
    int dims() const { return dims_; }

    // The points of column i of a distance plot, (i + 1, j + 1, distance) for every row j
    // outside the Theiler window [windowLo, windowHi], into buffers.triples; returns how many
    // values it wrote.
    template <class Exact>
    size_t values(const Exact& exact, int i, std::pair<int, int> window, Buffers& buffers) const {
        const int n = n_;
        double* distances = buffers.distances.data();
        if (fastValues_) {
            componentsOf(i, buffers.query.data());
            estimateRange_(byRow_.components(), 0, static_cast<size_t>(n), buffers.query.data(), distances);
        }
        float* triples = buffers.triples.data();
        size_t nValues = 0;
        const float columnNumber = static_cast<float>(i + 1);
        const bool fastValues = fastValues_, squares = combine_ == Combine::Squares;
        const FloatTieGuard tieGuard = tieGuard_;
        auto keepRows = [&](int from, int to) {
            for (int j = from; j < to; ++j) {
                float value;
                double d = fastValues ? distances[static_cast<size_t>(j)] : 0.0;
                if (squares) d = std::sqrt(d);
                if (fastValues && !tieGuard.near(d))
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
        return nValues;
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

    // The components of vector i of x.
    template <class T>
    void componentsOf(int i, T* out) const {
        const float* xi = x_ + i * stride_;
        for (int k = 0; k < dims_; ++k) out[k] = xi[offsets_[static_cast<size_t>(k)]];
    }

    // Decides a candidate j of column i that the estimate leaves open or places inside, and
    // sets its row when it is recurrent; yi is vector i of y.
    template <bool Joint, class Exact>
    void decide(const Exact& exact, int i, const float* yi, int j, bool inside, Word* out) const {
        bool recurrent = inside;
        if (Joint) {
            const double dy = estimateOf(yi, y_ + j * stride_);
            if (dy > sureOut_) return;
            recurrent = recurrent && dy < sureIn_;
        }
        if (!recurrent) recurrent = cellThreshold_ > exact.diagonal(i, j);
        if (recurrent) out[static_cast<size_t>(j) >> 6] |= Word{1} << (j & 63);
    }

    // Sets the bits of the recurrent rows of column i; Joint: of x and y both.
    template <Build Kind, bool Joint, class Exact>
    void rowsOf(const Exact& exact, int i, Buffers& buffers, Word* out) const {
        double* query = buffers.query.data();
        float* queryFloat = buffers.queryFloat.data();
        componentsOf(i, queryFloat);
        for (int k = 0; k < dims_; ++k) query[k] = queryFloat[k];
        const Components candidates = index_.components();
        int* survivors = buffers.survivors.data();
        const float* yi = y_ + i * stride_;
        if (Kind != Build::portable) {
            // The candidates of all strips first, then their rows.
            int* band = buffers.band.data();
            size_t nInside = 0, nBand = 0;
            index_.query(query, [&](int begin, int end) {
                filter_(candidates, index_.row.data(), begin, static_cast<size_t>(end - begin), queryFloat, wideIn_,
                        wideOut_, survivors, nInside, band, nBand);
            });
            if (Joint)
                for (size_t s = 0; s < nInside; ++s) decide<Joint>(exact, i, yi, survivors[s], true, out);
            else
                setRows(survivors, nInside, out);
            for (size_t s = 0; s < nBand; ++s) decide<Joint>(exact, i, yi, band[s], false, out);
            return;
        }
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
                decide<Joint>(exact, i, yi, sortedRows[p], estimate[p] < sureIn_, out);
            }
        });
    }

    const float* x_;  // the series the columns' vectors come from
    const float* y_;  // the second series, for the joint test
    int n_;
    long stride_;
    int dims_;
    std::vector<long> offsets_;
    Combine combine_;
    EstimateFn estimateRange_;
    FilterFn filter_ = nullptr;
    bool compress_ = false;
    double sureIn_, sureOut_;
    cells::CellDistance cellThreshold_;
    float wideIn_, wideOut_;
    bool searching_;
    bool joint_;
    bool fastValues_;
    bool storeValues_;
    bool keepValues_;
    const float* target_;
    VectorIndex index_;
    VectorIndex byRow_;  // a distance plot's target vectors in row order
    // Stored distances whose double estimate lies this close to a float rounding tie take the
    // extended computation.
    FloatTieGuard tieGuard_{(dims_ + 8) * 0x1p-50};
};

// The bookkeeping of the columns, in order: from the recurrent rows of each column, its
// vertical lines, white lines, recurrence times and points, and the diagonal lines that pass
// through it.  The diagonal pass of a column runs once the next column is known, so the rows
// of the last three columns are kept, column i in bits[i % 3].  The counts go to the
// histograms of a tally; the columns may come in blocks, each preceded by the column before it
// and followed by the column after it, searched but not counted.
class ColumnCounts {
public:
    // tally: where the counts go; shared: the result whose picture cells and sums every worker writes.
    ColumnCounts(const Job& job, Result& tally, Result& shared)
        : points_(&tally.points), compact_(job.p.compactPoints ? &tally.compact : nullptr), n_(job.n), w_(job.p.w),
          distancePlot_(job.p.distancePlot), keepPoints_(job.p.keepPoints), words_((static_cast<size_t>(job.n) + 63) / 64),
          bits_{ColumnBits(words_), ColumnBits(words_), ColumnBits(words_)}, runEdges_(words_ * 64 + 16),
          diagonals_(job.n, job.p.w, tally.histL),
          verticalCounts_{tally.histV, tally.histW, tally.histT1, tally.histT2, std::vector<Count>(tally.histW.size(), 0)},
          lags_(&tally.lagCounts), lagSteps_(tally.lagCounts.empty() ? 0 : tally.lagCounts.size() + 1, 0),
          picture_(job.n, tally.picture, shared.picture) {}

    // Counts the distances of column i, its values as ColumnSearch::values gives them, into
    // the picture's sums.
    void distances(int i, const float* triples, size_t nValues) {
        if (picture_.sumsDistances()) picture_.distances(i, triples, nValues);
    }

    // The next columns form a block from column `first` on; its crossing diagonal lines go to
    // borders and its points to points (and compact, where they are listed compactly).
    void beginBlock(int first, BlockBorders* borders, std::vector<float>* points, CompactPoints* compact) {
        first_ = first;
        points_ = points;
        if (compact_) compact_ = compact;
        diagonals_.beginBlock(first, borders);
        for (ColumnBits& column : bits_) column.clear();
    }

    // The rows of column i, cleared, for the search to set.
    ColumnBits& open(int i) {
        ColumnBits& column = bits_[i % 3];
        column.clear();
        return column;
    }

    // A neighbouring column of the block once its rows are set: it is read, not counted.
    template <Build Kind>
    void neighbour(int i) { bits_[i % 3].markUsed<Kind>(); }

    // Counts column i once its rows are set; returns its kept rows.
    template <Build Kind>
    Count close(int i) {
        ColumnBits& column = bits_[i % 3];
        column.markUsed<Kind>();
        if (i > first_) diagonals_.column<Kind>(i - 1, bits_[(i + 1) % 3], bits_[(i + 2) % 3], column);

        const auto window = theilerWindow(i, w_, n_);
        VerticalRuns vertical(window.first, window.second, verticalCounts_);
        // Every cell of a distance plot counts in the vertical pass.
        if (distancePlot_) {
            if (!lagSteps_.empty()) countLags(i, 0, n_ - 1, window);
            const int whole[2] = {0, n_};
            if (compact_) listCompactly(whole, 1, window);
            return vertical.run(0, n_ - 1);
        }
        int* edges = runEdges_.data();
        const int nRuns = findRuns<Kind>(column, edges);
        const Count kept = vertical.runs(edges, nRuns);
        if (picture_.countsPoints()) picture_.runs(i, edges, nRuns, window);
        if (!lagSteps_.empty())
            for (int k = 0; k < nRuns; ++k) countLags(i, edges[2 * k], edges[2 * k + 1] - 1, window);
        if (keepPoints_) {
            const float pointValue = 1.0f;
            for (int k = 0; k < nRuns; ++k)
                for (int j = edges[2 * k]; j < edges[2 * k + 1]; ++j)
                    if (!vertical.insideWindow(j)) {
                        points_->push_back(static_cast<float>(i + 1));
                        points_->push_back(static_cast<float>(j + 1));
                        points_->push_back(pointValue);
                    }
        }
        if (compact_) listCompactly(edges, nRuns, window);
        return kept;
    }

    // After the last column counted, column done - 1: its diagonal pass, between its
    // neighbours (column done, searched when afterKnown, else clear).
    template <Build Kind>
    void endBlock(int done, bool afterKnown) {
        if (done <= first_) return;
        if (!afterKnown) bits_[done % 3].clear();
        const ColumnBits& last = bits_[(done - 1) % 3];
        diagonals_.column<Kind>(done - 1, bits_[(done + 1) % 3], last, bits_[done % 3]);
        diagonals_.endBlock(done - 1, last, bits_[done % 3]);
    }

    // After the last block: the shared gaps into their histograms, the profile from its steps.
    void finish() {
        verticalCounts_.finish();
        Count count = 0;
        if (!lagSteps_.empty())
            for (size_t k = 0; k < lags_->size(); ++k) (*lags_)[k] = count += lagSteps_[k];
    }

private:
    // Lists a column's rows outside its Theiler window compactly, with their count: the rows
    // of its runs, edges as findRuns gives them.
    void listCompactly(const int* edges, int nRuns, std::pair<int, int> window) {
        std::vector<std::uint32_t>& rows = compact_->rows;
        const size_t before = rows.size();
        auto list = [&rows](int begin, int end) {
            for (int j = begin; j < end; ++j) rows.push_back(static_cast<std::uint32_t>(j));
        };
        for (int k = 0; k < nRuns; ++k) {
            const int from = edges[2 * k], to = edges[2 * k + 1];
            if (window.first > window.second) {
                list(from, to);
            } else {
                list(from, std::min(to, window.first));
                list(std::max(from, window.second + 1), to);
            }
        }
        compact_->perColumn.push_back(static_cast<std::uint32_t>(rows.size() - before));
    }

    // Counts the kept rows [from, to] of column i on their diagonals j - i, the Theiler
    // window left out, as steps of a difference array that finish sums.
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

    std::vector<float>* points_;
    CompactPoints* compact_;  // where the points are listed compactly; none unless asked
    int n_;
    int w_;
    bool distancePlot_;
    bool keepPoints_;
    int first_ = 0;
    size_t words_;
    ColumnBits bits_[3];
    std::vector<int> runEdges_;  // the runs of the column counted, as findRuns gives them
    DiagonalRuns diagonals_;
    VerticalCounts verticalCounts_;
    std::vector<Count>* lags_;     // the profile, slot k + n - 1 for lag k; empty unless asked
    std::vector<Count> lagSteps_;  // its difference array
    PictureTally picture_;
};

// Cells outside the Theiler window in column i: the points a distance plot keeps there.
inline Count keptCells(int i, int n, int w) {
    const auto window = theilerWindow(i, w, n);
    return n - (window.second >= window.first ? window.second - window.first + 1 : 0);
}

// A distance plot keeps every cell outside the window: room for all of them at once.
inline void reservePoints(Result& r, int n, int w) {
    Count cells = 0;
    for (int i = 0; i < n; ++i) cells += keptCells(i, n, w);
    r.points.reserve(static_cast<size_t>(3 * cells + 3));
    adviseHugePages(r.points.data(), r.points.capacity() * sizeof(float));
}

// The loop over the columns: each is searched, then counted.  Returns the number of kept
// rows.  Wide: the search runs the filter of a wide kernel, and the bit operations use the
// instructions of its build.
template <Build Kind, class Exact>
Count scanColumns(const Job& job, const ColumnSearch& search, const Exact& exact, Result& r, Progress& progress) {
    const int n = job.n;
    ColumnCounts counts(job, r, r);
    ColumnSearch::Buffers buffers = search.buffers();
    if (search.keepsValues()) reservePoints(r, n, job.p.w);
    Count kept = 0;
    int done = n;  // columns scanned
    for (int i = 0; i < n; ++i) {
        if (!progress.column(i)) {
            done = i;
            break;
        }
        search.rows<Kind>(exact, i, buffers, counts.open(i).rows());
        kept += counts.close<Kind>(i);
        if (search.storesValues()) {
            const size_t nValues = search.values(exact, i, theilerWindow(i, job.p.w, n), buffers);
            counts.distances(i, buffers.triples.data(), nValues);
            if (search.keepsValues())
                r.points.insert(r.points.end(), buffers.triples.data(), buffers.triples.data() + nValues);
        }
    }
    counts.endBlock<Kind>(done, false);
    counts.finish();
    return kept;
}

template <class Exact>
Count scanPortable(const Job& job, const ColumnSearch& search, const Exact& exact, Result& r, Progress& progress) {
    return scanColumns<Build::portable>(job, search, exact, r, progress);
}

#if MOX_WIDE_SCAN
template <class Exact>
MOX_WIDE_TARGET MOX_FLATTEN Count scanWide(const Job& job, const ColumnSearch& search, const Exact& exact, Result& r,
                                           Progress& progress) {
    return scanColumns<Build::wide>(job, search, exact, r, progress);
}
#endif

// Where the blocks of a scan on `threads` workers end, as fractions of its whole cost: each
// block takes a share of what is left, 1 / (2 threads) of it but at least 1 / (32 threads) of
// the whole, so the workers take the large blocks first and end on small ones close together.
inline std::vector<double> shrinkingBlockEnds(int threads) {
    const double least = 1.0 / (32.0 * threads);
    std::vector<double> ends;
    double done = 0;
    for (;;) {
        done += std::max((1 - done) / (2.0 * threads), least);
        if (done > 1 - least / 2) break;
        ends.push_back(done);
    }
    return ends;
}

// Borders of blocks of the columns [from, to), not empty, whose costs end at the fractions
// `ends` of the whole: a column costs the walk over its words of rows and its search, about in
// proportion to the candidates of its query, which is counted for columns spread evenly over
// the range.
inline std::vector<int> blockBorders(const ColumnSearch& search, int n, int from, int to, const std::vector<double>& ends) {
    const int columns = to - from;
    const int samples = std::min(columns, 64 * static_cast<int>(ends.size() + 1));
    std::vector<double> query(static_cast<size_t>(search.dims()));
    const double perColumn = 256.0 + n / 20.0;  // its words and set-up, as candidates: a rough estimate
    std::vector<double> weight(static_cast<size_t>(samples));
    for (int s = 0; s < samples; ++s) {
        const int column = from + static_cast<int>(static_cast<long long>(s) * columns / samples);
        weight[static_cast<size_t>(s)] = perColumn + static_cast<double>(search.candidates(column, query));
    }
    std::vector<int> borders = weightBorders(weight, from, to, ends);
    borders.erase(std::unique(borders.begin(), borders.end()), borders.end());
    return borders;
}

// The scan on several threads: the columns in blocks that the workers take in turn, each
// worker with its own search buffers and histograms.  Everything that lies in one column is
// finished inside its block; the diagonal lines that cross block borders are joined in column
// order at the end, so the result is the single-threaded one exactly.
//
// The scan may cover a range of columns [begin, end) only, a part of the plot: the lines that
// cross the range's borders then go to its own borders, to be joined with the other parts'.
class BlockScan {
public:
    // The columns [from, to), not empty; borders: where the lines crossing the range's
    // borders go, nullptr for the whole plot.
    BlockScan(const Job& job, const ColumnSearch& search, Result& r, int from, int to, BlockBorders* borders)
        : job_(job), search_(search), r_(r), n_(job.n), begin_(from), end_(to), rangeBorders_(borders),
          threads_(std::max(1, std::min(job.p.threads, to - from))),
          borders_(alignedToPicture(blockBorders(search, n_, from, to, shrinkingBlockEnds(threads_)), n_, r.picture)),
          blocks_(borders_.size() - 1), tallies_(static_cast<size_t>(threads_ - 1)),
          kept_(static_cast<size_t>(threads_), 0) {
        for (Result& tally : tallies_) {
            for (std::vector<Count>* h : {&tally.histL, &tally.histV, &tally.histW, &tally.histT1, &tally.histT2})
                h->assign(r.histL.size(), 0);
            tally.lagCounts.assign(r.lagCounts.size(), 0);
            tally.picture.side = r.picture.side;
            tally.picture.blocks.assign(r.picture.blocks.size(), 0);
        }
        if (search.keepsValues()) {
            // Each block writes its points into its own slice of the list.
            Count cells = 0;
            for (size_t b = 0; b < blocks_.size(); ++b) {
                blocks_[b].valueOffset = static_cast<size_t>(3 * cells);
                for (int i = first(b); i < end(b); ++i) cells += keptCells(i, n_, job.p.w);
            }
            r.points.assign(static_cast<size_t>(3 * cells), 0.0f);
        }
    }

    // Whether the workers run the wide build.
    bool wide() const { return search_.wide(); }
    bool compresses() const { return search_.compresses(); }

    // After run: the end of the columns scanned, before end where the scan was stopped.
    int done() const { return done_; }

    // Runs the workers, each with worker(*this, t), and reports the progress of the columns in
    // order from the calling thread.  Returns the number of kept rows.
    template <class Worker>
    Count run(Worker worker, Progress& progress) {
        std::vector<std::thread> workers;
        try {
            for (int t = 0; t < threads_; ++t) workers.emplace_back(worker, std::ref(*this), t);
        } catch (const std::system_error&) {
            if (workers.empty()) worker(*this, 0);  // no thread to be had: the one here does it all
        }
        int reported = begin_;  // the progress of columns before it has been reported
        {
            std::unique_lock<std::mutex> lock(mutex_);
            for (;;) {
                const int seen = finished_;
                const int doneColumns = seen == static_cast<int>(blocks_.size()) ? end_ : first(static_cast<size_t>(seen));
                lock.unlock();
                for (; reported < end_ && reported <= doneColumns; ++reported)
                    if (!stopping_.load(std::memory_order_relaxed) && !progress.column(reported))
                        stopping_.store(true, std::memory_order_relaxed);
                lock.lock();
                if (stopping_.load(std::memory_order_relaxed) || seen == static_cast<int>(blocks_.size())) break;
                advanced_.wait(lock, [&] { return finished_ != seen || stopping_.load(std::memory_order_relaxed); });
            }
        }
        for (std::thread& w : workers) w.join();
        if (failure_) std::rethrow_exception(failure_);
        return merge();
    }

    // The loop of worker t: blocks in turn until none is left or the scan stops.
    template <Build Kind, class Exact>
    void work(const Exact& exact, int t) {
        try {
            // The first worker counts into the result itself, the others into their own tallies.
            Result& tally = t == 0 ? r_ : tallies_[static_cast<size_t>(t - 1)];
            ColumnCounts counts(job_, tally, r_);
            ColumnSearch::Buffers buffers = search_.buffers();
            Count kept = 0;
            for (;;) {
                if (stopping_.load(std::memory_order_relaxed)) break;
                const size_t b = static_cast<size_t>(next_.fetch_add(1));
                if (b >= blocks_.size()) break;
                Block& block = blocks_[b];
                const int begin = first(b), stop = end(b);
                counts.beginBlock(begin, &block.borders, &block.points, &block.compact);
                if (begin > 0) {
                    search_.rows<Kind>(exact, begin - 1, buffers, counts.open(begin - 1).rows());
                    counts.neighbour<Kind>(begin - 1);
                }
                float* values = r_.points.data() + block.valueOffset;
                for (int i = begin; i < stop; ++i) {
                    search_.rows<Kind>(exact, i, buffers, counts.open(i).rows());
                    kept += counts.close<Kind>(i);
                    if (search_.storesValues()) {
                        const size_t nValues = search_.values(exact, i, theilerWindow(i, job_.p.w, n_), buffers);
                        counts.distances(i, buffers.triples.data(), nValues);
                        if (search_.keepsValues()) {
                            std::copy(buffers.triples.data(), buffers.triples.data() + nValues, values);
                            values += nValues;
                        }
                    }
                }
                const bool afterKnown = stop < n_;
                if (afterKnown) {
                    search_.rows<Kind>(exact, stop, buffers, counts.open(stop).rows());
                    counts.neighbour<Kind>(stop);
                }
                counts.endBlock<Kind>(stop, afterKnown);
                {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    block.done = true;
                    while (finished_ < static_cast<int>(blocks_.size()) && blocks_[static_cast<size_t>(finished_)].done)
                        ++finished_;
                }
                advanced_.notify_one();
            }
            counts.finish();
            kept_[static_cast<size_t>(t)] = kept;
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
            stopping_.store(true, std::memory_order_relaxed);
            advanced_.notify_one();
        }
    }

private:
    struct Block {
        BlockBorders borders;
        std::vector<float> points;  // the block's points, unless it writes values into the list
        CompactPoints compact;      // the block's points listed compactly, where asked
        size_t valueOffset = 0;     // where a distance plot's points of the block start in the list
        bool done = false;
    };

    int first(size_t b) const { return borders_[b]; }
    int end(size_t b) const { return borders_[b + 1]; }

    // Sums the workers' counts into the result, joins the lines across blocks and lists the
    // points in column order.  The blocks taken are a prefix of all blocks, and all are done:
    // a stopped scan ends at the first block not taken.
    Count merge() {
        const size_t taken = std::min(blocks_.size(), static_cast<size_t>(next_.load()));
        Count kept = 0;
        for (const Count k : kept_) kept += k;
        for (const Result& tally : tallies_) addCounts(r_, tally);
        BorderJoin join(n_, r_.histL);
        for (size_t b = 0; b < taken; ++b) join.add(blocks_[b].borders, end(b) - first(b));
        if (rangeBorders_ != nullptr)
            join.handOn(*rangeBorders_);
        else
            join.close();
        done_ = taken < blocks_.size() ? first(taken) : end_;
        if (search_.keepsValues()) {
            if (taken < blocks_.size()) r_.points.resize(blocks_[taken].valueOffset);
        } else if (job_.p.keepPoints) {
            size_t values = 0;
            for (size_t b = 0; b < taken; ++b) values += blocks_[b].points.size();
            r_.points.reserve(values + 3);
            for (size_t b = 0; b < taken; ++b) {
                r_.points.insert(r_.points.end(), blocks_[b].points.begin(), blocks_[b].points.end());
                std::vector<float>().swap(blocks_[b].points);
            }
        }
        if (job_.p.compactPoints) {
            size_t rows = 0, columns = 0;
            for (size_t b = 0; b < taken; ++b) {
                rows += blocks_[b].compact.rows.size();
                columns += blocks_[b].compact.perColumn.size();
            }
            r_.compact.rows.reserve(rows);
            r_.compact.perColumn.reserve(columns);
            for (size_t b = 0; b < taken; ++b) {
                r_.compact.append(blocks_[b].compact);
                blocks_[b].compact = CompactPoints();
            }
        }
        return kept;
    }

    const Job& job_;
    const ColumnSearch& search_;
    Result& r_;
    int n_;
    int begin_, end_;                // the columns scanned
    BlockBorders* rangeBorders_;     // where the lines crossing the range's borders go; none: closed
    int done_ = 0;                   // the end of the columns scanned, after run
    int threads_;
    std::vector<int> borders_;       // block b holds the columns [borders_[b], borders_[b + 1])
    std::vector<Block> blocks_;
    std::vector<Result> tallies_;    // the histograms of every worker but the first
    std::vector<Count> kept_;        // each worker's kept rows
    std::atomic<int> next_{0};       // the next block to take
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;               // guards the blocks' done flags, finished_ and failure_
    std::condition_variable advanced_;
    int finished_ = 0;               // blocks done in column order
    std::exception_ptr failure_;
};

template <class Exact>
void workPortable(BlockScan& scan, const Exact& exact, int t) {
    scan.work<Build::portable>(exact, t);
}

#if MOX_WIDE_SCAN
template <class Exact>
MOX_WIDE_TARGET MOX_FLATTEN void workWide(BlockScan& scan, const Exact& exact, int t) {
    scan.work<Build::wide>(exact, t);
}
#endif

#if MOX_WIDE_SCAN
// The compressing build of the column loops, in a file of its own (fast_compress.cpp) so that
// the builds compile side by side.
Count scanCompress(const Job& job, const ColumnSearch& search, const ExactCells& exact, Result& r, Progress& progress);
void workCompress(BlockScan& scan, const ExactCells& exact, int t);
#endif

}  // namespace engine::scan::columns
