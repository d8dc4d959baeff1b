#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "engine/result.h"
#include "engine/scan/bits.h"

// The bookkeeping of the fast scan: from the recurrent rows of each column, the vertical and
// white lines and the recurrence times of the column, and the diagonal lines across columns.
namespace engine::scan {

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

    // The runs of a column, in order, as edges: run k is the rows edges[2k] .. edges[2k + 1] - 1;
    // returns the number of kept rows.  Once a run has been kept whole, every following run
    // clear of the window takes the short path: its gap is one of the shared gaps, and its line
    // start is its first row.
    Count runs(const int* edges, int count) {
        Count keptRows = 0;
        int k = 0;
        while (k < count) {
            const bool settled = previousEnd_ > 0 && previousEnd_ == lastKeptRow_ && lastLineStart_ != 0;
            int clear = k;  // past the runs from k on that lie clear of the window
            if (settled) {
                if (lo_ > hi_ || edges[2 * k] > hi_)
                    clear = count;
                else
                    clear = firstReaching(edges, k, count, lo_);
            }
            if (clear == k) {
                keptRows += run(edges[2 * k], edges[2 * k + 1] - 1);
                ++k;
                continue;
            }
            keptRows += settledRuns(edges, k, clear);
            k = clear;
        }
        return keptRows;
    }

    bool insideWindow(int j) const { return lo_ <= j && j <= hi_; }

private:
    // The first run from `from` on, before `to`, whose last row is row or after it.
    static int firstReaching(const int* edges, int from, int to, int row) {
        while (from < to) {
            const int middle = from + (to - from) / 2;
            if (edges[2 * middle + 1] - 1 < row)
                from = middle + 1;
            else
                to = middle;
        }
        return from;
    }

    // Kept rows p .. q, consecutive.
    int segment(int p, int q) {
        if (lastKeptRow_ != 0) ++c_.histT1[static_cast<size_t>(p - lastKeptRow_)];
        Count steps = q - p;
        if (p == 0 && steps > 0) --steps;  // the step from row 0 opens no interval
        c_.histT1[1] += steps;
        lastKeptRow_ = q;
        return q - p + 1;
    }

