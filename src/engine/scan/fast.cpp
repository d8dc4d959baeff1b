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

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "engine/cells.h"
#include "engine/scan/scan.h"

namespace engine::scan {

namespace {

using cells::CellDistance;

// Values beyond this could overflow the double estimates.
constexpr double largestFastValue = 1e30;

// How the double estimate of a norm combines the component differences.
enum class Combine { Squares, Largest, Sum };

Combine combineOf(Norm norm) {
    switch (norm) {
    case Norm::EUCLIDEAN: return Combine::Squares;
    case Norm::MIN: return Combine::Sum;
    default: return Combine::Largest;
    }
}

// One step of a norm's estimate: the running value with the next component difference.
template <Combine combine, class T>
T accumulate(T acc, T diff) {
    if constexpr (combine == Combine::Squares) return acc + diff * diff;
    else if constexpr (combine == Combine::Largest) return std::max(acc, std::fabs(diff));
    else return acc + std::fabs(diff);
}

// Components of vectors held column-wise: component k of the vector at position p is
// coord[k * count + p].
struct Components {
    const float* coord;
    size_t count;
    int dims;
    const float* column(int k) const { return coord + static_cast<size_t>(k) * count; }
};

// The first of the values [begin, end) for which `leading` is false, where it holds for a
// prefix: a binary search whose steps choose by a conditional move, since a query's outcomes
// follow no pattern a branch predictor could learn.
template <class Leading>
const float* partitionPoint(const float* begin, const float* end, Leading leading) {
    size_t n = static_cast<size_t>(end - begin);
    while (n > 1) {
        const size_t half = n / 2;
        begin = leading(begin[half - 1]) ? begin + half : begin;
        n -= half;
    }
    return n == 1 && leading(*begin) ? begin + 1 : begin;
}

// Target vectors sorted into strips by their leading component and, inside each strip, by
// their trailing component, with all components held column-wise in that order.  A query
// returns ranges of sorted positions that hold every vector within `radius` of it in both
// components (and some more).
class VectorIndex {
public:
    VectorIndex(const float* series, int n, long columns, const std::vector<long>& offsets, double radius)
        : dims(static_cast<int>(offsets.size())), count(n), radius_(radius) {
        const int last = dims - 1;
        auto component = [&](int r, int k) { return series[r * columns + offsets[static_cast<size_t>(k)]]; };

        std::vector<int> order(static_cast<size_t>(n));
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const float ca = component(a, 0), cb = component(b, 0);
            return ca < cb || (ca == cb && a < b);
        });
        // Consecutive strip starts lie at least a quarter radius apart, so a query window of
        // two radii meets at most ten strips.
        const double width = radius / 4;
        for (int pos = 0; pos < n; ++pos) {
            const double lead = component(order[static_cast<size_t>(pos)], 0);
            if (stripBegin.empty() || lead - stripStart.back() >= width) {
                stripBegin.push_back(pos);
                stripStart.push_back(lead);
            }
        }
        stripBegin.push_back(n);
        for (size_t s = 0; s + 1 < stripBegin.size(); ++s) {
            std::sort(order.begin() + stripBegin[s], order.begin() + stripBegin[s + 1], [&](int a, int b) {
                const float ca = component(a, last), cb = component(b, last);
                return ca < cb || (ca == cb && a < b);
            });
        }
        row = std::move(order);
        gather(series, columns, offsets);
    }

    // No vectors.
    VectorIndex() = default;

    // The vectors in row order, without strips: for visiting every row of a column.
    static VectorIndex inRowOrder(const float* series, int n, long columns, const std::vector<long>& offsets) {
        VectorIndex index;
        index.dims = static_cast<int>(offsets.size());
        index.count = n;
        index.row.resize(static_cast<size_t>(n));
        std::iota(index.row.begin(), index.row.end(), 0);
        index.gather(series, columns, offsets);
        return index;
    }

