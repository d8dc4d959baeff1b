#pragma once

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "engine/norms.h"
#include "engine/variant.h"

// The cell distance d(i, j) of each mode, computed exactly as the plot defines it: the norm in
// extended precision, rounded to the cell precision before any comparison.  The all-pairs scan
// uses it for every cell, the fast scan for the cells it cannot decide from a double estimate.
namespace cells {

using CellDistance = variant::CellDistance;

// Cells of a recurrence or cross recurrence plot: vector i of `a` against vector j of `b`.
template <class Norm>
struct PairCells {
    Norm norm;
    const float* a;
    const float* b;
    long columns;
    CellDistance diagonal(int i, int j) const {
        return static_cast<CellDistance>(norm(a + i * columns, b + j * columns));
    }
    CellDistance vertical(int i, int j) const { return diagonal(i, j); }
};

// Cells of a joint recurrence plot: the pair (i, j) in x and the same pair in y.
template <class Norm>
struct JointCells {
    Norm norm;
    const float* x;
    const float* y;
    long columns;
    bool distancePlot;
    CellDistance diagonal(int i, int j) const {
        const CellDistance dx = static_cast<CellDistance>(norm(x + i * columns, x + j * columns));
        const CellDistance dy = static_cast<CellDistance>(norm(y + i * columns, y + j * columns));
        // The larger of the two; a NaN in either series leaves the pair without a distance.
        return dx < dy || dy != dy ? dy : dx;
    }
    CellDistance vertical(int i, int j) const {
        if (!distancePlot) return diagonal(i, j);
        // A joint distance plot shows the length of the (dx, dy) pair, formed from the
        // rounded dx and the unrounded dy.
        const CellDistance dx = static_cast<CellDistance>(norm(x + i * columns, x + j * columns));
        const long double dy = norm(y + i * columns, y + j * columns);
        const long double wideDx = dx;
        return static_cast<CellDistance>(std::sqrt(wideDx * wideDx + dy * dy));
    }
};

// Calls f with the cell functor of the given norm and mode; the choice is made once per scan.
// With `unknownNorms` false the caller guarantees a norm code from 0 to 3, and no functor is
// built for the others (which saves compiling a scan for them).
template <bool unknownNorms = true, class F>
void visit(int norm, int mode, const norms::Shape& shape, const float* x, const float* y,
           bool distancePlot, F&& f) {
    auto withNorm = [&](const auto& n) {
        using NormOf = std::decay_t<decltype(n)>;
        const long columns = shape.columns;
        if (mode == 2)
            f(JointCells<NormOf>{n, x, y, columns, distancePlot});
        else
            f(PairCells<NormOf>{n, x, mode == 1 ? y : x, columns});
    };
    switch (norm) {
    case 0: withNorm(norms::Euclidean{shape}); break;
    case 1: withNorm(norms::Maximum{shape}); break;
    case 2: withNorm(norms::Minimum{shape}); break;
    case 3: withNorm(norms::OrderPattern{}); break;
    default:
        if constexpr (unknownNorms) withNorm(norms::Zero{});
        break;
    }
}

}  // namespace cells
