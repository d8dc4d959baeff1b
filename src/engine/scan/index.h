#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "engine/scan/kernels/kernel.h"

namespace engine::scan {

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
    // The n vectors of `series` (rows of `columns` values) whose components lie at `offsets`
    // from the vector's first value, indexed for queries of the given radius; euclidean: the
    // radius bounds the Euclidean length of the difference, not only each component.
    VectorIndex(const float* series, int n, long columns, const std::vector<long>& offsets, double radius,
                bool euclidean = false);

    // No vectors.
    VectorIndex() = default;

    // The vectors in row order, without strips: for visiting every row of a column.
    static VectorIndex inRowOrder(const float* series, int n, long columns, const std::vector<long>& offsets);

    const float* column(int k) const { return coord.data() + static_cast<size_t>(k) * static_cast<size_t>(count); }
    Components components() const { return {coord.data(), static_cast<size_t>(count), dims}; }

    // Calls visit(begin, end) for each range of sorted positions that may hold a vector
    // within the radius of q in every component (and, for a Euclidean radius, in the leading
    // and trailing components together).
    template <class Visit>
    void query(const double* q, Visit&& visit) const {
        const double lo = q[0] - radius_, hi = q[0] + radius_;
        const float* trail = column(dims - 1);
        size_t s = static_cast<size_t>(std::upper_bound(stripStart.begin(), stripStart.end(), lo) - stripStart.begin());
        if (s > 0) --s;  // the strip that starts below the window may reach into it
        for (; s < stripStart.size() && stripStart[s] <= hi; ++s) {
            double reach = radius_;
            if (euclidean_) {
                // Every vector of the strip differs from q by at least `gap` in the leading
                // component, which leaves less of the radius to the trailing one.  The slack
                // covers the rounding of these few operations.
                const double gap = std::max({0.0, stripStart[s] - q[0], q[0] - stripEnd_[s]});
                reach = std::sqrt(std::max(0.0, radius_ * radius_ - gap * gap)) + radius_ * 0x1p-20;
                if (reach > radius_) reach = radius_;
            }
            const double trailLo = q[dims - 1] - reach, trailHi = q[dims - 1] + reach;
            const float* begin = trail + stripBegin[s];
            const auto [loFrom, loTo] = narrow(s, trailLo);
            const float* first = partitionPoint(begin + loFrom, begin + loTo,
                                                [trailLo](float v) { return static_cast<double>(v) < trailLo; });
            const auto [hiFrom, hiTo] = narrow(s, trailHi);
            const float* past = partitionPoint(std::max(first, begin + hiFrom), begin + hiTo,
                                               [trailHi](float v) { return static_cast<double>(v) <= trailHi; });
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
    // Each strip's trailing components are cut at the edges low + b * width, b = 0 .. count - 1,
    // and the positions below each edge recorded: a search for a value then starts from the
    // few positions between the edges around it rather than from the whole strip.
    struct Grid {
        double low = 0, width = 0, perWidth = 0;
        int count = 1;  // edges
        int first = 0;  // where the strip's positions below its edges start in below_
    };

    double edge(const Grid& g, int b) const { return g.low + b * g.width; }

    // Positions of strip s, counted from its start, between which the first value not below
    // v lies, and also the first value above v.
    std::pair<int, int> narrow(size_t s, double v) const {
        const Grid& g = grids_[s];
        const double estimate = (v - g.low) * g.perWidth;
        int b = !(estimate >= 0) ? -1 : estimate >= g.count - 1 ? g.count - 1 : static_cast<int>(estimate);
        while (b >= 0 && edge(g, b) > v) --b;                     // the last edge at or below v
        while (b + 1 < g.count && edge(g, b + 1) <= v) ++b;
        if (b < 0) return {0, 0};
        const int* below = below_.data() + g.first;
        return {below[b], b + 1 < g.count ? below[b + 1] : stripBegin[s + 1] - stripBegin[s]};
    }

    // Copies the components of the vector of each position's row into coord.
    void gather(const float* series, long columns, const std::vector<long>& offsets);

    // Sets up the strips' grids once coord holds the sorted components.
    void cutStrips();

    double radius_ = 0;
    bool euclidean_ = false;         // whether the query narrows the trailing window by strip
    std::vector<double> stripEnd_;   // leading component of each strip's last vector
    std::vector<Grid> grids_;
    std::vector<int> below_;  // by strip and edge: positions of the strip below the edge
};

}  // namespace engine::scan