    const float* column(int k) const { return coord.data() + static_cast<size_t>(k) * static_cast<size_t>(count); }
    Components components() const { return {coord.data(), static_cast<size_t>(count), dims}; }

    // Calls visit(begin, end) for each range of sorted positions that may hold a vector
    // within the radius of q in every component.
    template <class Visit>
    void query(const double* q, Visit&& visit) const {
        const double lo = q[0] - radius_, hi = q[0] + radius_;
        const double trailLo = q[dims - 1] - radius_, trailHi = q[dims - 1] + radius_;
        const float* trail = column(dims - 1);
        size_t s = static_cast<size_t>(std::upper_bound(stripStart.begin(), stripStart.end(), lo) - stripStart.begin());
        if (s > 0) --s;  // the strip that starts below the window may reach into it
        for (; s < stripStart.size() && stripStart[s] <= hi; ++s) {
            const float* begin = trail + stripBegin[s];
            const float* end = trail + stripBegin[s + 1];
            const float* first =
                partitionPoint(begin, end, [trailLo](float v) { return static_cast<double>(v) < trailLo; });
            const float* past =
                partitionPoint(first, end, [trailHi](float v) { return static_cast<double>(v) <= trailHi; });
            if (first < past) visit(static_cast<int>(first - trail), static_cast<int>(past - trail));
        }
    }

    int dims = 0;
    int count = 0;
    std::vector<float> coord;        // coord[k * count + pos]: component k of the vector at pos
    std::vector<int> row;            // the vector (row) at each sorted position
    std::vector<double> stripStart;  // leading component of each strip's first vector
    std::vector<int> stripBegin;     // first sorted position of each strip; count at the end

private:
    // Copies the components of the vector of each position's row into coord.
    void gather(const float* series, long columns, const std::vector<long>& offsets) {
        coord.resize(static_cast<size_t>(dims) * static_cast<size_t>(count));
        for (int k = 0; k < dims; ++k)
            for (int pos = 0; pos < count; ++pos)
                coord[static_cast<size_t>(k) * static_cast<size_t>(count) + static_cast<size_t>(pos)] =
                    series[row[static_cast<size_t>(pos)] * columns + offsets[static_cast<size_t>(k)]];
    }

    double radius_ = 0;
};

using Word = std::uint64_t;

// Wide: the wide build of the scan, which has a population-count instruction.  Without it the
// builtin becomes a library call; this is a handful of register operations.
template <bool Wide>
int bitCount(Word bits) {
    if constexpr (Wide) return __builtin_popcountll(bits);
    bits -= (bits >> 1) & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<int>((bits * 0x0101010101010101u) >> 56);
}

// Writes the positions base + b of the set bits b of `bits`, in order, to out; returns how
// many.  Four are written at a time whatever the count, so that no branch depends on it in
// the usual case: out must have room for three more.
template <bool Wide>
int decodeBits(Word bits, int base, int* out) {
    const int count = bitCount<Wide>(bits);
    constexpr Word top = Word{1} << 63;  // keeps the count of trailing zeros defined once bits runs out
    int k = 0;
    do {
        for (int r = 0; r < 4; ++r) {
            out[k + r] = base + __builtin_ctzll(bits | top);
            bits &= bits - 1;
        }
        k += 4;
    } while (k < count);
    return count;
}

template <class Visit>
void forEachBit(Word bits, size_t word, Visit&& visit) {
    while (bits != 0) {
        visit(static_cast<int>(word * 64 + static_cast<size_t>(__builtin_ctzll(bits))));
        bits &= bits - 1;
    }
}

// The recurrent rows of one column, a bit each, and which words of them hold any: a sparse
// column is walked and cleared over those words only.
class ColumnBits {
public:
    explicit ColumnBits(size_t words) : rows(words, 0), used_((words + 63) / 64, 0) {}

    // Notes which words hold rows, after the rows have been set.
    void markUsed() {
        for (size_t u = 0; u < used_.size(); ++u) {
            const size_t first = u * 64, count = std::min<size_t>(64, rows.size() - first);
            Word mask = 0;
            for (size_t k = 0; k < count; ++k) mask |= Word{rows[first + k] != 0} << k;
            used_[u] = mask;
        }
    }

