#pragma once

#include <algorithm>
#include <cstddef>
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
    // from the vector's first value, indexed for queries of the given radius.
    VectorIndex(const float* series, int n, long columns, const std::vector<long>& offsets, double radius);

    // No vectors.
    VectorIndex() = default;

    // The vectors in row order, without strips: for visiting every row of a column.
    static VectorIndex inRowOrder(const float* series, int n, long columns, const std::vector<long>& offsets);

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
    void gather(const float* series, long columns, const std::vector<long>& offsets);

    double radius_ = 0;
};

}  // namespace engine::scan
