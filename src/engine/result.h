#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

using Count = std::int64_t;  // counts and sums that can pass 2^31 on long series

// The summary values of a scan, derived from its histograms.
struct Summary {
    float rr = 0.0f;    // recurrence rate
    int l_max = 0;      // longest diagonal line
    int v_max = 0;      // longest vertical line
    int w_max = 0;      // longest white vertical line
    int w_prob = 0;     // most frequent white vertical line length; the shortest wins a tie
    float div = 0.0f;   // 1 / l_max, or -1 without diagonal lines
    float f_min = 0.0f; // 1 / w_max, or -1 without white vertical lines
    float t1 = 0.0f;    // mean recurrence time of the first type
    float t2 = 0.0f;    // mean recurrence time of the second type
};

// What a scan counts for a picture of its plot in P x P pixels: pixel (c, r) covers the plot's
// columns [floor(c * N / P), floor((c + 1) * N / P)) and rows likewise (see picture.h).
struct PictureCounts {
    int side = 0;                     // P; 0: no picture
    std::vector<Count> blocks;        // slot c * P + r: recurrence points in pixel (c, r) outside the Theiler
                                      // window; a recurrence plot drawn in blocks (P < nVectors) only
    std::vector<std::uint64_t> cells; // a recurrence plot drawn cell by cell (P == nVectors): bit j % 64 of
                                      // word i * words(N) + j / 64 set for the recurrence point (i, j)
    std::vector<double> sums;         // a distance plot: slot c * P + r, the sum of the distances in pixel
                                      // (c, r) outside the Theiler window, column by column in order, each
                                      // column's in row order
};

// The recurrence points of the columns scanned, listed compactly: the rows of column 0's
// points in increasing order, then column 1's, and so on (the order of Result::points), with
// the number of points of each column.  In a distance plot, every cell outside the Theiler window.
struct CompactPoints {
    std::vector<std::uint32_t> rows;      // j of every point (i, j), column by column
    std::vector<std::uint32_t> perColumn; // slot i: the points of the i-th column scanned

    // The points of the columns after these appended.
    void append(const CompactPoints& next) {
        rows.insert(rows.end(), next.rows.begin(), next.rows.end());
        perColumn.insert(perColumn.end(), next.perColumn.begin(), next.perColumn.end());
    }
};

// The result of one scan.  Every histogram has nVectors + 1 slots, slot k for length k (a
// single slot when no embedded vector fits), and capacity for one more, so that a caller can
// append an end mark without copying.
struct Result {
    int nVectors = 0;              // embedded vectors of the rows scanned
    bool distancePlot = false;     // every cell was kept with its distance
    std::vector<Count> histL;      // diagonal lines, both triangles
    std::vector<Count> histV;      // vertical lines
    std::vector<Count> histW;      // white vertical lines
    std::vector<Count> cumhistL;   // slot j: diagonal segments of length j within longer lines
    std::vector<Count> cumhistV;   // slot j: vertical segments of length j within longer lines
    std::vector<Count> histT1;     // recurrence times of the first type
    std::vector<Count> histT2;     // recurrence times of the second type
    std::vector<float> points;     // triples (i + 1, j + 1, value) column by column; empty unless kept
    CompactPoints compact;         // the same points compactly; empty unless asked (Params::compactPoints)
    Count nRecurrences = 0;        // recurrence points outside the Theiler window
    std::vector<Count> lagCounts;  // slot k + nVectors - 1: recurrence points (i, i + k) outside the
                                   // Theiler window, k = -(nVectors - 1) .. nVectors - 1; empty unless asked
    PictureCounts picture;         // empty unless asked
    Summary summary;
    bool stopped = false;          // the sink stopped the scan: the counts cover the columns before it
};

// Adds the counts a scan of some columns makes (its histograms of lines and times, its lag
// counts and its picture's block counts) into those of `sum`, of the same sizes: for a Result, or a part that holds the same.
template <class Sum, class Counts>
void addCounts(Sum& sum, const Counts& part) {
    const std::pair<std::vector<Count>*, const std::vector<Count>*> pairs[] = {
        {&sum.histL, &part.histL},   {&sum.histV, &part.histV},   {&sum.histW, &part.histW},
        {&sum.histT1, &part.histT1}, {&sum.histT2, &part.histT2}, {&sum.lagCounts, &part.lagCounts}};
    for (const auto& [total, counts] : pairs)
        for (std::size_t k = 0; k < total->size(); ++k) (*total)[k] += (*counts)[k];
    for (std::size_t k = 0; k < sum.picture.blocks.size(); ++k) sum.picture.blocks[k] += part.picture.blocks[k];
}

}  // namespace engine