    // Calls visit(k) for each word k that holds rows, in order.
    template <class Visit>
    void forEachUsedWord(Visit&& visit) const {
        for (size_t u = 0; u < used_.size(); ++u) forEachBit(used_[u], u, [&](int k) { visit(static_cast<size_t>(k)); });
    }

    void clear() {
        forEachUsedWord([&](size_t k) { rows[k] = 0; });
        std::fill(used_.begin(), used_.end(), Word{0});
    }

    // Word k of the rows moved up by one row (bit j tells row j - 1), and down by one.
    Word shiftedUp(size_t k) const { return (rows[k] << 1) | (k > 0 ? rows[k - 1] >> 63 : 0); }
    Word shiftedDown(size_t k) const { return (rows[k] >> 1) | (k + 1 < rows.size() ? rows[k + 1] << 63 : 0); }

    std::vector<Word> rows;

private:
    std::vector<Word> used_;
};

// The maximal blocks begins[k] .. ends[k] of recurrent rows, in order; returns how many.  A
// row starts a block when the row below it is not recurrent and ends one when the row above
// it is not, both found a word at a time.  Each array needs room for words * 32 + 4 entries.
template <bool Wide>
int findRuns(const ColumnBits& column, int* begins, int* ends) {
    int nBegins = 0, nEnds = 0;
    column.forEachUsedWord([&](size_t k) {
        const Word bits = column.rows[k];
        const Word starts = bits & ~column.shiftedUp(k), stops = bits & ~column.shiftedDown(k);
        if ((starts | stops) == 0) return;  // inside one block
        const int base = static_cast<int>(k * 64);
        nBegins += decodeBits<Wide>(starts, base, begins + nBegins);
        nEnds += decodeBits<Wide>(stops, base, ends + nEnds);
    });
    return nEnds;
}

// Histograms of the vertical pass, and the gaps that count both as a white vertical line
// and as a recurrence time: between two runs of kept rows, the white line of length g lies
// between kept rows g + 1 apart.  Most gaps are of that kind, so they are counted once here
// and added to both histograms when the scan ends.
struct VerticalCounts {
    std::vector<Count>& histV;
    std::vector<Count>& histW;
    std::vector<Count>& histT1;
    std::vector<Count>& histT2;
    std::vector<Count> gaps;

    void finish() {
        for (size_t g = 0; g + 1 < gaps.size(); ++g) {
            histW[g] += gaps[g];
            histT1[g + 1] += gaps[g];
        }
    }
};

// The vertical pass of one column, run by run.  A run is a maximal block [a, b] of recurrent
// rows; the rows of the Theiler window [windowLo, windowHi] inside it are not kept but do not
// break it, so the kept rows of a run form one vertical line.  Between runs lie the white
// vertical lines; recurrence times are the distances between consecutive kept rows and between
// consecutive line starts.  Row 0 also means "none" for the last kept row and the last line
// start, and the last non-recurrent row starts at 0: so an interval from a kept row 0 is never
// counted, and a kept row 1 always starts a line.
class VerticalRuns {
public:
    VerticalRuns(int windowLo, int windowHi, VerticalCounts& counts) : lo_(windowLo), hi_(windowHi), c_(counts) {}

    // Returns the number of kept rows of the run.
    int run(int a, int b) {
        if (previousEnd_ >= 0) ++c_.histW[static_cast<size_t>(a - previousEnd_ - 1)];
        previousEnd_ = b;
        int keptRows = 0;
        if (lo_ > hi_ || b < lo_ || a > hi_) {
            keptRows = segment(a, b);
        } else {
            if (a < lo_) keptRows += segment(a, lo_ - 1);
            if (b > hi_) keptRows += segment(hi_ + 1, b);
        }
        if (keptRows > 0) ++c_.histV[static_cast<size_t>(keptRows)];
        const int start = a >= 1 ? a : 1;  // the one row of the run whose predecessor is white
        if (start <= b && !insideWindow(start)) {
            if (lastLineStart_ != 0) ++c_.histT2[static_cast<size_t>(start - lastLineStart_)];
            lastLineStart_ = start;
        }
        return keptRows;
    }

