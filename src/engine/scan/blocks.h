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
            rowBlock_.resize(static_cast<std::size_t>(n));
            for (int r = 0; r < side_; ++r)
                std::fill(rowBlock_.begin() + picture::blockStart(r, n, side_),
                          rowBlock_.begin() + picture::blockStart(r + 1, n, side_), r);
        }
        if (sums_ != nullptr) columnSums_.assign(static_cast<std::size_t>(side_), 0.0);
    }

    // Whether the picture counts recurrence points (rather than distances, or nothing).
    bool countsPoints() const { return blocks_ != nullptr || cells_ != nullptr; }
    bool sumsDistances() const { return sums_ != nullptr; }

    // The recurrent rows [from, to) of column i, the Theiler window [window.first,
    // window.second] left out (none when first > second).
    void run(int i, int from, int to, std::pair<int, int> window) {
        if (window.first > window.second) {
            add(i, from, to);
        } else {
            add(i, from, std::min(to, window.first));
            add(i, std::max(from, window.second + 1), to);
        }
    }

    // The recurrent rows of column i as runs [edges[2k], edges[2k + 1]), k < nRuns.
    void runs(int i, const int* edges, int nRuns, std::pair<int, int> window) {
        for (int k = 0; k < nRuns; ++k) run(i, edges[2 * k], edges[2 * k + 1], window);
    }

    // The distances of column i, as triples (i + 1, j + 1, distance) in row order.
    void distances(int i, const float* triples, std::size_t nValues) {
        for (std::size_t v = 0; v < nValues; v += 3) {
            const int j = static_cast<int>(triples[v + 1]) - 1;
            double& sum = columnSums_[static_cast<std::size_t>(rowBlock_[static_cast<std::size_t>(j)])];
            sum += static_cast<double>(triples[v + 2]);
        }
        double* block = sums_ + static_cast<std::size_t>(picture::blockOf(i, n_, side_)) * static_cast<std::size_t>(side_);
        for (int r = 0; r < side_; ++r) {
            block[r] += columnSums_[static_cast<std::size_t>(r)];
            columnSums_[static_cast<std::size_t>(r)] = 0.0;
        }
    }

private:
    void add(int i, int from, int to) {
        if (from >= to) return;
        if (cells_ != nullptr) {
            setBits(cells_ + static_cast<std::size_t>(i) * words_, from, to);
            return;
        }
        Count* column = blocks_ + static_cast<std::size_t>(picture::blockOf(i, n_, side_)) * static_cast<std::size_t>(side_);
        int r = rowBlock_[static_cast<std::size_t>(from)];
        const int last = rowBlock_[static_cast<std::size_t>(to - 1)];
        for (; r < last; ++r) {
            const int end = picture::blockStart(r + 1, n_, side_);
            column[r] += end - from;
            from = end;
        }
        column[r] += to - from;
    }

    // Sets the bits [from, to) of a column's words.
    static void setBits(std::uint64_t* words, int from, int to) {
        const std::size_t first = static_cast<std::size_t>(from) >> 6, last = static_cast<std::size_t>(to - 1) >> 6;
        const std::uint64_t low = ~std::uint64_t{0} << (from & 63);
        const std::uint64_t high = ~std::uint64_t{0} >> (63 - ((to - 1) & 63));
        if (first == last) {
            words[first] |= low & high;
            return;
        }
        words[first] |= low;
        for (std::size_t k = first + 1; k < last; ++k) words[k] = ~std::uint64_t{0};
        words[last] |= high;
    }

    int n_ = 0;
    int side_ = 0;
    std::size_t words_ = 0;
    Count* blocks_ = nullptr;         // the tally's block counts, column of blocks by column
    std::uint64_t* cells_ = nullptr;  // the shared bits of the cells
    double* sums_ = nullptr;          // the shared sums of the distances
    std::vector<int> rowBlock_;       // slot j: the block row that holds row j
    std::vector<double> columnSums_;  // one column's sums, by block row
};

}  // namespace engine::scan
