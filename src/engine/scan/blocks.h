#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/picture.h"
#include "engine/result.h"

namespace engine::scan {

// Counts the columns of a scan into the blocks of its picture (see picture.h): recurrence
// points into a tally's block counts, or into the bits of the cells; the distances of a
// distance plot into the sums.  The cells and the sums are shared by every worker of a scan,
// each writing only its own columns (and, for the sums, only its own columns of blocks).
class PictureTally {
    __extension__ typedef unsigned __int128 Wide;

public:
    PictureTally() = default;
    // n: the plot's side; blocks: the tally's picture, whose block counts this adds to; shared:
    // the result's, whose cells and sums it writes.
    PictureTally(int n, PictureCounts& blocks, PictureCounts& shared)
        : n_(n), side_(shared.side), words_(picture::wordsPerColumn(n)),
          blocks_(blocks.blocks.empty() ? nullptr : blocks.blocks.data()),
          cells_(shared.cells.empty() ? nullptr : shared.cells.data()),
          sums_(shared.sums.empty() ? nullptr : shared.sums.data()) {
        if (blocks_ != nullptr || sums_ != nullptr) {
            starts_.resize(static_cast<std::size_t>(side_) + 1);
            for (int r = 0; r <= side_; ++r) starts_[static_cast<std::size_t>(r)] = picture::blockStart(r, n, side_);
            // blockOf divides (j + 1) P - 1 < 2^47 by n as a multiplication by 2^(64 + shift) / n,
            // rounded up (below 2^64 for n > 1), and a shift: exact while 2^(64 + shift) >= 2^47 n.
            while ((std::uint64_t{1} << (64 + shift_ - 47)) < static_cast<std::uint64_t>(n)) ++shift_;
            const Wide power = Wide{1} << (64 + shift_);
            magic_ = n > 1 ? static_cast<std::uint64_t>((power + static_cast<Wide>(n) - 1) / static_cast<Wide>(n)) : 0;
        }
        if (sums_ != nullptr) columnSums_.assign(static_cast<std::size_t>(side_), 0.0);
    }

    // Whether the picture counts recurrence points (rather than distances, or nothing).
    bool countsPoints() const { return blocks_ != nullptr || cells_ != nullptr; }
    bool sumsDistances() const { return sums_ != nullptr; }

    // The recurrence point (i, j), outside the Theiler window.
    void point(int i, int j) {
        if (cells_ != nullptr)
            setBits(cells_ + static_cast<std::size_t>(i) * words_, j, j + 1);
        else
            addAcross(blocks_ + static_cast<std::size_t>(blockOf(i)) * static_cast<std::size_t>(side_), j, j + 1, 1);
    }

    // The recurrent rows of column i as runs [edges[2k], edges[2k + 1]), k < nRuns, rising,
    // the Theiler window [window.first, window.second] left out (none when first > second).
    // Every run counts whole, then the window's rows are taken off again: runs rarely meet it.
    void runs(int i, const int* edges, int nRuns, std::pair<int, int> window) {
        if (cells_ != nullptr) {
            std::uint64_t* column = cells_ + static_cast<std::size_t>(i) * words_;
            for (int k = 0; k < nRuns; ++k) setBits(column, edges[2 * k], edges[2 * k + 1]);
            if (window.first <= window.second) clearBits(column, window.first, window.second + 1);
            return;
        }
        Count* column = blocks_ + static_cast<std::size_t>(blockOf(i)) * static_cast<std::size_t>(side_);
        // Runs rarely cross a block's border.
        const int* starts = starts_.data();
        for (int k = 0; k < nRuns; ++k) {
            const int from = edges[2 * k], to = edges[2 * k + 1];
            const int r = blockOf(from);
            if (to <= starts[r + 1])
                column[r] += to - from;
            else
                addAcross(column, from, to, 1);
        }
        if (window.first > window.second) return;
        // The first run that ends after the window starts, found by halving.
        int k = 0;
        for (int count = nRuns; count > 0;) {
            const int half = count / 2;
            if (edges[2 * (k + half) + 1] <= window.first) {
                k += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        for (; k < nRuns && edges[2 * k] <= window.second; ++k) {
            const int from = std::max(edges[2 * k], window.first), to = std::min(edges[2 * k + 1], window.second + 1);
            addAcross(column, from, to, -1);
        }
    }

    // The distances of column i, as triples (i + 1, j + 1, distance) in row order.
    void distances(int i, const float* triples, std::size_t nValues) {
        for (std::size_t v = 0; v < nValues; v += 3) {
            const int j = static_cast<int>(triples[v + 1]) - 1;
            double& sum = columnSums_[static_cast<std::size_t>(blockOf(j))];
            sum += static_cast<double>(triples[v + 2]);
        }
        double* block = sums_ + static_cast<std::size_t>(blockOf(i)) * static_cast<std::size_t>(side_);
        for (int r = 0; r < side_; ++r) {
            block[r] += columnSums_[static_cast<std::size_t>(r)];
            columnSums_[static_cast<std::size_t>(r)] = 0.0;
        }
    }

private:
    // Adds the rows [from, to), not empty, to the blocks of a column of blocks, or with sign
    // -1 takes them off.
    void addAcross(Count* column, int from, int to, int sign) const {
        int r = blockOf(from);
        for (; to > starts_[static_cast<std::size_t>(r) + 1]; ++r) {
            const int end = starts_[static_cast<std::size_t>(r) + 1];
            column[r] += sign * (end - from);
            from = end;
        }
        column[r] += sign * (to - from);
    }

    // The block row that holds row j, floor(((j + 1) P - 1) / n).
    int blockOf(int j) const {
        const std::uint64_t dividend = (static_cast<std::uint64_t>(j) + 1) * static_cast<std::uint64_t>(side_) - 1;
        return static_cast<int>(static_cast<std::uint64_t>((static_cast<Wide>(dividend) * magic_) >> 64) >> shift_);
    }

    // Sets (or with Set false clears) the bits [from, to), not empty, of a column's words.
    template <bool Set>
    static void changeBits(std::uint64_t* words, int from, int to) {
        const std::size_t first = static_cast<std::size_t>(from) >> 6, last = static_cast<std::size_t>(to - 1) >> 6;
        const std::uint64_t low = ~std::uint64_t{0} << (from & 63);
        const std::uint64_t high = ~std::uint64_t{0} >> (63 - ((to - 1) & 63));
        auto change = [words](std::size_t k, std::uint64_t mask) { words[k] = Set ? words[k] | mask : words[k] & ~mask; };
        if (first == last) {
            change(first, low & high);
            return;
        }
        change(first, low);
        for (std::size_t k = first + 1; k < last; ++k) change(k, ~std::uint64_t{0});
        change(last, high);
    }
    static void setBits(std::uint64_t* words, int from, int to) { changeBits<true>(words, from, to); }
    static void clearBits(std::uint64_t* words, int from, int to) { changeBits<false>(words, from, to); }

    int n_ = 0;
    int side_ = 0;
    std::size_t words_ = 0;
    Count* blocks_ = nullptr;         // the tally's block counts, column of blocks by column
    std::uint64_t* cells_ = nullptr;  // the shared bits of the cells
    double* sums_ = nullptr;          // the shared sums of the distances
    std::vector<int> starts_;         // slot r: the first row of block row r; slot P: n
    std::uint64_t magic_ = 0;         // 2^(64 + shift_) / n, rounded up
    int shift_ = 0;
    std::vector<double> columnSums_;  // one column's sums, by block row
};

}  // namespace engine::scan