    // The runs begins[k] .. ends[k] of a column, in order; returns the number of kept rows.
    // Once a run has been kept whole, every following run clear of the window takes the
    // short path: its gap is one of the shared gaps, and its line start is its first row.
    Count runs(const int* begins, const int* ends, int count) {
        Count keptRows = 0;
        int k = 0;
        while (k < count) {
            const bool settled = previousEnd_ > 0 && previousEnd_ == lastKeptRow_ && lastLineStart_ != 0;
            int clear = k;  // past the runs from k on that lie clear of the window
            if (settled) {
                if (lo_ > hi_ || begins[k] > hi_)
                    clear = count;
                else
                    clear = static_cast<int>(std::lower_bound(ends + k, ends + count, lo_) - ends);
            }
            if (clear == k) {
                keptRows += run(begins[k], ends[k]);
                ++k;
                continue;
            }
            keptRows += settledRuns(begins, ends, k, clear);
            k = clear;
        }
        return keptRows;
    }

    bool insideWindow(int j) const { return lo_ <= j && j <= hi_; }

private:
    // Kept rows p .. q, consecutive.
    int segment(int p, int q) {
        if (lastKeptRow_ != 0) ++c_.histT1[static_cast<size_t>(p - lastKeptRow_)];
        Count steps = q - p;
        if (p == 0 && steps > 0) --steps;  // the step from row 0 opens no interval
        c_.histT1[1] += steps;
        lastKeptRow_ = q;
        return q - p + 1;
    }

    Count settledRuns(const int* begins, const int* ends, int from, int to) {
        Count* gaps = c_.gaps.data();
        Count* histV = c_.histV.data();
        Count* histT2 = c_.histT2.data();
        int end = previousEnd_, lineStart = lastLineStart_;
        Count single = 0, steps = 0;
        for (int k = from; k < to; ++k) {
            const int a = begins[k], b = ends[k];
            ++gaps[a - end - 1];
            ++histT2[a - lineStart];
            if (a == b)
                ++single;
            else
                ++histV[b - a + 1];
            steps += b - a;
            end = b;
            lineStart = a;
        }
        c_.histV[1] += single;
        c_.histT1[1] += steps;
        previousEnd_ = lastKeptRow_ = end;
        lastLineStart_ = lineStart;
        return steps + (to - from);
    }

    int lo_, hi_;
    int previousEnd_ = -1;
    int lastKeptRow_ = 0, lastLineStart_ = 0;
    VerticalCounts& c_;
};

// Diagonal lines from the recurrent rows of consecutive columns: cell (i, j) continues the
// line of cell (i - 1, j - 1) and is continued by cell (i + 1, j + 1), so comparing column i
// with its two neighbours, shifted by a row, finds where lines start and end, a word of rows
// at a time.  A cell that neither continues nor is continued is a whole line of length 1, the
// usual kind in a sparse plot: those are only counted.  Only cells on or above the main
// diagonal whose offset i - j reaches the Theiler window count.
class DiagonalRuns {
public:
    DiagonalRuns(int n, int theiler, std::vector<Count>& histL)
        : n_(n), theiler_(std::max(theiler, 0)), startColumn_(static_cast<size_t>(n), 0), histL_(histL) {}