    Count settledRuns(const int* edges, int from, int to) {
        Count* gaps = c_.gaps.data();
        Count* histV = c_.histV.data();
        Count* histT2 = c_.histT2.data();
        int end = previousEnd_, lineStart = lastLineStart_;
        Count steps = 0;
        for (int k = from; k < to; ++k) {
            const int a = edges[2 * k], b = edges[2 * k + 1] - 1;
            ++gaps[a - end - 1];
            ++histT2[a - lineStart];
            ++histV[b - a + 1];  // by index, single rows too: a branch on the length would follow no pattern
            steps += b - a;
            end = b;
            lineStart = a;
        }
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

// A diagonal line that crosses a border between blocks of columns: its offset i - j and its
// length inside the block that reports it.
struct Crossing {
    int offset;
    int length;
};

// The diagonal lines of one block of columns that cross its borders, for the merge that joins
// them in column order.
struct BlockBorders {
    std::vector<Crossing> entering;  // lines from the block before that end inside this one
    std::vector<int> through;        // offsets of lines that cross the whole block
    std::vector<Crossing> leaving;   // lines that start inside and go on into the next block

    void clear() {
        entering.clear();
        through.clear();
        leaving.clear();
    }
};

// Diagonal lines from the recurrent rows of consecutive columns: cell (i, j) continues the
// line of cell (i - 1, j - 1) and is continued by cell (i + 1, j + 1), so comparing column i
// with its two neighbours, shifted by a row, finds where lines start and end, a word of rows
// at a time.  A cell that neither continues nor is continued is a whole line of length 1, the
// usual kind in a sparse plot: those are only counted.  Only cells on or above the main
// diagonal whose offset i - j reaches the Theiler window count.
//
// The columns may be passed in blocks, each from its first column on: the lines that cross a
// block's borders are then reported in its BlockBorders instead of being counted.
class DiagonalRuns {
public:
    DiagonalRuns(int n, int theiler, std::vector<Count>& histL)
        : n_(n), theiler_(std::max(theiler, 0)), startColumn_(static_cast<size_t>(n), 0),
          opening_(static_cast<size_t>(n) / 64 + 1), closing_(static_cast<size_t>(n) / 64 + 1),
          changed_(static_cast<size_t>(n) / 64 / 64 + 1), changedWords_(static_cast<size_t>(n) / 64 + 1),
          openRows_(new int[static_cast<size_t>(n) + 64]), closeRows_(new int[static_cast<size_t>(n) + 64]),
          histL_(histL) {}

    // The next columns form a block from column `first` on, whose crossing lines go to borders.
    void beginBlock(int first, BlockBorders* borders) {
        first_ = first;
        borders_ = borders;
    }

    // Column i, between columns i - 1 and i + 1 (clear before the first column and after
    // the last).
    template <Build Kind>
    void column(int i, const ColumnBits& before, const ColumnBits& current, const ColumnBits& after) {
        const long long limit = static_cast<long long>(i) - theiler_;  // last row that counts
        if (limit < 0) return;
        const CountedRows counted(limit);
        const size_t words = counted.words;
        const bool entering = i == first_ && borders_ != nullptr;
        // Most words hold only whole lines of one cell, which are only counted: the words where
        // lines open or close are noted without a branch, and only those visited after.
        Count singles = 0;
        auto linesOf = [&](size_t k) {  // word k's rows, the lines that open and close there
            const Word bits = counted.word(current, k);
            const Word starts = bits & ~before.shiftedUp(k), ends = bits & ~after.shiftedDown(k);
            singles += bitCount<Kind>(starts & ends);
            return WordLines{bits, starts, starts & ~ends, ends & ~starts};
        };
        // The rows where lines open and close, listed word by word and then handled: a loop
        // over each word's few rows would end at a different count every time.
        int* openRows = openRows_.get();
        int* closeRows = closeRows_.get();
        int nOpen = 0, nClose = 0;
        auto events = [&](size_t k, Word opens, Word closes) {  // the lines of word k that open, close
            nOpen += decodeBits<Kind>(opens, static_cast<int>(k * 64), openRows + nOpen);
            nClose += decodeBits<Kind>(closes, static_cast<int>(k * 64), closeRows + nClose);
        };
#if MOX_WIDE_SCAN
        // A column with rows in many words: every word is visited, four at a time, and the
        // rows where lines open and close are kept by word, the words that hold any marked.
        if (Kind != Build::portable && !entering && words >= 12 && current.dense()) {
            Word* opening = opening_.data();
            Word* closing = closing_.data();
            Word* changed = changed_.data();
            std::fill(changed, changed + (words + 63) / 64, Word{0});
            auto visit = [&](size_t k) {
                const WordLines lines = linesOf(k);
                opening[k] = lines.opens;
                closing[k] = lines.closes;
                changed[k / 64] |= Word{(lines.opens | lines.closes) != 0} << (k % 64);
            };
            const size_t wide = (words - 1) / 4 * 4;  // words [0, wide) in fours; the rest, the last among them, alone
            singles += fourAtATime(before.rows(), current.rows(), after.rows(), wide);
            for (size_t k = wide; k < words; ++k) visit(k);
            for (size_t u = 0; u < (words + 63) / 64; ++u)
                forEachBit(changed[u], u, [&](int word) {
                    const size_t k = static_cast<size_t>(word);
                    events(k, opening[k], closing[k]);
                });
        } else
#endif
        {
            // The words that hold rows are visited, and those where lines open or close listed
            // in order.
            ChangedWord* list = changedWords_.data();
            size_t listed = 0;
            current.forEachUsedWord([&](size_t k) {
                const WordLines lines = linesOf(k);
                if (entering)
                    forEachBit(lines.bits & ~lines.starts, k, [&](int j) { startColumn_[static_cast<size_t>(i - j)] = enteredMark; });
                list[listed] = {k, lines.opens, lines.closes};
                listed += (lines.opens | lines.closes) != 0;
            }, words);
            for (size_t c = 0; c < listed; ++c) events(list[c].word, list[c].opens, list[c].closes);
        }
        // A row opens or closes a line, not both: the two lists touch different offsets.
        for (int e = 0; e < nOpen; ++e) startColumn_[static_cast<size_t>(i - openRows[e])] = i;
        for (int e = 0; e < nClose; ++e) close(i - closeRows[e], i);
        if (singles > 0) histL_[1] += singles * weight(1);
    }

    // After the block's last column `last`, passed between its neighbours: the lines still
    // open there, continued in column last + 1, are reported to the block's borders.
    void endBlock(int last, const ColumnBits& current, const ColumnBits& after) {
        const long long limit = static_cast<long long>(last) - theiler_;
        if (borders_ == nullptr || limit < 0) return;
        const CountedRows counted(limit);
        current.forEachUsedWord([&](size_t k) {
            const Word bits = counted.word(current, k);
            forEachBit(bits & after.shiftedDown(k), k, [&](int j) {
                const int offset = last - j, start = startColumn_[static_cast<size_t>(offset)];
                if (start == enteredMark)
                    borders_->through.push_back(offset);
                else
                    borders_->leaving.push_back({offset, last + 1 - start});
            });
        }, counted.words);
    }

    // Each line is counted for its mirror image below the main diagonal too, which is never
    // visited; only the whole main diagonal has none.
    static Count weight(int length, int n) { return length == n ? 1 : 2; }

private:
    static constexpr int enteredMark = -1;  // the open line of an offset came from the block before

    Count weight(int length) const { return weight(length, n_); }

    // A word of a column's counted rows, the rows in it where lines start, and those where
    // lines of two or more cells open and close.
    struct WordLines {
        Word bits, starts, opens, closes;
    };

    // The rows 0 .. limit of a column, those that count in it: the words that hold them, and
    // word k of them.
    struct CountedRows {
        explicit CountedRows(long long limit)
            : words(static_cast<size_t>(limit / 64) + 1),
              lastMask((limit & 63) == 63 ? ~Word{0} : (Word{1} << ((limit & 63) + 1)) - 1) {}
        Word word(const ColumnBits& column, size_t k) const { return k + 1 == words ? column.rows()[k] & lastMask : column.rows()[k]; }

        size_t words;
        Word lastMask;
    };

#if MOX_WIDE_SCAN
    MOX_WIDE_TARGET static __m256i load(const Word* words) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
    }

    // The words [0, to) of a column, between its neighbours, as the column pass visits them,
    // four at a time: to is a multiple of four, and word to lies inside the columns (word -1 is
    // their zero word).  Returns the lines of one cell among them.
    MOX_WIDE_TARGET Count fourAtATime(const Word* before, const Word* current, const Word* after, size_t to) {
        const __m256i zero = _mm256_setzero_si256();
        const __m256i nibbles = _mm256_set1_epi8(0x0f);
        const __m256i bitsPerNibble = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4,
                                                       0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4);
        __m256i singles = zero;
        for (size_t k = 0; k < to; k += 4) {
            const __m256i bits = load(current + k);
            const __m256i up = _mm256_or_si256(_mm256_slli_epi64(load(before + k), 1), _mm256_srli_epi64(load(before + k - 1), 63));
            const __m256i down = _mm256_or_si256(_mm256_srli_epi64(load(after + k), 1), _mm256_slli_epi64(load(after + k + 1), 63));
            const __m256i starts = _mm256_andnot_si256(up, bits), ends = _mm256_andnot_si256(down, bits);
            const __m256i both = _mm256_and_si256(starts, ends);
            const __m256i counts = _mm256_add_epi8(
                _mm256_shuffle_epi8(bitsPerNibble, _mm256_and_si256(both, nibbles)),
                _mm256_shuffle_epi8(bitsPerNibble, _mm256_and_si256(_mm256_srli_epi16(both, 4), nibbles)));
            singles = _mm256_add_epi64(singles, _mm256_sad_epu8(counts, zero));
            const __m256i opens = _mm256_andnot_si256(ends, starts), closes = _mm256_andnot_si256(starts, ends);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(opening_.data() + k), opens);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(closing_.data() + k), closes);
            const __m256i still = _mm256_cmpeq_epi64(_mm256_or_si256(opens, closes), zero);
            const unsigned moved = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(still))) ^ 0xfu;
            changed_[k / 64] |= Word{moved} << (k % 64);
        }
        alignas(32) Count lanes[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), singles);
        return lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
