/*
 * Builds the sorted layout that range queries search. Rows are ordered by leading component, cut
 * into strips, and reordered inside each strip by trailing component; the components are then
 * copied into that order and each strip gets a grid of edges. The steps depend on each other:
 * gathering reads the final row order, and the grids read the gathered trailing column.
 */
#include "engine/scan/index.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace engine::scan {

// With a single dimension the leading and trailing components are the same one, so Euclidean
// narrowing would count one difference twice; it needs at least two.
VectorIndex::VectorIndex(const float* series, int n, long columns, const std::vector<long>& offsets, double radius,
                         bool euclidean)
    : dims(static_cast<int>(offsets.size())), count(n), radius_(radius), euclidean_(euclidean && dims >= 2) {
    const int last = dims - 1;
    auto component = [&](int r, int k) { return series[r * columns + offsets[static_cast<size_t>(k)]]; };

    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Equal values fall back to the row number, because std::sort is not stable and the order
    // would otherwise be unspecified.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const float ca = component(a, 0), cb = component(b, 0);
        return ca < cb || (ca == cb && a < b);
    });
    // Consecutive strip starts lie at least half a radius apart, so a query window of two
    // radii meets at most six strips.
    const double width = radius / 2;
    // The distance is measured from the strip's first vector, not the previous one. With radius 2
    // (width 1), leads 0, 0.6, 1.0, 1.7, 2.1 start strips at positions 0, 2 and 4.
    for (int pos = 0; pos < n; ++pos) {
        const double lead = component(order[static_cast<size_t>(pos)], 0);
        if (stripBegin.empty() || lead - stripStart.back() >= width) {
            stripBegin.push_back(pos);
            stripStart.push_back(lead);
        }
    }
    stripBegin.push_back(n);
    // Must run before the sort below, while the last position of each strip still holds its
    // largest leading component.
    for (size_t s = 1; s < stripBegin.size(); ++s)
        stripEnd_.push_back(component(order[static_cast<size_t>(stripBegin[s] - 1)], 0));
    for (size_t s = 0; s + 1 < stripBegin.size(); ++s) {
        std::sort(order.begin() + stripBegin[s], order.begin() + stripBegin[s + 1], [&](int a, int b) {
            const float ca = component(a, last), cb = component(b, last);
            return ca < cb || (ca == cb && a < b);
        });
    }
    row = std::move(order);
    gather(series, columns, offsets);
    cutStrips();
}

void VectorIndex::cutStrips() {
    // About eight positions between consecutive edges.
    constexpr int perEdge = 8;
    const float* trail = column(dims - 1);
    grids_.resize(stripStart.size());
    for (size_t s = 0; s < grids_.size(); ++s) {
        const float* begin = trail + stripBegin[s];
        const float* end = trail + stripBegin[s + 1];
        Grid& g = grids_[s];
        g.low = *begin;
        // Taken before this strip's edges are appended, so it points at the first of them.
        g.first = static_cast<int>(below_.size());
        const double span = static_cast<double>(end[-1]) - g.low;
        const int edges = static_cast<int>(end - begin) / perEdge + 1;
        g.width = span / edges;
        g.perWidth = 1 / g.width;
        // A strip of 20 positions gets 3 edges. If all its trailing values are equal, the width is
        // 0 and the default single edge stays, so searches cover the whole strip.
        if (edges > 1 && g.width > 0 && std::isfinite(g.perWidth)) g.count = edges;
        for (int b = 0; b < g.count; ++b) {
            const double at = edge(g, b);
            below_.push_back(static_cast<int>(
                partitionPoint(begin, end, [at](float v) { return static_cast<double>(v) < at; }) - begin));
        }
    }
}

// Position and row number coincide here. No strips exist, so query would visit nothing; callers
// walk the columns directly.
VectorIndex VectorIndex::inRowOrder(const float* series, int n, long columns, const std::vector<long>& offsets) {
    VectorIndex index;
    index.dims = static_cast<int>(offsets.size());
    index.count = n;
    index.row.resize(static_cast<size_t>(n));
    std::iota(index.row.begin(), index.row.end(), 0);
    index.gather(series, columns, offsets);
    return index;
}

// Needs dims, count and row to be set already.
void VectorIndex::gather(const float* series, long columns, const std::vector<long>& offsets) {
    coord.resize(static_cast<size_t>(dims) * static_cast<size_t>(count));
    for (int k = 0; k < dims; ++k)
        for (int pos = 0; pos < count; ++pos)
            coord[static_cast<size_t>(k) * static_cast<size_t>(count) + static_cast<size_t>(pos)] =
                series[row[static_cast<size_t>(pos)] * columns + offsets[static_cast<size_t>(k)]];
}

}  // namespace engine::scan