    // Column i, between columns i - 1 and i + 1 (clear before the first column and after
    // the last).
    template <bool Wide>
    void column(int i, const ColumnBits& before, const ColumnBits& current, const ColumnBits& after) {
        const long long limit = static_cast<long long>(i) - theiler_;  // last row that counts
        if (limit < 0) return;
        const size_t words = static_cast<size_t>(limit / 64) + 1;
        const Word lastWordMask = (limit & 63) == 63 ? ~Word{0} : (Word{1} << ((limit & 63) + 1)) - 1;
        Count singles = 0;
        current.forEachUsedWord([&](size_t k) {
            if (k >= words) return;
            const Word bits = k + 1 == words ? current.rows[k] & lastWordMask : current.rows[k];
            const Word starts = bits & ~before.shiftedUp(k), ends = bits & ~after.shiftedDown(k);
            if ((starts | ends) == 0) return;
            singles += bitCount<Wide>(starts & ends);
            forEachBit(starts & ~ends, k, [&](int j) { startColumn_[static_cast<size_t>(i - j)] = i; });
            forEachBit(ends & ~starts, k, [&](int j) { close(i + 1 - startColumn_[static_cast<size_t>(i - j)]); });
        });
        if (singles > 0) histL_[1] += singles * weight(1);
    }

private:
    // Each line is counted for its mirror image below the main diagonal too, which is never
    // visited; only the whole main diagonal has none.
    Count weight(int length) const { return length == n_ ? 1 : 2; }
    void close(int length) { histL_[static_cast<size_t>(length)] += weight(length); }

    int n_;
    int theiler_;
    std::vector<int> startColumn_;  // by offset: the column where its open line started
    std::vector<Count>& histL_;
};

bool allModerate(const float* series, size_t count) {
    for (const float* v = series; v != series + count; ++v)
        if (!(static_cast<double>(std::fabs(*v)) <= largestFastValue)) return false;  // also false for NaN
    return true;
}

// Whether the float nearest to the double d could differ from the float nearest to the
// extended value it estimates, which lies within tolerance * d of it: that is, whether a
// rounding boundary between two floats lies that close to d.  Precondition: d >= 0, finite.
bool nearFloatTie(double d, double tolerance) {
    const float f = static_cast<float>(d);
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const std::uint32_t upBits = bits + 1, downBits = bits == 0 ? 0 : bits - 1;
    float up, down;
    std::memcpy(&up, &upBits, sizeof up);
    std::memcpy(&down, &downBits, sizeof down);
    const double slack = tolerance * d;
    return (static_cast<double>(f) + static_cast<double>(up)) / 2 - d <= slack ||
           d - (static_cast<double>(f) + static_cast<double>(down)) / 2 <= slack;
}

// nearFloatTie for a fixed tolerance, from the bits of d: a float keeps the leading 24 of the
// 53 significant bits of a double, so within a binade the rounding boundaries are the doubles
// whose lower 29 bits are 1 followed by zeros, and the distance from d to the nearest, in
// units of d's last place, bounds how near it lies.  Floats below the normal range keep fewer
// bits: tiny values take nearFloatTie itself.
class FloatTieGuard {
public:
    explicit FloatTieGuard(double tolerance)
        : tolerance_(tolerance), slack_(static_cast<std::uint64_t>(std::ceil(tolerance * 0x1p53)) + 1) {}

    bool near(double d) const {
        if (d < 0x1p-100) return nearFloatTie(d, tolerance_);
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        constexpr std::uint64_t half = std::uint64_t{1} << 28;
        const std::uint64_t dropped = bits & ((half << 1) - 1);
        return (dropped > half ? dropped - half : half - dropped) <= slack_;
    }

private:
    double tolerance_;
    std::uint64_t slack_;  // the tolerance at the top of a binade, in units of the last place
};