#endif

    // The line of `offset` ends in column i.
    void close(int offset, int i) {
        const int start = startColumn_[static_cast<size_t>(offset)];
        if (start == enteredMark) {
            borders_->entering.push_back({offset, i + 1 - first_});
            return;
        }
        const int length = i + 1 - start;
        histL_[static_cast<size_t>(length)] += weight(length);
    }

    int n_;
    int theiler_;
    int first_ = 0;                      // the first column of the current block
    BlockBorders* borders_ = nullptr;    // where its crossing lines go; none for a single block
    std::vector<int> startColumn_;       // by offset: the column where its open line started
    // A dense column's rows where lines open and close, by word, and its words where any do.
    std::vector<Word> opening_, closing_;
    std::vector<Word> changed_;
    // A sparse column's words where lines open or close, in order, with those rows.
    struct ChangedWord {
        size_t word;
        Word opens, closes;
    };
    std::vector<ChangedWord> changedWords_;
    // A column's rows where lines open, and close: not cleared, since only the rows listed are
    // read, and pages never written take no memory.
    std::unique_ptr<int[]> openRows_, closeRows_;
    std::vector<Count>& histL_;
};

// Joins the lines that cross the borders of consecutive blocks, given in column order, and
// counts each line that ends among them once into histL.  The blocks may begin after column 0
// and end before the last: the lines that come in from before the first block and those that
// go on after the last are then handed on as the borders of all the blocks joined.
class BorderJoin {
public:
    BorderJoin(int n, std::vector<Count>& histL)
        : n_(n), carried_(static_cast<size_t>(n), 0), fromBefore_(static_cast<size_t>(n), 0), histL_(histL) {}