// The double estimate, under `combine`, of the distance from q to the vectors at sorted
// positions begin .. begin + len - 1 (squared for Squares).  Dims is the vector length when it
// is small enough to unroll, 0 otherwise.
template <Combine combine, int Dims>
void estimateFixed(const Components& index, int begin, size_t len, const double* q, double* out) {
    const int dims = Dims > 0 ? Dims : index.dims;
    if (Dims > 0) {
        const float* c[Dims > 0 ? Dims : 1];
        double qk[Dims > 0 ? Dims : 1];
        for (int k = 0; k < dims; ++k) {
            c[k] = index.column(k) + begin;
            qk[k] = q[k];
        }
        for (size_t p = 0; p < len; ++p) {
            double acc = 0.0;
#pragma GCC unroll 8
            for (int k = 0; k < Dims; ++k) acc = accumulate<combine>(acc, static_cast<double>(c[k][p]) - qk[k]);
            out[p] = acc;
        }
        return;
    }
    std::fill(out, out + len, 0.0);
    for (int k = 0; k < dims; ++k) {
        const float* c = index.column(k) + begin;
        const double qk = q[k];
        for (size_t p = 0; p < len; ++p) out[p] = accumulate<combine>(out[p], static_cast<double>(c[p]) - qk);
    }
}

using EstimateFn = void (*)(const Components&, int, size_t, const double*, double*);

// The instance of a family of functions templated on the norm's combination and the vector
// length (unrolled up to 6, 0 for any longer): Family::of<combine, Dims> names each.
template <class Family, Combine combine>
typename Family::Fn instanceFor(int dims) {
    switch (dims) {
    case 1: return Family::template of<combine, 1>;
    case 2: return Family::template of<combine, 2>;
    case 3: return Family::template of<combine, 3>;
    case 4: return Family::template of<combine, 4>;
    case 5: return Family::template of<combine, 5>;
    case 6: return Family::template of<combine, 6>;
    default: return Family::template of<combine, 0>;
    }
}

template <class Family>
typename Family::Fn instanceFor(Combine combine, int dims) {
    switch (combine) {
    case Combine::Squares: return instanceFor<Family, Combine::Squares>(dims);
    case Combine::Largest: return instanceFor<Family, Combine::Largest>(dims);
    default: return instanceFor<Family, Combine::Sum>(dims);
    }
}

struct PortableEstimates {
    using Fn = EstimateFn;
    template <Combine combine, int Dims>
    static constexpr Fn of = estimateFixed<combine, Dims>;
};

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

// The wide path of the scan: the whole column loop compiled again for processors with
// 256-bit vectors and bit-manipulation instructions, and chosen when the processor has them.
#define MOX_WIDE_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))

// For each 8-bit mask, the positions of its set bits, first to last: one shuffle then packs
// the lanes of a vector whose bits are set.
struct PackTable {
    std::uint8_t lane[256][8];
    constexpr PackTable() : lane() {
        for (int mask = 0; mask < 256; ++mask) {
            int count = 0;
            for (int b = 0; b < 8; ++b)
                if (mask & (1 << b)) lane[mask][count++] = static_cast<std::uint8_t>(b);
        }
    }
};
constexpr PackTable packTable;

// The single-precision estimate, under `combine`, of the distance from q to the vectors at
// sorted positions begin .. begin + len - 1 (squared for Squares), eight at a time.  The rows
// of those whose estimate lies below inBound are packed into inside, of those between inBound
// and outBound into band, where only the exact computation can decide; the counts are added
// to nInside and nBand.  Each list needs room for len + 8 more entries.
template <Combine combine, int Dims>
MOX_WIDE_TARGET void filterWide(const Components& index, const int* rows, int begin, size_t len, const float* q,
                                float inBound, float outBound, int* inside, size_t& nInside, int* band,
                                size_t& nBand) {
    const int dims = Dims > 0 ? Dims : index.dims;
    const __m256 inLimit = _mm256_set1_ps(inBound);
    const __m256 outLimit = _mm256_set1_ps(outBound);
    const __m256 sign = _mm256_set1_ps(-0.0f);
    rows += begin;
    size_t in = nInside, open = nBand, p = 0;
    for (; p + 8 <= len; p += 8) {
        __m256 acc = _mm256_setzero_ps();
        for (int k = 0; k < dims; ++k) {
            const __m256 c = _mm256_loadu_ps(index.column(k) + begin + p);
            const __m256 diff = _mm256_sub_ps(c, _mm256_set1_ps(q[k]));
            if (combine == Combine::Squares) acc = _mm256_add_ps(acc, _mm256_mul_ps(diff, diff));
            if (combine == Combine::Largest) acc = _mm256_max_ps(acc, _mm256_andnot_ps(sign, diff));
            if (combine == Combine::Sum) acc = _mm256_add_ps(acc, _mm256_andnot_ps(sign, diff));
        }
        const unsigned inMask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(acc, inLimit, _CMP_LT_OQ)));
        const unsigned outMask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(acc, outLimit, _CMP_LE_OQ)));
        const __m256i lanes =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(packTable.lane[inMask])));
        const __m256i rowsHere = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows + p));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(inside + in), _mm256_permutevar8x32_epi32(rowsHere, lanes));
        in += static_cast<size_t>(_mm_popcnt_u32(inMask));
        for (unsigned undecided = outMask & ~inMask; undecided != 0; undecided &= undecided - 1)
            band[open++] = rows[p + static_cast<size_t>(__builtin_ctz(undecided))];
    }
    for (; p < len; ++p) {
        float acc = 0.0f;
        for (int k = 0; k < dims; ++k) acc = accumulate<combine>(acc, index.column(k)[static_cast<size_t>(begin) + p] - q[k]);
        inside[in] = rows[p];
        in += acc < inBound;
        band[open] = rows[p];
        open += acc >= inBound && acc <= outBound;
    }
    nInside = in;
    nBand = open;
}

// The double estimate, compiled for the wide build: the same operations in the same order,
// four lanes at a time.
template <Combine combine, int Dims>
MOX_WIDE_TARGET __attribute__((flatten)) void estimateWide(const Components& index, int begin, size_t len,
                                                           const double* q, double* out) {
    estimateFixed<combine, Dims>(index, begin, len, q, out);
}

struct WideEstimates {
    using Fn = EstimateFn;
    template <Combine combine, int Dims>
    static constexpr Fn of = estimateWide<combine, Dims>;
};

using FilterFn = void (*)(const Components&, const int*, int, size_t, const float*, float, float, int*, size_t&, int*,
                         size_t&);

struct WideFilters {
    using Fn = FilterFn;
    template <Combine combine, int Dims>
    static constexpr Fn of = filterWide<combine, Dims>;
};
#else
#define MOX_WIDE_SCAN 0
#endif

bool wideAvailable() {
#if MOX_WIDE_SCAN
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                            __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    return has;
#else
    return false;
#endif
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
          combine_(combineOf(p_.norm)), estimateRange_(instanceFor<PortableEstimates>(combine_, dims_)),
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
    }

    // Runs the scan; returns the number of kept rows.  Wide selects the single-precision
    // candidate filter, which only the wide build of this loop can run.
    template <bool Wide, class Exact>
    Count run(const Exact& exact, Progress& progress);

    bool wideBounds() const { return wideBounds_; }
#if MOX_WIDE_SCAN
    void useWideBuild() {
        filter_ = instanceFor<WideFilters>(combine_, dims_);
        estimateRange_ = instanceFor<WideEstimates>(combine_, dims_);
    }
#endif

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
#if MOX_WIDE_SCAN
    FilterFn filter_ = nullptr;
#endif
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
};

template <bool Wide, class Exact>
Count Scan::run(const Exact& exact, Progress& progress) {
    const int n = n_;
    const size_t words = words_;
    const float pointValue = 1.0f;
    const bool storePoints = p_.keepPoints;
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
    cells::visit(static_cast<int>(p.norm), static_cast<int>(p.mode), job.shape(), job.x, job.y, p.distancePlot,
                 [&](const auto& exact) {
#if MOX_WIDE_SCAN
                     if (p.method != ScanMethod::portable && wideAvailable() && scan.wideBounds()) {
                         scan.useWideBuild();
                         kept = runWide(scan, exact, progress);
                         return;
                     }
#endif
                     kept = runPortable(scan, exact, progress);
                 });
    return true;
}

}  // namespace engine::scan