    // The next block, of `width` columns.
    void add(const BlockBorders& block, int width) {
        for (const Crossing& c : block.entering) {
            const size_t offset = static_cast<size_t>(c.offset);
            const int length = carried_[offset] + c.length;
            if (fromBefore_[offset] || carried_[offset] == 0)
                came_.push_back({c.offset, length});  // began before the first block
            else
                count(length);
            carried_[offset] = 0;
            fromBefore_[offset] = 0;
        }
        for (const int offset : block.through) {
            const size_t o = static_cast<size_t>(offset);
            if (carried_[o] == 0) {  // through the first block: from before it
                fromBefore_[o] = 1;
                open_.push_back(offset);
            }
            carried_[o] += width;
        }
        for (const Crossing& c : block.leaving) {
            carried_[static_cast<size_t>(c.offset)] = c.length;
            open_.push_back(c.offset);
        }
    }

    // The lines that reach the border here end here.
    void close() {
        for (const int offset : open_) {
            const size_t o = static_cast<size_t>(offset);
            if (carried_[o] > 0) count(carried_[o]);
            carried_[o] = 0;
            fromBefore_[o] = 0;
        }
        open_.clear();
    }

    // The borders of the blocks joined: the lines that came in from before the first block
    // and end among them, those that cross them all, those that go on after the last.
    void handOn(BlockBorders& joined) {
        joined.clear();
        joined.entering = std::move(came_);
        came_.clear();
        for (const int offset : open_) {
            const size_t o = static_cast<size_t>(offset);
            if (carried_[o] == 0) continue;
            if (fromBefore_[o])
                joined.through.push_back(offset);
            else
                joined.leaving.push_back({offset, carried_[o]});
            carried_[o] = 0;
            fromBefore_[o] = 0;
        }
        open_.clear();
    }

private:
    void count(int length) { histL_[static_cast<size_t>(length)] += DiagonalRuns::weight(length, n_); }

    int n_;
    std::vector<int> carried_;      // by offset: length of the line reaching the border
    std::vector<char> fromBefore_;  // by offset: that line came in from before the first block
    std::vector<int> open_;         // offsets with a carried line
    std::vector<Crossing> came_;    // lines from before the first block that ended
    std::vector<Count>& histL_;
};

}  // namespace engine::scan
